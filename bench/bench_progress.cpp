// What the progress on the message line costs: one showing of the count (the message line
// drawn on the headless 640 x 480 screen) and, at four showings a second, its share of the
// time of the work it counts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_shared.h"
#include "base/cp866.h"
#include "panel/dev.h"
#include "panel/font.h"
#include "panel/progress.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "view/view.h"

namespace {

int64_t progress_clock_ms = 0;
// Every reading finds a showing due.
int64_t progress_clock() { return progress_clock_ms += PROGRESS_EVERY_MS; }

void BM_ProgressShown(benchmark::State &state) {
    BENCH_HEADLESS_SCREEN(640, 480);
    PLAT_BACKEND saved = PLAT;
    PLAT.clock_ms = progress_clock;
    PROGRESS_BEGIN(1, T866(" Обработано отрезков "), 100000000);
    int64_t n = 0;
    for (auto _ : state) PROGRESS_AT(n += 65536);
    PROGRESS_END();
    PLAT = saved;
    // Seconds per showing times four showings a second: the fraction of each second of work
    // that goes to showing its progress.
    state.counters["share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 4.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProgressShown)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
