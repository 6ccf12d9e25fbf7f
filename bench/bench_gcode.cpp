// Speed of the G-code reader: a million-block .CNC program read into the frame store, and the
// arc chords worked out by rotation against cos and sin of every angle.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_shared.h"
#include "formats/gcode.h"
#include "base/kdr.h"
#include "base/txtfile.h"

namespace {

namespace fs = std::filesystem;

const int GC_BENCH_BLOCKS = 1000000;

struct GC_BENCH_FILE {
    fs::path dir;
    std::string path;
    long long bytes = 0;
};

GC_BENCH_FILE gc_bench;

void gc_bench_cleanup() {
    std::error_code ec;
    fs::remove_all(gc_bench.dir, ec);
}

// Writes the mixed program once per run.
const GC_BENCH_FILE &gc_program() {
    if (!gc_bench.path.empty()) return gc_bench;
    gc_bench.dir = fs::temp_directory_path() / ("torvelina_bench_gcode_" + std::to_string(::getpid()));
    fs::create_directories(gc_bench.dir);
    gc_bench.path = (gc_bench.dir / "BENCH.CNC").string();
    std::atexit(gc_bench_cleanup);
    gc_bench.bytes = BENCH_WRITE_MIXED(gc_bench.path, GC_BENCH_BLOCKS);
    return gc_bench;
}

void BM_GcodeReadMillionBlocks(benchmark::State &state) {
    const GC_BENCH_FILE &prog = gc_program();
    fs::path old = fs::current_path();
    fs::current_path(prog.dir);
    KDR_INIT();
    fs::current_path(old);
    for (auto _ : state) {
        KDR_COUNT = 0;
        TXT_FILE f;
        if (!TXT_OPEN_READ(f, prog.path)) {
            state.SkipWithError("program file vanished");
            break;
        }
        WWODNC(f, 1, 0, 1.0f);
        TXT_CLOSE(f);
        benchmark::DoNotOptimize(KDR_COUNT);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * prog.bytes);
    state.counters["blocks/s"] =
        benchmark::Counter(GC_BENCH_BLOCKS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames/s"] = benchmark::Counter(KDR_COUNT, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames"] = KDR_COUNT;
    KDR_DONE();
}

BENCHMARK(BM_GcodeReadMillionBlocks)->Unit(benchmark::kMillisecond);

// Quarter arcs of 16 chords about centres spread over a pocket, as the mixed programs have them.
struct GC_BENCH_ARC {
    double rho, a0, step;
    float kx, ky;
};

std::vector<GC_BENCH_ARC> gc_bench_arcs() {
    std::vector<GC_BENCH_ARC> arcs;
    for (int k = 0; k < 4096; ++k) {
        const double a0 = (k % 4) * 1.5707963267948966 + (k % 2 ? 2 * 3.141592653589793 : 0.0);
        const double step = (k % 2 ? -1.0 : 1.0) * 1.5707963267948966 / 16;
        arcs.push_back({5.0, a0, step, static_cast<float>((k % 997) * 0.173 + 12.5),
                        static_cast<float>((k % 389) * 0.291 - 5.0)});
    }
    return arcs;
}

template <void (*CHORDS)(double, double, double, int, float, float, float *, float *)>
void BM_GcodeChords(benchmark::State &state) {
    const std::vector<GC_BENCH_ARC> arcs = gc_bench_arcs();
    float px[16], py[16];
    for (auto _ : state)
        for (const GC_BENCH_ARC &a : arcs) {
            CHORDS(a.rho, a.a0, a.step, 16, a.kx, a.ky, px, py);
            benchmark::DoNotOptimize(px);
            benchmark::DoNotOptimize(py);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arcs.size()) * 16);  // points
}
BENCHMARK_TEMPLATE(BM_GcodeChords, GC_CHORDS)->Name("BM_GcodeChordsRotated");
BENCHMARK_TEMPLATE(BM_GcodeChords, GC_CHORDS_EXACT)->Name("BM_GcodeChordsExact");

}  // namespace
