// Reading and walking at scale: the G-code reader on 10 million blocks (linear moves
// only, and mixed with arcs), and a walk over 10 million frames of the frame store
// against one plain read of the same bytes.
//
// The linear program is the one scripts/bench.sh also gives to the peer interpreter:
// when TORVELINA_BENCH_LINEAR names a file, the program is that file (written there
// first when it does not exist yet).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_shared.h"
#include "formats/gcode.h"
#include "base/kdr.h"
#include "base/txtfile.h"

namespace {

namespace fs = std::filesystem;

const int RB_BLOCKS = 10000000;
const int32_t RB_FRAMES = 10000000;

struct RB_FILES {
    fs::path dir;
    std::string linear, mixed;
    long long linear_bytes = 0, mixed_bytes = 0;
    int linear_blocks = 0, mixed_blocks = 0;
    bool kdr_open = false;
};
RB_FILES rb;

void rb_cleanup() {
    if (rb.kdr_open) KDR_DONE();
    std::error_code ec;
    fs::remove_all(rb.dir, ec);
}

void rb_dir() {
    if (!rb.dir.empty()) return;
    rb.dir = fs::temp_directory_path() / ("torvelina-bench-read-" + std::to_string(::getpid()));
    fs::create_directories(rb.dir);
    std::atexit(rb_cleanup);
}

// The frame store, created once in the benchmark's own directory.
void rb_kdr() {
    rb_dir();
    if (rb.kdr_open) return;
    fs::path old = fs::current_path();
    fs::current_path(rb.dir);
    KDR_INIT();
    fs::current_path(old);
    rb.kdr_open = true;
}

long long file_bytes(const std::string &path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(n);
}

// A finishing raster of feed moves over a wavy floor: "N.. G1 X.. Y.. Z.. F..", the
// same lines scripts/bench.sh writes for the peer.
void write_linear(const std::string &path, int blocks) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fprintf(out, "G90 G21\n");
    for (int n = 1; n <= blocks; ++n) {
        int row = n / 3000, k = n % 3000;
        double x = row % 2 ? 300.0 - 0.1 * k : 0.1 * k, y = 0.2 * row;
        double z = -5.0 + 3.0 * std::sin(x / 20.0) * std::cos(y / 15.0);
        std::fprintf(out, "N%d G1 X%.3f Y%.3f Z%.3f F%d\n", n, x, y, z, 800 + (n % 7) * 50);
    }
    std::fprintf(out, "M2\n");
    std::fclose(out);
}

void rb_programs() {
    rb_dir();
    if (!rb.linear.empty()) return;
    // scripts/bench.sh names a file it keeps for the peer; written here when missing.
    const char *given = std::getenv("TORVELINA_BENCH_LINEAR");
    rb.linear = given && *given ? given : (rb.dir / "LINEAR.CNC").string();
    if (!fs::exists(rb.linear)) write_linear(rb.linear, RB_BLOCKS);
    rb.linear_blocks = RB_BLOCKS;
    rb.linear_bytes = file_bytes(rb.linear);
    rb.mixed = (rb.dir / "MIXED.CNC").string();
    rb.mixed_bytes = BENCH_WRITE_MIXED(rb.mixed, RB_BLOCKS);
    rb.mixed_blocks = RB_BLOCKS;
    ::sync();  // the generator's writing back is not the reader's time
}

bool read_once(const std::string &path) {
    KDR_COUNT = 0;
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) return false;
    WWODNC(f, 1, 0, 1.0f);
    TXT_CLOSE(f);
    return true;
}

void read_program(benchmark::State &state, const std::string &path, long long bytes, int blocks) {
    rb_kdr();
    // One untimed read first, so that every timed one finds the frame store grown to the
    // program's size: the first growth of a file by hundreds of megabytes costs the system
    // (on a virtual machine, fresh memory the host has never touched) more than the reading.
    static std::set<std::string> warmed;
    if (warmed.insert(path).second) read_once(path);
    for (auto _ : state) {
        if (!read_once(path)) {
            state.SkipWithError("program file vanished");
            break;
        }
        benchmark::DoNotOptimize(KDR_COUNT);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["blocks/s"] = benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames/s"] = benchmark::Counter(KDR_COUNT, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames"] = KDR_COUNT;
}

