// Speed of what simulate writes after machining: the STL solid and the PGM of the heights of a
// map of millions of cells, as the batch tool writes them: through a temporary file put in place
// when complete (a device such as /dev/null is refused as an output).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/hmap.h"
#include "sim/stl.h"
#include "panel/dev.h"

namespace {

// A blank of about cells cells over 0..100 x 0..100 with a wavy machined surface.
void part_of(int64_t cells) {
    DEV_INSTALL_STUBS();
    HMAP_INIT();
    int32_t cap = HMAP_ALLOC(static_cast<int>((cells + HMAP_BLOCK_CELLS - 1) / HMAP_BLOCK_CELLS));
    float step = std::sqrt(100.0f * 100.0f / static_cast<float>(cap));
    RASCH_ZAG(0, 100, 0, 100, -10, 0, step, step, 0.01f);
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (int32_t i = 2; i < g.NX; ++i)
        for (int32_t j = 2; j < g.NY; ++j)
            HMAP_CELL_SET(i, j, static_cast<int16_t>(700 + 200 * std::sin(i * 0.01) * std::cos(j * 0.013)));
}

std::string bench_out(const char *name) {
    std::error_code ec;
    return (std::filesystem::temp_directory_path(ec) / name).string();
}

void BM_StlWrite(benchmark::State &state) {
    part_of(state.range(0));
    std::string out = bench_out("torvelina-bench.stl");
    for (auto _ : state) benchmark::DoNotOptimize(STL_WRITE(out));
    std::filesystem::remove(out);
    state.SetItemsProcessed(state.iterations() * STL_TRIANGLES());
    state.counters["triangles"] = static_cast<double>(STL_TRIANGLES());
}
BENCHMARK(BM_StlWrite)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_PgmWrite(benchmark::State &state) {
    part_of(state.range(0));
    std::string out = bench_out("torvelina-bench.pgm");
    for (auto _ : state) benchmark::DoNotOptimize(STL_WRITE_PGM(out));
    std::filesystem::remove(out);
    state.SetItemsProcessed(state.iterations() * int64_t{HMAP_GRID.NX} * HMAP_GRID.NY);
}
BENCHMARK(BM_PgmWrite)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
