// The interactive sweep's kernel: cells lowered per second by FREZA_HOD for ball, flat,
// bull and cone cutters on a map that stays in cache, against a plain min-reduce over
// as many 16-bit cells in cache. (The part-image command as a whole: bench_redraw.)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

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
// lowered to a row of heights, cells[i] = min(cells[i], row[i % 208]), as the
// compiler vectorises the plain loop. The kernel picks 256-bit registers (AVX2) at
// run time where the processor has them, so the reference loop is compiled for the
// same instruction set then; elsewhere both use the baseline (SSE2 on x86-64).
template <int DUMMY>
inline __attribute__((always_inline)) void kb_min_pass(int16_t *__restrict cells, size_t n,
                                                      const int16_t *__restrict row) {
    for (size_t at = 0; at < n; at += 208) {
        int16_t *c = cells + at;
        for (int t = 0; t < 208; ++t) c[t] = c[t] < row[t] ? c[t] : row[t];
    }
}
void kb_min_pass_base(int16_t *cells, size_t n, const int16_t *row) { kb_min_pass<0>(cells, n, row); }
#if defined(__x86_64__)
__attribute__((target("avx2"))) void kb_min_pass_avx2(int16_t *cells, size_t n, const int16_t *row) {
    kb_min_pass<1>(cells, n, row);
}
const bool KB_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
void kb_min_pass_avx2(int16_t *cells, size_t n, const int16_t *row) { kb_min_pass<1>(cells, n, row); }
const bool KB_AVX2 = false;
#endif

int16_t *kb_line_aligned(int16_t *p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return p + ((64 - a % 64) % 64) / sizeof(int16_t);
}

void BM_PlainMinReduce(benchmark::State &state) {
    const size_t n = static_cast<size_t>(KB_EXTRA_BLOCKS + 1) * HMAP_BLOCK_CELLS / 208 * 208;
    // Both buffers start on a cache line, the loop's best case: no vector straddles two lines.
    std::vector<int16_t> cell_store(n + 32, 2000), row_store(208 + 32);
    int16_t *cells = kb_line_aligned(cell_store.data());
    int16_t *row = kb_line_aligned(row_store.data());
    for (size_t k = 0; k < 208; ++k) row[k] = static_cast<int16_t>(1000 + (k * 37) % 1900);
    void (*pass)(int16_t *, size_t, const int16_t *) = KB_AVX2 ? kb_min_pass_avx2 : kb_min_pass_base;
    for (auto _ : state) {
        pass(cells, n, row);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
    state.SetLabel(KB_AVX2 ? "avx2" : "baseline");
    state.counters["cells/s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMinReduce)->Unit(benchmark::kMicrosecond);

}  // namespace