void BM_ReadLinear10M(benchmark::State &state) {
    rb_programs();
    read_program(state, rb.linear, rb.linear_bytes, rb.linear_blocks);
}
BENCHMARK(BM_ReadLinear10M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ReadMixed10M(benchmark::State &state) {
    rb_programs();
    read_program(state, rb.mixed, rb.mixed_bytes, rb.mixed_blocks);
}
BENCHMARK(BM_ReadMixed10M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- the frame store ------------------------------------------------------------------

void rb_frames() {
    rb_kdr();
    if (KDR_COUNT == RB_FRAMES) return;
    KDR_COUNT = 0;
    for (int32_t n = 1; n <= RB_FRAMES; ++n) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, static_cast<float>(n % 3000) * 0.1f, static_cast<float>(n / 3000) * 0.2f, -1.0f,
                800.0f, 1, 1);
    }
    KDR_FLUSH();
}

void rb_walk() { BENCH_WALK_FRAMES(RB_FRAMES); }

// The reference: the same bytes in one large read into buf, and the same sum over them.
void rb_raw_read(std::vector<KDR_REC> &buf) {
    int fd = ::open(KDR_PATH().c_str(), O_RDONLY);
    size_t want = buf.size() * sizeof(KDR_REC), got = 0;
    char *dst = reinterpret_cast<char *>(buf.data());
    while (fd >= 0 && got < want) {
        ssize_t r = ::read(fd, dst + got, want - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    if (fd >= 0) ::close(fd);
    float sum = 0;
    for (int32_t n = 1; n <= RB_FRAMES; ++n) sum += buf[static_cast<size_t>(n)].x;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(got);
}

void rb_counts(benchmark::State &state) {
    state.SetItemsProcessed(state.iterations() * RB_FRAMES);
    state.SetBytesProcessed(state.iterations() * RB_FRAMES * 16);
}

void BM_KdrWalk10M(benchmark::State &state) {
    rb_frames();
    for (auto _ : state) rb_walk();
    rb_counts(state);
}
BENCHMARK(BM_KdrWalk10M)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

void BM_KdrRawRead10M(benchmark::State &state) {
    rb_frames();
    std::vector<KDR_REC> buf(static_cast<size_t>(RB_FRAMES) + 1);
    for (auto _ : state) rb_raw_read(buf);
    rb_counts(state);
}
BENCHMARK(BM_KdrRawRead10M)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

// The two side by side: every iteration one walk, then one read, each timed alone; this
// machine's speed drifts from one second to the next, so two runs a second apart can see
// different machines. Each side's fastest pass counts (in milliseconds).
void BM_KdrWalkSideBySide(benchmark::State &state) {
    rb_frames();
    std::vector<KDR_REC> buf(static_cast<size_t>(RB_FRAMES) + 1);
    typedef std::chrono::steady_clock CLOCK;
    double walk_best = 0, read_best = 0;  // seconds
    for (auto _ : state) {
        const CLOCK::time_point t0 = CLOCK::now();
        rb_walk();
        const CLOCK::time_point t1 = CLOCK::now();
        rb_raw_read(buf);
        const CLOCK::time_point t2 = CLOCK::now();
        const double walk_s = std::chrono::duration<double>(t1 - t0).count();
        const double read_s = std::chrono::duration<double>(t2 - t1).count();
        if (walk_best == 0 || walk_s < walk_best) walk_best = walk_s;
        if (read_best == 0 || read_s < read_best) read_best = read_s;
    }
    rb_counts(state);
    state.counters["walk ms"] = walk_best * 1e3;
    state.counters["read ms"] = read_best * 1e3;
    state.counters["ratio"] = walk_best > 0 ? read_best / walk_best : 0;
}
BENCHMARK(BM_KdrWalkSideBySide)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
