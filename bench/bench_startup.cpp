// Start-up of the program itself, headless: "torvelina --headless --keys {Esc}0 PROG.CNC"
// with a 1 MB program, from the start of the process to its normal exit (load, fit and
// picture, main menu, exit prompt), in a fresh directory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_shared.h"

namespace {

namespace fs = std::filesystem;

// A finishing raster of feed moves, about 1 MB (25 000 blocks).
void sb_write_program(const fs::path &path) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    long size = 0;
    for (int n = 1; size < 1000000; ++n) {
        int row = n / 400, k = n % 400;
        double x = row % 2 ? 300.0 - 0.75 * k : 0.75 * k, y = 0.8 * row;
        double z = -6.0 + 4.0 * std::sin(x / 25.0) * std::cos(y / 18.0);
        size += std::fprintf(out, "N%d G1 X%.3f Y%.3f Z%.3f F1200\n", n, x, y, z);
    }
    std::fprintf(out, "M2\n");
    std::fclose(out);
}

void BM_StartupToMainMenu1MB(benchmark::State &state) {
    std::string program = BENCH_BIN("torvelina");
    if (program.empty()) {
        state.SkipWithError("torvelina is not built next to the benchmarks");
        return;
    }
    fs::path dir = fs::temp_directory_path() / ("torvelina-bench-startup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sb_write_program(dir / "PROG.CNC");
    for (auto _ : state) {
        if (BENCH_RUN(program, {"--headless", "--keys", "{Esc}0", "PROG.CNC"}, dir.string()) < 0) {
            state.SkipWithError("the program did not end normally");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(dir / "PROG.CNC"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_StartupToMainMenu1MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
