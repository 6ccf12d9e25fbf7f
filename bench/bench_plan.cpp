// Cycle-time planning of a million-segment program: a 3D finishing raster of short moves
// with a corner at every row end and arcs of small radius between, on the built-in machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "base/kdr.h"
#include "toolpath/plan.h"
#include "toolpath/stanok.h"

namespace {

const int32_t BENCH_PLAN_SEGMENTS = 1000000;

void bench_plan_program() {
    KDR_COUNT = 0;
    for (int32_t i = 0; i <= BENCH_PLAN_SEGMENTS; ++i) {
        // rows of 500 moves of 0.1 mm over a wavy surface; every 50th stretch a small circle
        int32_t row = i / 500, col = i % 500;
        float x = static_cast<float>((row % 2 ? 499 - col : col) * 0.1);
        float y = static_cast<float>(row * 0.2);
        if ((i / 40) % 50 == 7) {
            double t = (i % 40) * (2 * M_PI / 40);
            x += static_cast<float>(0.5 * std::cos(t));
            y += static_cast<float>(0.5 * std::sin(t));
        }
        float z = static_cast<float>(2 * std::sin(x * 0.3) * std::cos(y * 0.2));
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, i % 997 == 0 ? 0 : 3000, i % 5000 == 0 ? 0 : 1, 1 + (i / 250000));
    }
}

void BM_PlanMillionSegments(benchmark::State &state) {
    auto old = std::filesystem::current_path();
    auto dir = std::filesystem::temp_directory_path() / ("torvelina-bench-plan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    KDR_INIT();
    bench_plan_program();
    STANOK_T m;
    STANOK_DEFAULT(m);
    PLAN_TOTALS_T t;
    for (auto _ : state) {
        PLAN_TOTALS(m, t);
        benchmark::ClobberMemory();  // (DoNotOptimize on a double lets GCC garble it)
    }
    state.counters["planned_s"] = t.time;
    state.SetItemsProcessed(state.iterations() * BENCH_PLAN_SEGMENTS);
    KDR_DONE();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlanMillionSegments)->Unit(benchmark::kMillisecond);

}  // namespace
