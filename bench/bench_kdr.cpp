// Frame store: writing and walking a million frames, against one plain read of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "bench/bench_shared.h"
#include "base/kdr.h"

namespace {

const int32_t BENCH_FRAMES = 1000000;

struct BENCH_DIR {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("torvelina-bench-kdr-" + std::to_string(::getpid()));
    BENCH_DIR() {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~BENCH_DIR() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

void kdr_fill(int32_t n) {
    KDR_COUNT = 0;
    for (int32_t i = 1; i <= n; ++i) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, static_cast<float>(i), static_cast<float>(i & 1023), -1.0f, 500.0f, 1, 1);
    }
}

void BM_KdrAppend(benchmark::State &state) {
    BENCH_DIR d;
    KDR_INIT();
    for (auto _ : state) {
        kdr_fill(BENCH_FRAMES);
        KDR_FLUSH();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_FRAMES);
    state.SetBytesProcessed(state.iterations() * BENCH_FRAMES * 16);
    KDR_DONE();
}
BENCHMARK(BM_KdrAppend)->Unit(benchmark::kMillisecond);

void BM_KdrWalk(benchmark::State &state) {
    BENCH_DIR d;
    KDR_INIT();
    kdr_fill(BENCH_FRAMES);
    KDR_FLUSH();
    for (auto _ : state) BENCH_WALK_FRAMES(KDR_COUNT);
    state.SetItemsProcessed(state.iterations() * BENCH_FRAMES);
    state.SetBytesProcessed(state.iterations() * BENCH_FRAMES * 16);
    KDR_DONE();
}
BENCHMARK(BM_KdrWalk)->Unit(benchmark::kMillisecond);

void BM_KdrTotals(benchmark::State &state) {
    BENCH_DIR d;
    KDR_INIT();
    kdr_fill(BENCH_FRAMES);
    for (auto _ : state) {
        float len, t;
        KDR_TOTALS(len, t);
        benchmark::DoNotOptimize(len);
    }
    state.SetItemsProcessed(state.iterations() * BENCH_FRAMES);
    KDR_DONE();
}
BENCHMARK(BM_KdrTotals)->Unit(benchmark::kMillisecond);

// The reference: the same bytes in one read and a plain loop over them.
void BM_RawReadOfTheSameBytes(benchmark::State &state) {
    BENCH_DIR d;
    KDR_INIT();
    kdr_fill(BENCH_FRAMES);
    KDR_FLUSH();
    std::vector<KDR_REC> buf(BENCH_FRAMES + 1);
    for (auto _ : state) {
        int fd = ::open(KDR_PATH().c_str(), O_RDONLY);
        ssize_t got = ::read(fd, buf.data(), buf.size() * sizeof(KDR_REC));
        ::close(fd);
        float sum = 0;
        for (int32_t n = 1; n <= BENCH_FRAMES; ++n) sum += buf[n].x;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(state.iterations() * BENCH_FRAMES);
    state.SetBytesProcessed(state.iterations() * BENCH_FRAMES * 16);
    KDR_DONE();
}
BENCHMARK(BM_RawReadOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
