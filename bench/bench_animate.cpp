// The animation of the cut by the batch tool itself: "torvelina-cli simulate PROG.CNC --animate
// OUT --pictures 100" for a 100 000-segment finishing program, from the start of the process to
// the file written (load, blank, machining, 100 part images with the cutter, encoding).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ba_program() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "torvelina-cli").string();
}

// A finishing raster of 100 001 feed moves over a 300 x 200 floor, rows of 400 moves.
void ba_write_program(const fs::path &path) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    for (int n = 1; n <= 100001; ++n) {
        int row = n / 400, k = n % 400;
        double x = row % 2 ? 300.0 - 0.75 * k : 0.75 * k, y = 200.0 * row / 250.0;
        double z = -6.0 + 4.0 * std::sin(x / 25.0) * std::cos(y / 18.0);
        std::fprintf(out, "N%d G1 X%.3f Y%.3f Z%.3f F1200\n", n, x, y, z);
    }
    std::fclose(out);
}

bool ba_run(const std::string &program, const fs::path &dir, const char *out) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execl(program.c_str(), program.c_str(), "simulate", "PROG.CNC", "--animate", out, "--pictures", "100",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Argument 0 writes a GIF, 1 an animated PNG.
void BM_Animate100Pictures100k(benchmark::State &state) {
    std::string program = ba_program();
    if (program.empty() || !fs::exists(program)) {
        state.SkipWithError("torvelina-cli is not built next to the benchmarks");
        return;
    }
    fs::path dir = fs::temp_directory_path() / ("torvelina-bench-animate-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ba_write_program(dir / "PROG.CNC");
    const char *out = state.range(0) ? "CUT.PNG" : "CUT.GIF";
    for (auto _ : state)
        if (!ba_run(program, dir, out)) {
            state.SkipWithError("torvelina-cli did not write the animation");
            break;
        }
    std::error_code ec;
    state.counters["MB"] = static_cast<double>(fs::file_size(dir / out, ec)) / 1e6;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_Animate100Pictures100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
