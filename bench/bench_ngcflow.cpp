// Reading RS274/NGC programs made of subroutine calls: one million blocks run (200 000 calls
// of a subroutine of four moves computed from its arguments), by the reader and, when it is
// installed, by LinuxCNC's rs274 on the same file, so that the two times stand side by side.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/kdr.h"
#include "base/txtfile.h"
#include "formats/ngc.h"

namespace {

namespace fs = std::filesystem;

const int NB_CALLS = 200000;  // each runs call, four moves and endsub: 1.2 million lines

struct NB_FILES {
    fs::path dir;
    std::string program;
    bool kdr_open = false;
};
NB_FILES nb;

void nb_cleanup() {
    if (nb.kdr_open) KDR_DONE();
    std::error_code ec;
    fs::remove_all(nb.dir, ec);
}

void nb_setup() {
    if (!nb.dir.empty()) return;
    nb.dir = fs::temp_directory_path() / ("torvelina-bench-ngcflow-" + std::to_string(::getpid()));
    fs::create_directories(nb.dir);
    std::atexit(nb_cleanup);
    nb.program = (nb.dir / "calls.ngc").string();
    std::FILE *out = std::fopen(nb.program.c_str(), "wb");
    if (!out) std::abort();
    std::fprintf(out, "G21 G90 G17\nF600\n#<_depth> = -1\n"
                      "o<pocket> sub\n"
                      "  G1 X[#1] Y[#2] Z[#<_depth> - #3 * 0.01]\n"
                      "  G1 X[#1 + 5] Y#2\n"
                      "  G1 X[#1 + 5] Y[#2 + 5 * SIN[30]]\n"
                      "  G1 X#1 Y[#2 + 2.5]\n"
                      "o<pocket> endsub\n");
    for (int n = 0; n < NB_CALLS; ++n)
        std::fprintf(out, "o<pocket> call [%d] [%d] [%d]\n", (n % 400) * 6, (n / 400) % 500 * 6, n % 7);
    std::fprintf(out, "M2\n");
    std::fclose(out);
    fs::path old = fs::current_path();
    fs::current_path(nb.dir);
    KDR_INIT();
    fs::current_path(old);
    nb.kdr_open = true;
}

void BM_NgcSubroutineCalls(benchmark::State &state) {
    nb_setup();
    for (auto _ : state) {
        KDR_COUNT = 0;
        TXT_FILE f;
        if (!TXT_OPEN_READ(f, nb.program)) {
            state.SkipWithError("program file vanished");
            break;
        }
        WWODNGC(f);
        TXT_CLOSE(f);
        benchmark::DoNotOptimize(KDR_COUNT);
    }
    state.counters["blocks/s"] = benchmark::Counter(NB_CALLS * 6.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames"] = KDR_COUNT;
}
BENCHMARK(BM_NgcSubroutineCalls)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The same file through rs274 -g (its canonical moves to /dev/null).
void BM_Rs274SubroutineCalls(benchmark::State &state) {
    nb_setup();
    if (std::system("command -v rs274 >/dev/null 2>&1") != 0) {
        state.SkipWithError("rs274 is not installed");
        return;
    }
    std::string cmd = "rs274 -g '" + nb.program + "' </dev/null >/dev/null 2>&1";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
    state.counters["blocks/s"] = benchmark::Counter(NB_CALLS * 6.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Rs274SubroutineCalls)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
