// Speed of the part image: RIS_DET of a machined map at the start-up capacity
// (48600 cells) on the headless 640 x 480 screen, seen in standard view 8 and in
// plan, and the same map on a grid of a million cells.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_shared.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "panel/font.h"
#include "view/view.h"

namespace {

// Blank 300 x 200, Z -50..0, at the default step of the whole blank; pockets,
// a dome and a groove cut in, so faces of every kind are drawn.
void set_up(int extra_blocks, int view) {
    BENCH_HEADLESS_SCREEN(640, 480);
    HMAP_INIT();
    int32_t cap = HMAP_ALLOC(extra_blocks);
    float step = DET_DEFAULT_STEP(0, 300, 0, 200, cap);
    RASCH_ZAG(0, 300, 0, 200, -50, 0, step, step, 0.01f);
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (int32_t i = 1; i <= g.NX; ++i)
        for (int32_t j = 1; j <= g.NY; ++j) {
            float x = (i - 1) * g.sx, y = (j - 1) * g.sy;
            int h = g.h0;
            if (x > 20 && x < 140 && y > 20 && y < 180) h = g.h0 - 2000;
            float r = std::hypot(x - 80, y - 100);
            if (r < 40) h = g.h0 - 2000 + static_cast<int>(2000 * std::sqrt(1 - r * r / 1600));
            if (x > 180 && x < 280 && std::fabs(y - 100) < 30) h = g.h0 - static_cast<int>(100 * (x - 180));
            if (h < HMAP_CELL_GET(i, j)) HMAP_CELL_SET(i, j, static_cast<int16_t>(h));
        }
    WID_STD(view);
    // Fit the blank's corners as the fit-to-picture command would.
    float umin = 1e30f, vmin = 1e30f, umax = -1e30f, vmax = -1e30f;
    for (int k = 0; k < 8; ++k) {
        float u, v;
        WID_UV(k & 1 ? 300.0f : 0.0f, k & 2 ? 200.0f : 0.0f, k & 4 ? 0.0f : -50.0f, u, v);
        umin = std::fmin(umin, u), umax = std::fmax(umax, u);
        vmin = std::fmin(vmin, v), vmax = std::fmax(vmax, v);
    }
    WID_FIT(umin, vmin, umax, vmax);
    VIEW_INNER();
}

void run(benchmark::State &state, int view) {
    set_up(static_cast<int>(state.range(0)), view);
    for (auto _ : state) {
        RIS_DET();
        benchmark::DoNotOptimize(RAST.pix.data());
    }
    const HMAP_GRID_REC &g = HMAP_GRID;
    double cells = static_cast<double>(g.NX) * g.NY;
    state.counters["cells"] = cells;
    state.counters["cells/s"] = benchmark::Counter(cells * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PartImageView8(benchmark::State &state) { run(state, 8); }
void BM_PartImagePlan(benchmark::State &state) { run(state, 1); }

}  // namespace

// Argument: extra height-map blocks (2 at start-up: 48600 cells; 64: about a million).
BENCHMARK(BM_PartImageView8)->Arg(2)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartImagePlan)->Arg(2)->Unit(benchmark::kMillisecond);
