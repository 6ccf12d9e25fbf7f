// Batch simulation: a million-segment 3-axis finishing program with a 10 mm ball on a
// 300 x 200 mm blank at 0.05 mm cells, by the swept envelope on one and two threads,
// and the stamping of the interactive run over the first part of the same program.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/kdr.h"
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

void BM_EnvelopeFinishing1M(benchmark::State &state) {
    eb_set_up();
    int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        eb_blank();
        state.ResumeTiming();
        ENVELOPE_RASCH_OBR(threads);
        benchmark::DoNotOptimize(HMAP_GET(1));
    }
    state.counters["segments"] = static_cast<double>(ENVELOPE_STATS.segments);
    state.counters["cells"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    state.counters["threads"] = ENVELOPE_STATS.threads;
    state.counters["segments/s"] = benchmark::Counter(static_cast<double>(ENVELOPE_STATS.segments),
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cells_tested/seg"] =
        static_cast<double>(ENVELOPE_STATS.cells_tested) / static_cast<double>(ENVELOPE_STATS.segments);
}
// Two threads, as the goal has it (one thread takes about twice as long).
BENCHMARK(BM_EnvelopeFinishing1M)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
