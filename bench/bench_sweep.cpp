// Speed of the sweep: cells and segments per second for finishing-like and
// roughing-like toolpaths at the start-up capacity and on a grid of millions of
// cells, against a plain min over as many 16-bit cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_shared.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

struct POINT3 {
    float x, y, z;
};

// Raster over 0..100 x 0..100 in 0.5 steps over a wavy surface: many short segments.
std::vector<POINT3> finishing_path() {
    std::vector<POINT3> p;
    for (int row = 0; row <= 180; ++row) {
        float y = 5 + 0.5f * row;
        for (int k = 0; k <= 180; ++k) {
            float x = row % 2 ? 95 - 0.5f * k : 5 + 0.5f * k;
            p.push_back({x, y, 2 * std::sin(x / 7) * std::cos(y / 9) - 3});
        }
    }
    return p;
}

// Level passes along X with stepover 6, four levels: long segments.
std::vector<POINT3> roughing_path() {
    std::vector<POINT3> p;
    for (int level = 1; level <= 4; ++level) {
        float z = -2.0f * level;
        for (int pass = 0; pass <= 16; ++pass) {
            float y = 2 + 6.0f * pass;
            bool back = pass % 2;
            p.push_back({back ? 105.0f : -5.0f, y, z});
            p.push_back({back ? -5.0f : 105.0f, y, z});
        }
    }
    return p;
}

// Blank 0..100 x 0..100, Z -10..0, with the map of 2 extra blocks (start-up) or many.
void set_up(int extra_blocks, float D, float R) {
    DEV_INSTALL_STUBS();
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
    auto keep_min = HMAP_MIN;  // a benchmark of the hook path installs its own
    HMAP_INIT();
    HMAP_MIN = keep_min;
    int32_t cap = HMAP_ALLOC(extra_blocks);
    float step = std::sqrt(100.0f * 100.0f / static_cast<float>(cap));
    RASCH_ZAG(0, 100, 0, 100, -10, 0, step, step, 0.01f);
    FREZA_PROF_INIT();
    FREZA_UST(D, R, 0, 0);
}

void run_path(benchmark::State &state, const std::vector<POINT3> &path, float D, float R) {
    set_up(static_cast<int>(state.range(0)), D, R);
    int64_t cells = 0, segments = 0;
    for (auto _ : state) {
        int64_t before = FREZA_CELLS_STAMPED;
        for (size_t k = 1; k < path.size(); ++k)
            FREZA_HOD(path[k - 1].x, path[k - 1].y, path[k - 1].z, path[k].x, path[k].y, path[k].z);
        cells += FREZA_CELLS_STAMPED - before;
        segments += static_cast<int64_t>(path.size()) - 1;
        benchmark::DoNotOptimize(HMAP_GET(1));
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
    state.counters["grid"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    state.counters["cells/seg"] = static_cast<double>(cells) / static_cast<double>(segments);
}

void BM_SweepFinishingBall(benchmark::State &state) { run_path(state, finishing_path(), 6, 3); }
// The same through a replaced HMAP_MIN: one hook call per cell, as without the kernels.
void BM_SweepFinishingBallHook(benchmark::State &state) {
    auto forward = [](int32_t n, int16_t h) { HMAP_PLAIN_MIN(n, h); };
    HMAP_MIN = forward;  // kept by set_up
    run_path(state, finishing_path(), 6, 3);
    HMAP_MIN = HMAP_PLAIN_MIN;
}
void BM_SweepFinishingFlat(benchmark::State &state) { run_path(state, finishing_path(), 6, 0); }
void BM_SweepRoughingBall(benchmark::State &state) { run_path(state, roughing_path(), 8, 4); }
void BM_SweepRoughingFlat(benchmark::State &state) { run_path(state, roughing_path(), 8, 0); }

// The same number of 16-bit cells as the map lowered by the plain min pass against a row
// of heights: the bound for the kernel, which adds the tip height and walks the stamp's
// shorter rows. Both buffers start on a cache line.
void BM_PlainMin(benchmark::State &state) {
    int64_t n = (state.range(0) + 1) * 16200;
    std::vector<int16_t> cell_store(static_cast<size_t>(n) + 32, 2000), row_store(BENCH_MIN_ROW + 32);
    int16_t *cells = BENCH_LINE_ALIGNED(cell_store.data()), *row = BENCH_LINE_ALIGNED(row_store.data());
    for (size_t k = 0; k < BENCH_MIN_ROW; ++k) row[k] = static_cast<int16_t>(1000 + (k * 37) % 900);
    int64_t per_pass = n / BENCH_MIN_ROW * BENCH_MIN_ROW;
    for (auto _ : state) {
        BENCH_MIN_ROWS(cells, n, row);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
    state.SetLabel(BENCH_MIN_ISA());
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(per_pass) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Argument: extra height-map blocks (2 at start-up: 48600 cells; 250: 4.07 million).
BENCHMARK(BM_SweepFinishingBall)->Arg(2)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepFinishingBallHook)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepFinishingFlat)->Arg(2)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepRoughingBall)->Arg(2)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepRoughingFlat)->Arg(2)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMin)->Arg(2)->Arg(250)->Unit(benchmark::kMillisecond);
