// Toolpath transforms over a million frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "base/kdr.h"
#include "toolpath/transform.h"

namespace {

void BM_TransformRotateMillionFrames(benchmark::State &state) {
    auto old = std::filesystem::current_path();
    // The process id keeps benchmark processes running at once in separate directories.
    auto dir = std::filesystem::temp_directory_path() / ("torvelina-bench-trans-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    KDR_INIT();
    for (int32_t i = 1; i <= 1000000; ++i) {
        ++KDR_COUNT;
        // Integer division makes rows of 1000: frame 2500 gets x 500, y 2.
        KDR_PUT(KDR_COUNT, static_cast<float>(i % 1000), static_cast<float>(i / 1000), 0, 300, 1, 1);
    }
    // Filling the million frames stays outside this loop, so it is not timed.
    for (auto _ : state) TRANS_ROTATE(5, 5, 1);
    state.SetItemsProcessed(state.iterations() * 1000000);
    KDR_DONE();
    // Step out before the delete, or the process would sit in a removed directory.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TransformRotateMillionFrames)->Unit(benchmark::kMillisecond);

}  // namespace
