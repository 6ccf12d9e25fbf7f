// The interactive sweep's kernel: cells lowered per second by FREZA_HOD for ball, flat,
// bull and cone cutters on a map that stays in cache, against a plain min-reduce over
// as many 16-bit cells in cache. (The part-image command as a whole: bench_redraw.)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_shared.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "ui/dev.h"
#include "view/view.h"

namespace {

struct KB_CUTTER {
    float D, R, A, H;
};
// 10 mm cutters at 0.1 mm cells: stamps of about 100 cells across.
const KB_CUTTER KB_CUTTERS[] = {{10, 5, 0, 0}, {10, 0, 0, 0}, {10, 2, 0, 0}, {2, 0, 30, 7}};

const int KB_EXTRA_BLOCKS = 16;  // 275 400 cells, 0.55 MB: within the second-level cache

// Blank 0..50 x 0..50 at 0.1 mm (501 x 501 cells), Z -10 .. 0.
void kb_set_up(const KB_CUTTER &c) {
    DEV_INSTALL_STUBS();
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
    HMAP_INIT();
    HMAP_ALLOC(KB_EXTRA_BLOCKS);
    RASCH_ZAG(0, 50, 0, 50, -10, 0, 0.1f, 0.1f, 0.01f);
    FREZA_PROF_INIT();
    FREZA_UST(c.D, c.R, c.A, c.H);
}

// A finishing raster in 0.5 mm steps over a wavy floor.
struct KB_POINT {
    float x, y, z;
};
std::vector<KB_POINT> kb_raster() {
    std::vector<KB_POINT> p;
    for (int row = 0; row <= 80; ++row) {
        float y = 5 + 0.5f * row;
        for (int k = 0; k <= 80; ++k) {
            float x = row % 2 ? 45 - 0.5f * k : 5 + 0.5f * k;
            p.push_back({x, y, -3 + std::sin(x / 5) * std::cos(y / 7)});
        }
    }
    return p;
}

void BM_SweepKernel(benchmark::State &state) {
    const KB_CUTTER &c = KB_CUTTERS[state.range(0)];
    kb_set_up(c);
    std::vector<KB_POINT> path = kb_raster();
    // One pass untimed: the profile's tables are built at the first stamp after a change
    // of cutter (once a tool change, not a cost of the kernel), and every timed pass then
    // meets the same map.
    for (size_t k = 1; k < path.size(); ++k)
        FREZA_HOD(path[k - 1].x, path[k - 1].y, path[k - 1].z, path[k].x, path[k].y, path[k].z);
    int64_t cells = 0;
    for (auto _ : state) {
        int64_t before = FREZA_CELLS_STAMPED;
        for (size_t k = 1; k < path.size(); ++k)
            FREZA_HOD(path[k - 1].x, path[k - 1].y, path[k - 1].z, path[k].x, path[k].y, path[k].z);
        cells += FREZA_CELLS_STAMPED - before;
        benchmark::DoNotOptimize(HMAP_GET(1));
    }
    static const char *names[] = {"ball", "flat", "bull", "cone"};
    state.SetLabel(names[state.range(0)]);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    state.counters["cells/stamp"] = static_cast<double>(cells) / static_cast<double>(state.iterations()) /
                                    static_cast<double>(path.size());
}
BENCHMARK(BM_SweepKernel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The reference: every cell of a buffer as large as the map (so in the same cache)
// lowered to a row of heights by the plain min pass, compiled for the instruction set the
// kernel picks at run time.
void BM_PlainMinReduce(benchmark::State &state) {
    const size_t n = static_cast<size_t>(KB_EXTRA_BLOCKS + 1) * HMAP_BLOCK_CELLS / BENCH_MIN_ROW * BENCH_MIN_ROW;
    // Both buffers start on a cache line, the loop's best case: no vector straddles two lines.
    std::vector<int16_t> cell_store(n + 32, 2000), row_store(BENCH_MIN_ROW + 32);
    int16_t *cells = BENCH_LINE_ALIGNED(cell_store.data());
    int16_t *row = BENCH_LINE_ALIGNED(row_store.data());
    for (size_t k = 0; k < BENCH_MIN_ROW; ++k) row[k] = static_cast<int16_t>(1000 + (k * 37) % 1900);
    for (auto _ : state) {
        BENCH_MIN_ROWS(cells, static_cast<int64_t>(n), row);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
    state.SetLabel(BENCH_MIN_ISA());
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMinReduce)->Unit(benchmark::kMicrosecond);

}  // namespace
