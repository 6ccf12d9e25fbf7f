// What several benchmarks share: the mixed G-code program, the walk over the frame store
// and the reference min pass.
#include "bench/bench_shared.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/kdr.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "panel/dev.h"
#include "panel/font.h"
#include "view/view.h"

long long BENCH_WRITE_MIXED(const std::string &path, int blocks) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fprintf(out, "%%\r\nN1 G90 G0 X0 Y0 Z5\r\nN2 T1 M6\r\n");
    for (int n = 3; n <= blocks; ++n) {
        // Eight blocks make one pocket pass; each pass starts somewhere else.
        int g = n / 8;
        double a = (g % 997) * 0.173, c = (g % 389) * 0.291;
        switch (n % 8) {
        case 0: std::fprintf(out, "N%d G0 Z5.000\r\n", n); break;
        case 1: std::fprintf(out, "N%d G0 X%.3f Y%.3f\r\n", n, a, c); break;
        case 2: std::fprintf(out, "N%d G1 Z-1.500 F300\r\n", n); break;
        case 3: std::fprintf(out, "N%d G1 X%.3f Y%.3f F800\r\n", n, a + 12.5, c); break;
        case 4: std::fprintf(out, "N%d G2 X%.3f Y%.3f I%.3f J%.3f\r\n", n, a + 17.5, c - 5.0, a + 12.5, c - 5.0); break;
        case 5: std::fprintf(out, "N%d G1 X%.3f Y%.3f\r\n", n, a + 17.5, c - 25.0); break;
        case 6: std::fprintf(out, "N%d G3 X%.3f Y%.3f I%.3f J%.3f\r\n", n, a + 22.5, c - 30.0, a + 22.5, c - 25.0); break;
        default: std::fprintf(out, "N%d G1 X%.3f Y%.3f Z-1.750\r\n", n, a + 40.0, c - 30.0); break;
        }
    }
    std::fprintf(out, "N%d M02\r\n", blocks + 1);
    long long bytes = static_cast<long long>(std::ftell(out));
    if (std::fclose(out) != 0) std::abort();
    return bytes;
}

long long BENCH_WRITE_RASTER(const std::string &path, int blocks) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    std::fprintf(out, "G90\n");
    for (int n = 1; n <= blocks; ++n) {
        const int row = n / 3000, k = n % 3000;
        const double x = row % 2 ? 300.0 - 0.1 * k : 0.1 * k, y = 0.2 * row;
        const double z = -5.0 + 3.0 * std::sin(x / 20.0) * std::cos(y / 15.0);
        std::fprintf(out, "N%d G1 X%.3f Y%.3f Z%.3f F%d\n", n, x, y, z, 800 + (n % 7) * 50);
    }
    std::fprintf(out, "M2\n");
    long long bytes = static_cast<long long>(std::ftell(out));
    if (std::fclose(out) != 0) std::abort();
    return bytes;
}

std::string BENCH_BIN(const char *name) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    std::filesystem::path bin = self.parent_path() / name;
    return std::filesystem::exists(bin, ec) ? bin.string() : std::string();
}

double BENCH_RUN(const std::string &program, const std::vector<std::string> &args, const std::string &dir) {
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

namespace {

// One body, compiled twice: the template argument only keeps the two copies apart.
template <int COPY>
inline __attribute__((always_inline)) void min_rows(int16_t *__restrict cells, int64_t n,
                                                    const int16_t *__restrict row) {
    for (int64_t at = 0; at + BENCH_MIN_ROW <= n; at += BENCH_MIN_ROW) {
        int16_t *c = cells + at;
        for (int t = 0; t < BENCH_MIN_ROW; ++t) c[t] = c[t] < row[t] ? c[t] : row[t];
    }
}
void min_rows_base(int16_t *cells, int64_t n, const int16_t *row) { min_rows<0>(cells, n, row); }
#if defined(__x86_64__)
__attribute__((target("avx2"))) void min_rows_avx2(int16_t *cells, int64_t n, const int16_t *row) {
    min_rows<1>(cells, n, row);
}
const bool MIN_ROWS_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
void min_rows_avx2(int16_t *cells, int64_t n, const int16_t *row) { min_rows<1>(cells, n, row); }
const bool MIN_ROWS_AVX2 = false;
#endif

}  // namespace

void BENCH_MIN_ROWS(int16_t *cells, int64_t n, const int16_t *row) {
    (MIN_ROWS_AVX2 ? min_rows_avx2 : min_rows_base)(cells, n, row);
}

const char *BENCH_MIN_ISA() { return MIN_ROWS_AVX2 ? "avx2" : "baseline"; }

int16_t *BENCH_LINE_ALIGNED(int16_t *p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return p + ((64 - a % 64) % 64) / sizeof(int16_t);
}

void BENCH_WALK_FRAMES(int32_t count) {
    float x, y, z, f, sum = 0;
    int kind, tool;
    for (int32_t n = 1; n <= count; ++n) {
        KDR_GET(n, x, y, z, f, kind, tool);
        sum += x;
    }
    benchmark::DoNotOptimize(sum);
}

void BENCH_HEADLESS_SCREEN(int w, int h) {
    PLAT_USE_HEADLESS();
    RAST_INIT(w, h);
    DEV_INSTALL_STUBS();
    DEV_START();
    FONT_LOAD();
    DEV_INSTALL_SCREEN();
    WID_INIT();
}
