// Batch simulation: a million-segment 3-axis finishing program with a 10 mm ball on a
// 300 x 200 mm blank at 0.05 mm cells, by the swept envelope on one, two and four
// threads, and the stamping of the interactive run over the first part of the same program.
// Beside each run: a plain min pass over as many 16-bit cells (in cache) as the
// envelope tested, timed right after it on one thread, and the run's time over it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "bench/bench_shared.h"
#include "sim/envelope.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

const int EB_ROWS = 800;             // passes along X, 0.25 mm apart
const int EB_SEGS_PER_ROW = 1250;    // 0.24 mm segments
const int EB_STAMP_SEGMENTS = 4000;  // the stamping's share: its rate, not its whole run
const int EB_BLOCKS = 1500;          // 24.3 million cells

// The tip of a 10 mm ball over a wavy floor, zig-zag, about a million segments.
float eb_floor(float x, float y) { return -6.0f + 4.0f * std::sin(x / 25.0f) * std::cos(y / 18.0f); }

struct EB_STATE {
    fs::path dir;
    bool ready = false;
};
EB_STATE eb;

void eb_cleanup() {
    KDR_DONE();
    std::error_code ec;
    fs::remove_all(eb.dir, ec);
}

void eb_set_up() {
    if (eb.ready) return;
    eb.ready = true;
    DEV_INSTALL_STUBS();
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
    eb.dir = fs::temp_directory_path() / ("torvelina-bench-envelope-" + std::to_string(::getpid()));
    fs::create_directories(eb.dir);
    fs::path old = fs::current_path();
    fs::current_path(eb.dir);
    KDR_INIT();
    fs::current_path(old);
    std::atexit(eb_cleanup);
    KDR_COUNT = 0;
    for (int row = 0; row < EB_ROWS; ++row) {
        float y = 0.25f * row;
        for (int k = 0; k <= EB_SEGS_PER_ROW; ++k) {
            float x = row % 2 ? 300.0f - 0.24f * k : 0.24f * k;
            ++KDR_COUNT;
            KDR_PUT(KDR_COUNT, x, y, eb_floor(x, y), 1200, 1, 1);
        }
    }
    HMAP_INIT();
    HMAP_ALLOC(EB_BLOCKS);
    FREZA_INIT();
    FREZA_PROF_INIT();
    FREZA_TAB.cutter[1].D = 10.0f;
    FREZA_TAB.cutter[1].R = 5.0f;
}

void eb_blank() { RASCH_ZAG(0, 300, 0, 200, -20, 0, 0.05f, 0.05f, 0.01f); }

// Seconds of the plain min pass over `cells` cells: passes over a buffer of 64 K cells,
// the best of three.
double eb_min_seconds(int64_t cells) {
    const int64_t n = 65536 / BENCH_MIN_ROW * BENCH_MIN_ROW;
    std::vector<int16_t> store(static_cast<size_t>(n) + 32, 2000), row_store(BENCH_MIN_ROW + 32, 0);
    int16_t *buf = BENCH_LINE_ALIGNED(store.data()), *row = BENCH_LINE_ALIGNED(row_store.data());
    for (int k = 0; k < BENCH_MIN_ROW; ++k) row[k] = static_cast<int16_t>(1000 + (k * 37) % 1900);
    int64_t passes = std::max<int64_t>(1, cells / n);
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        for (int64_t k = 0; k < passes; ++k) {
            BENCH_MIN_ROWS(buf, n, row);
            benchmark::ClobberMemory();
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (round == 0 || s < best) best = s;
    }
    return best;
}

// FNV-1a of every cell: the label of each run, so that runs of different builds (and
// thread counts) show at a glance whether they machined the same part.
std::string eb_map_hash() {
    uint64_t h = 1469598103934665603ull;
    int64_t cells = static_cast<int64_t>(HMAP_GRID.NX) * HMAP_GRID.NY;
    for (int64_t n = 1; n <= cells; ++n) {
        h = (h ^ static_cast<uint16_t>(HMAP_GET(static_cast<int32_t>(n)))) * 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "map %016llx", static_cast<unsigned long long>(h));
    return text;
}

void BM_EnvelopeFinishing1M(benchmark::State &state) {
    eb_set_up();
    int threads = static_cast<int>(state.range(0));
    double run_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        eb_blank();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        ENVELOPE_RASCH_OBR(threads);
        run_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(HMAP_GET(1));
    }
    state.SetLabel(eb_map_hash());
    double min_s = eb_min_seconds(ENVELOPE_STATS.cells_tested);
    state.counters["min_ms"] = 1e3 * min_s;
    state.counters["x_min"] = run_s / static_cast<double>(state.iterations()) / min_s;
    state.counters["segments"] = static_cast<double>(ENVELOPE_STATS.segments);
    state.counters["cells"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    state.counters["threads"] = ENVELOPE_STATS.threads;
    state.counters["lowered/seg"] = static_cast<double>(ENVELOPE_STATS.cells_lowered) / static_cast<double>(ENVELOPE_STATS.segments);
    state.counters["screened/seg"] = static_cast<double>(ENVELOPE_STATS.cells_screened) / static_cast<double>(ENVELOPE_STATS.segments);
    state.counters["segments/s"] = benchmark::Counter(static_cast<double>(ENVELOPE_STATS.segments),
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cells_tested/seg"] =
        static_cast<double>(ENVELOPE_STATS.cells_tested) / static_cast<double>(ENVELOPE_STATS.segments);
}
// Two threads as the goal has it, and one and four for the scaling (x_min compares one
// thread's work with one thread's min pass; with more threads it is the wall time's).
BENCHMARK(BM_EnvelopeFinishing1M)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The interactive stamping over the first segments of the same program.
void BM_StampFinishingPart(benchmark::State &state) {
    eb_set_up();
    int32_t all = KDR_COUNT;
    for (auto _ : state) {
        state.PauseTiming();
        eb_blank();
        KDR_COUNT = EB_STAMP_SEGMENTS + 1;
        state.ResumeTiming();
        RASCH_OBR();
        benchmark::DoNotOptimize(HMAP_GET(1));
    }
    KDR_COUNT = all;
    state.counters["segments/s"] =
        benchmark::Counter(EB_STAMP_SEGMENTS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StampFinishingPart)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
