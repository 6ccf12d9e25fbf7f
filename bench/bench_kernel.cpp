// The interactive sweep's kernel: cells lowered per second by FREZA_HOD for ball, flat,
// bull and cone cutters on a map that stays in cache, against a plain min-reduce over
// as many 16-bit cells in cache. (The part-image command as a whole: bench_redraw.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_shared.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "panel/dev.h"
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

// One pass of the raster; returns the cells the kernel lowered.
int64_t kb_sweep(const std::vector<KB_POINT> &path) {
    int64_t before = FREZA_CELLS_STAMPED;
    for (size_t k = 1; k < path.size(); ++k)
        FREZA_HOD(path[k - 1].x, path[k - 1].y, path[k - 1].z, path[k].x, path[k].y, path[k].z);
    benchmark::DoNotOptimize(HMAP_GET(1));
    return FREZA_CELLS_STAMPED - before;
}

// The raster for cutter c on a fresh blank, after one untimed pass: the profile's tables
// are built at the first stamp after a change of cutter (once a tool change, not a cost
// of the kernel), and every timed pass then meets the same map.
std::vector<KB_POINT> kb_ready(int c) {
    kb_set_up(KB_CUTTERS[c]);
    std::vector<KB_POINT> path = kb_raster();
    kb_sweep(path);
    return path;
}

const char *const KB_NAMES[] = {"ball", "flat", "bull", "cone"};

void BM_SweepKernel(benchmark::State &state) {
    std::vector<KB_POINT> path = kb_ready(static_cast<int>(state.range(0)));
    int64_t cells = 0;
    for (auto _ : state) cells += kb_sweep(path);
    state.SetLabel(KB_NAMES[state.range(0)]);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    state.counters["cells/stamp"] = static_cast<double>(cells) / static_cast<double>(state.iterations()) /
                                    static_cast<double>(path.size());
}
BENCHMARK(BM_SweepKernel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The reference: every cell of a buffer as large as the map (so in the same cache)
// lowered to a row of heights by the plain min pass, compiled for the instruction set the
// kernel picks at run time.
struct KB_REFERENCE {
    std::vector<int16_t> cell_store, row_store;
    int16_t *cells, *row;
    int64_t n;  // cells of one pass
};

// Both buffers start on a cache line, the loop's best case: no vector straddles two lines.
void kb_reference_init(KB_REFERENCE &r) {
    r.n = static_cast<int64_t>(KB_EXTRA_BLOCKS + 1) * HMAP_BLOCK_CELLS / BENCH_MIN_ROW * BENCH_MIN_ROW;
    r.cell_store.assign(static_cast<size_t>(r.n) + 32, 2000);
    r.row_store.assign(BENCH_MIN_ROW + 32, 0);
    r.cells = BENCH_LINE_ALIGNED(r.cell_store.data());
    r.row = BENCH_LINE_ALIGNED(r.row_store.data());
    for (int k = 0; k < BENCH_MIN_ROW; ++k) r.row[k] = static_cast<int16_t>(1000 + (k * 37) % 1900);
}

void kb_reference_pass(const KB_REFERENCE &r) {
    BENCH_MIN_ROWS(r.cells, r.n, r.row);
    benchmark::DoNotOptimize(r.cells);
    benchmark::ClobberMemory();
}

void BM_PlainMinReduce(benchmark::State &state) {
    KB_REFERENCE ref;
    kb_reference_init(ref);
    for (auto _ : state) kb_reference_pass(ref);
    state.SetLabel(BENCH_MIN_ISA());
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(ref.n) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMinReduce)->Unit(benchmark::kMicrosecond);

// The two side by side: every iteration one pass of the kernel, then the reference over
// as many cells, each timed alone. This machine's speed drifts from one second to the
// next, so runs of the two a second apart can see different machines; slices a few
// milliseconds apart see the same one. Each side's fastest slice counts.
void BM_SweepKernelSideBySide(benchmark::State &state) {
    std::vector<KB_POINT> path = kb_ready(static_cast<int>(state.range(0)));
    KB_REFERENCE ref;
    kb_reference_init(ref);
    typedef std::chrono::steady_clock CLOCK;
    double kernel_best = 0, reference_best = 0;  // cells a second
    for (auto _ : state) {
        const CLOCK::time_point t0 = CLOCK::now();
        const int64_t cells = kb_sweep(path);
        const CLOCK::time_point t1 = CLOCK::now();
        const int64_t passes = std::max<int64_t>(1, cells / ref.n);
        for (int64_t k = 0; k < passes; ++k) kb_reference_pass(ref);
        const CLOCK::time_point t2 = CLOCK::now();
        const double kernel_s = std::chrono::duration<double>(t1 - t0).count();
        const double reference_s = std::chrono::duration<double>(t2 - t1).count();
        if (kernel_s > 0) kernel_best = std::max(kernel_best, static_cast<double>(cells) / kernel_s);
        if (reference_s > 0)
            reference_best = std::max(reference_best, static_cast<double>(passes * ref.n) / reference_s);
    }
    state.SetLabel(KB_NAMES[state.range(0)]);
    state.counters["cells/s"] = kernel_best;
    state.counters["reference cells/s"] = reference_best;
    state.counters["ratio"] = reference_best > 0 ? kernel_best / reference_best : 0;
}
BENCHMARK(BM_SweepKernelSideBySide)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
