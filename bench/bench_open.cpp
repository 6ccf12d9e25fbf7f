// Opening a big program in the window against the batch tool's info on the same file, side by
// side: "torvelina --headless --keys {Esc}0 PROG.CNC" (read, blank fitted, totals, the view
// fitted, the picture with its trace, the main menu, the exit prompt) and "torvelina-cli info
// PROG.CNC" (read, totals, extents), each from the start of its process to its exit, run in
// turn so that both see the same machine. A million blocks of feed moves (a finishing raster)
// and a million blocks of pocket passes with arcs; and ten million blocks of the raster.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_shared.h"

namespace {

namespace fs = std::filesystem;

double ob_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void ob_counters(benchmark::State &state, const char *name, const std::vector<double> &t) {
    state.counters[std::string(name) + " ms"] = ob_median(t) * 1e3;
    state.counters[std::string(name) + " min"] = *std::min_element(t.begin(), t.end()) * 1e3;
    state.counters[std::string(name) + " max"] = *std::max_element(t.begin(), t.end()) * 1e3;
}

// range(0): 0 the raster, 1 the pockets with arcs; range(1): millions of blocks.
void BM_OpenVsInfo(benchmark::State &state) {
    const std::string open = BENCH_BIN("torvelina"), info = BENCH_BIN("torvelina-cli");
    if (open.empty() || info.empty()) {
        state.SkipWithError("torvelina and torvelina-cli are not built next to the benchmarks");
        return;
    }
    const bool arcs = state.range(0) == 1;
    const int blocks = static_cast<int>(state.range(1)) * 1000000;
    state.SetLabel(std::string(arcs ? "arcs" : "linear") + ", " + std::to_string(state.range(1)) + "M blocks");
    const fs::path dir = fs::temp_directory_path() / ("torvelina-bench-open-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string prog = (dir / "PROG.CNC").string();
    const long long bytes = arcs ? BENCH_WRITE_MIXED(prog, blocks) : BENCH_WRITE_RASTER(prog, blocks);
    ::sync();  // the writing back is neither side's time
    BENCH_RUN(info, {"info", "PROG.CNC"}, dir.string());  // the file in the page cache
    std::vector<double> opened, infos;
    for (auto _ : state) {
        const double a = BENCH_RUN(open, {"--headless", "--keys", "{Esc}0", "PROG.CNC"}, dir.string());
        const double b = BENCH_RUN(info, {"info", "PROG.CNC"}, dir.string());
        if (a < 0 || b < 0) {
            state.SkipWithError("a run did not end normally");
            break;
        }
        opened.push_back(a);
        infos.push_back(b);
        state.SetIterationTime(a);
    }
    if (!opened.empty()) {
        ob_counters(state, "open", opened);
        ob_counters(state, "info", infos);
        state.counters["open/info"] = ob_median(opened) / ob_median(infos);
        state.counters["bytes"] = static_cast<double>(bytes);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_OpenVsInfo)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsInfo)->Args({0, 10})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
