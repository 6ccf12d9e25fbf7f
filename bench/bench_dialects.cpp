// Reading speed of every input format on the same toolpath: a raster of feed moves (every
// format) and pocket passes with arcs (the G-code formats), a million blocks each, read by
// the format's own reader into the frame store and, in turn, read plainly (the file's bytes
// into a buffer, nothing else). The G-code programs in the .NGC spelling are the very files
// scripts/bench.sh gives the peer interpreter: when TORVELINA_BENCH_PROGRAMS names a
// directory, the programs are written there and left for it.
//
// A second pair reads the arc program of one and of ten million blocks into a frame store
// created afresh, so that the figure includes the growth of KDR.TMP.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "base/txtfile.h"
#include "formats/load.h"

namespace {

namespace fs = std::filesystem;

const int RD_BLOCKS = 1000000;

// One move of the toolpath: rapid (0), feed (1), or an arc of radius 5 clockwise (2) or
// counter-clockwise (3) to the point.
struct RD_MOVE {
    int kind;
    double x, y, z;
    int feed;
};

// The raster of feed moves over a wavy floor, as a finishing pass has them.
RD_MOVE raster_move(int n) {
    const int row = n / 3000, k = n % 3000;
    const double x = row % 2 ? 300.0 - 0.1 * k : 0.1 * k, y = 0.2 * row;
    const double z = -5.0 + 3.0 * std::sin(x / 20.0) * std::cos(y / 15.0);
    return {1, x, y, z, 800 + (n % 7) * 50};
}

// Pocket passes: eight blocks a pass, two of them quarter arcs; each pass starts elsewhere.
RD_MOVE pocket_move(int n, const RD_MOVE &last) {
    const int g = n / 8;
    const double a = (g % 997) * 0.173, c = (g % 389) * 0.291;
    switch (n % 8) {
    case 0: return {0, last.x, last.y, 5.0, 0};
    case 1: return {0, a, c, 5.0, 0};
    case 2: return {1, a, c, -1.5, 300};
    case 3: return {1, a + 12.5, c, -1.5, 800};
    case 4: return {2, a + 17.5, c - 5.0, -1.5, 800};
    case 5: return {1, a + 17.5, c - 25.0, -1.5, 800};
    case 6: return {3, a + 22.5, c - 30.0, -1.5, 800};
    default: return {1, a + 40.0, c - 30.0, -1.75, 800};
    }
}

// The writers of the formats. Each gets the moves in order and writes them in its own
// spelling; the G-code ones write every word the block changes, as post-processors do.
struct RD_WRITER {
    std::FILE *out;
    RD_MOVE last{0, 0, 0, 5, 0};
    int last_feed = -1;
    long hx = 0, hy = 0, hz = 500;  // N33 and FRN: position in hundredths
};

long hundredths(double v) { return std::lround(v * 100.0); }

// .NGC, .CNC and .TRM: the same bytes. Arcs by radius mean the same in every dialect.
void put_gcode(RD_WRITER &w, int n, const RD_MOVE &m) {
    static const char *const G[] = {"G0", "G1", "G2", "G3"};
    std::fprintf(w.out, "N%d %s X%.3f Y%.3f Z%.3f", n, G[m.kind], m.x, m.y, m.z);
    if (m.kind >= 2) std::fprintf(w.out, " R5.000");
    if (m.kind != 0 && m.feed != w.last_feed) std::fprintf(w.out, " F%d", w.last_feed = m.feed);
    std::fputc('\n', w.out);
}

// .TAP: absolute hundredths.
void put_tap(RD_WRITER &w, int n, const RD_MOVE &m) {
    static const char *const G[] = {"G0", "G1", "G2", "G3"};
    std::fprintf(w.out, "N%d %s X%ld Y%ld Z%ld", n, G[m.kind], hundredths(m.x), hundredths(m.y), hundredths(m.z));
    if (m.kind >= 2) std::fprintf(w.out, " R500");
    if (m.kind != 0 && m.feed != w.last_feed) std::fprintf(w.out, " F%d", w.last_feed = m.feed);
    std::fputc('\n', w.out);
}

// The N33 feed code of a feed of 10 .. 990 (two digits and a scale).
int feed_code(int feed) { return feed % 10 == 0 && feed < 1000 ? 600 + feed / 10 : 500 + feed % 100; }

// .N33: incremental hundredths, coded feeds.
void put_n33(RD_WRITER &w, int n, const RD_MOVE &m) {
    static const char *const G[] = {"G0", "G1", "G2", "G3"};
    const long x = hundredths(m.x), y = hundredths(m.y), z = hundredths(m.z);
    std::fprintf(w.out, "N%d %s X%ld Y%ld Z%ld", n, G[m.kind], x - w.hx, y - w.hy, z - w.hz);
    w.hx = x, w.hy = y, w.hz = z;
    if (m.kind >= 2) std::fprintf(w.out, " R500");
    if (m.kind != 0 && m.feed != w.last_feed) std::fprintf(w.out, " F%d", feed_code(w.last_feed = m.feed));
    std::fputc('\n', w.out);
}

void put_apt(RD_WRITER &w, int, const RD_MOVE &m) {
    if (m.kind == 0 && w.last_feed != 0) std::fprintf(w.out, "RAPID\n"), w.last_feed = 0;
    if (m.kind != 0 && m.feed != w.last_feed) std::fprintf(w.out, "FEDRAT/ %d\n", w.last_feed = m.feed);
    std::fprintf(w.out, "GOTO/ %.3f, %.3f, %.3f\n", m.x, m.y, m.z);
}

void put_cls(RD_WRITER &w, int, const RD_MOVE &m) {
    if (m.kind == 0 && w.last_feed != 0) std::fprintf(w.out, "RAPID\n"), w.last_feed = 0;
    if (m.kind != 0 && m.feed != w.last_feed) std::fprintf(w.out, "FEDRAT/%d.0000,MMPM\n", w.last_feed = m.feed);
    std::fprintf(w.out, "GOTO/%.4f,%.4f,%.4f\n", m.x, m.y, m.z);
}

void put_cld(RD_WRITER &w, int, const RD_MOVE &m) {
    std::fprintf(w.out, " %.3f %.3f %.3f %d\n", m.x, m.y, m.z, m.kind == 0 ? 1000 : m.feed);
}

void put_frn(RD_WRITER &w, int, const RD_MOVE &m) {
    const long x = hundredths(m.x), y = hundredths(m.y), z = hundredths(m.z);
    if (m.kind != 0 && m.feed != w.last_feed) std::fprintf(w.out, "V%d\n", w.last_feed = m.feed);
    std::fprintf(w.out, "%c%ld,%ld,%ld\n", m.kind == 0 ? 'U' : 'D', x - w.hx, y - w.hy, z - w.hz);
    w.hx = x, w.hy = y, w.hz = z;
}

// .STN: steps of 0.005 mm, speed in steps a second.
void put_stn(RD_WRITER &w, int, const RD_MOVE &m) {
    const long x = std::lround(m.x / 0.005), y = std::lround(m.y / 0.005), z = std::lround(m.z / 0.005);
    std::fprintf(w.out, "*\nx%ld\ny%ld\nz%ld\n", x - w.hx, y - w.hy, z - w.hz);
    w.hx = x, w.hy = y, w.hz = z;
    const int feed = m.kind == 0 ? 1000 : m.feed;
    if (feed != w.last_feed) std::fprintf(w.out, "v%d\n", std::min(1000, (w.last_feed = feed) * 200 / 60));
    std::fprintf(w.out, "crc\n");
}

// One benchmarked program: its reader's format, writer and shape.
struct RD_DIALECT {
    const char *name;  // benchmark label
    const char *ext;   // the format, as LOAD_FORMATS knows it
    void (*put)(RD_WRITER &, int, const RD_MOVE &);
    bool arcs;
    const char *file;  // file name in the program directory
};

const RD_DIALECT RD_DIALECTS[] = {
    {"NGC-linear", ".NGC", put_gcode, false, "LINEAR.NGC"}, {"NGC-arcs", ".NGC", put_gcode, true, "ARCS.NGC"},
    {"CNC-linear", ".CNC", put_gcode, false, "LINEAR.CNC"}, {"CNC-arcs", ".CNC", put_gcode, true, "ARCS.CNC"},
    {"TRM-arcs", ".TRM", put_gcode, true, "ARCS.TRM"},      {"TAP-arcs", ".TAP", put_tap, true, "ARCS.TAP"},
    {"N33-linear", ".N33", put_n33, false, "LINEAR.N33"}, {"N33-arcs", ".N33", put_n33, true, "ARCS.N33"},
    {"APT-linear", ".APT", put_apt, false, "LINEAR.APT"}, {"CLS-linear", ".CLS", put_cls, false, "LINEAR.CLS"},
    {"CLD-linear", ".CLD", put_cld, false, "LINEAR.CLD"}, {"FRN-linear", ".FRN", put_frn, false, "LINEAR.FRN"},
    {"STN-linear", ".STN", put_stn, false, "LINEAR.STN"},
};
const int RD_DIALECT_COUNT = static_cast<int>(sizeof RD_DIALECTS / sizeof RD_DIALECTS[0]);

struct RD_PROGRAMS {
    fs::path dir;
    bool keep = false;  // the directory is scripts/bench.sh's
    bool kdr_open = false;
};
RD_PROGRAMS rd;

void rd_cleanup() {
    if (rd.kdr_open) KDR_DONE();
    std::error_code ec;
    if (rd.keep) {
        fs::remove(rd.dir / "KDR.TMP", ec);
        return;
    }
    fs::remove_all(rd.dir, ec);
}

void rd_dir() {
    if (!rd.dir.empty()) return;
    const char *given = std::getenv("TORVELINA_BENCH_PROGRAMS");
    rd.keep = given && *given;
    rd.dir = rd.keep ? fs::path(given) : fs::temp_directory_path() / ("torvelina-bench-dialects-" + std::to_string(::getpid()));
    fs::create_directories(rd.dir);
    std::atexit(rd_cleanup);
}

// Writes the program of `blocks` blocks once (kept for the next benchmark that reads it).
std::string rd_program(const RD_DIALECT &d, int blocks, const std::string &file) {
    rd_dir();
    const std::string path = (rd.dir / file).string();
    if (fs::exists(path)) return path;
    RD_WRITER w;
    w.out = std::fopen((path + ".part").c_str(), "wb");
    if (!w.out) std::abort();
    std::setvbuf(w.out, nullptr, _IOFBF, 1 << 20);
    const bool gcode = d.put == put_gcode || d.put == put_tap || d.put == put_n33;
    if (gcode && d.put != put_n33) std::fprintf(w.out, "G90\n");  // N33 programs are incremental
    RD_MOVE m{0, 0, 0, 5, 0};
    for (int n = 1; n <= blocks; ++n) {
        m = d.arcs ? pocket_move(n, m) : raster_move(n);
        d.put(w, n, m);
    }
    if (gcode) std::fprintf(w.out, "M2\n");
    if (d.put == put_cld) std::fprintf(w.out, " 0.0  0.0  0.0  -1\n");
    if (std::fclose(w.out) != 0) std::abort();
    fs::rename(path + ".part", path);
    ::sync();  // the writing back is not the reader's time
    return path;
}

void rd_kdr() {
    rd_dir();
    if (rd.kdr_open) return;
    fs::path old = fs::current_path();
    fs::current_path(rd.dir);
    KDR_INIT();
    fs::current_path(old);
    rd.kdr_open = true;
}

double rd_read(int fmt, const std::string &path) {
    const auto t0 = std::chrono::steady_clock::now();
    KDR_COUNT = 0;
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) std::abort();
    LOAD_FORMATS[fmt].reader(f);
    TXT_CLOSE(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The reference: the file's bytes in 64 KiB reads, and nothing done with them.
double rd_plain(const std::string &path, std::vector<char> &buf) {
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) std::abort();
    std::setvbuf(in, nullptr, _IONBF, 0);
    size_t got = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) got += n;
    std::fclose(in);
    benchmark::DoNotOptimize(got);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double rd_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Every iteration reads the program with its reader and then plainly, each timed alone, so
// that both sides see the same machine; the medians count, with the fastest and slowest pass.
void BM_ReadDialect(benchmark::State &state) {
    const RD_DIALECT &d = RD_DIALECTS[state.range(0)];
    state.SetLabel(d.name);
    const int fmt = LOAD_FORMAT_OF(d.ext);
    if (fmt < 0) {
        state.SkipWithError("no such format");
        return;
    }
    const std::string path = rd_program(d, RD_BLOCKS, d.file);
    rd_kdr();
    std::vector<char> buf(1 << 16);
    rd_read(fmt, path);  // the store grown to the program's size, the file in the page cache
    std::vector<double> ours, plain;
    for (auto _ : state) {
        ours.push_back(rd_read(fmt, path));
        plain.push_back(rd_plain(path, buf));
        state.SetIterationTime(ours.back());
    }
    const double med = rd_median(ours), ref = rd_median(plain);
    state.counters["blocks"] = RD_BLOCKS;
    state.counters["frames"] = KDR_COUNT;
    state.counters["ms"] = med * 1e3;
    state.counters["ms min"] = *std::min_element(ours.begin(), ours.end()) * 1e3;
    state.counters["ms max"] = *std::max_element(ours.begin(), ours.end()) * 1e3;
    state.counters["plain ms"] = ref * 1e3;
    state.counters["plain min"] = *std::min_element(plain.begin(), plain.end()) * 1e3;
    state.counters["plain max"] = *std::max_element(plain.begin(), plain.end()) * 1e3;
    state.counters["blocks/s"] = RD_BLOCKS / med;
}
BENCHMARK(BM_ReadDialect)->DenseRange(0, RD_DIALECT_COUNT - 1)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// The arc program of range(0) million blocks into a frame store created just before, so the
// file grows from nothing as it does at the first load of a run.
void BM_ReadGrowth(benchmark::State &state) {
    const int millions = static_cast<int>(state.range(0));
    const RD_DIALECT &d = RD_DIALECTS[1];
    const std::string path = rd_program(d, millions * 1000000, "GROW" + std::to_string(millions) + ".NGC");
    const int fmt = LOAD_FORMAT_OF(".CNC");
    rd_dir();
    std::vector<double> times;
    for (auto _ : state) {
        fs::path old = fs::current_path();
        fs::current_path(rd.dir);
        if (rd.kdr_open) KDR_DONE();
        KDR_INIT();
        rd.kdr_open = true;
        fs::current_path(old);
        times.push_back(rd_read(fmt, path));
        KDR_FLUSH();
        state.SetIterationTime(times.back());
    }
    const double med = rd_median(times);
    state.counters["ns/block"] = med * 1e9 / (millions * 1e6);
    state.counters["ns/block min"] = *std::min_element(times.begin(), times.end()) * 1e9 / (millions * 1e6);
    state.counters["ns/block max"] = *std::max_element(times.begin(), times.end()) * 1e9 / (millions * 1e6);
    state.counters["frames"] = KDR_COUNT;
}
BENCHMARK(BM_ReadGrowth)->Arg(1)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
