// Comparison with a design model: a million-triangle model of a wavy floor against the
// 24-million-cell map of a million-segment finishing program (10 mm ball, 300 x 200 mm at
// 0.05 mm), on two threads: the machining alone, then the comparison on top (model read,
// top surface, statistics, the deepest move), and their ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "sim/compare.h"
#include "sim/envelope.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "sim/topsurf.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

const int CB_ROWS = 800, CB_SEGS_PER_ROW = 1250;  // the program: 0.25 mm passes of 0.24 mm segments
const int CB_QX = 867, CB_QY = 577;               // model quads: 2 x 867 x 577 = 1.0 million triangles
const int CB_BLOCKS = 1500;                        // 24.3 million cells
const int CB_THREADS = 2;

float cb_floor(float x, float y) { return -6.0f + 4.0f * std::sin(x / 25.0f) * std::cos(y / 18.0f); }

struct CB_STATE {
    fs::path dir;
    std::string model;
    bool ready = false;
};
CB_STATE cb;

void cb_cleanup() {
    KDR_DONE();
    std::error_code ec;
    fs::remove_all(cb.dir, ec);
}

// The design: the floor the ball's tip follows, 5 mm up (the ball's centre surface is close
// enough to a part for the figures; what counts here is the triangle count and the grid).
void cb_write_model() {
    std::FILE *f = std::fopen(cb.model.c_str(), "wb");
    if (!f) std::exit(1);
    char head[80] = "bench model";
    uint32_t n = 2u * CB_QX * CB_QY;
    std::fwrite(head, 1, 80, f);
    std::fwrite(&n, 4, 1, f);
    auto corner = [](int a, int b, float *p) {
        p[0] = 300.0f * a / CB_QX, p[1] = 200.0f * b / CB_QY, p[2] = cb_floor(p[0], p[1]);
    };
    std::vector<char> rec(50, 0);
    for (int a = 0; a < CB_QX; ++a)
        for (int b = 0; b < CB_QY; ++b) {
            float p[4][3];
            corner(a, b, p[0]), corner(a + 1, b, p[1]), corner(a + 1, b + 1, p[2]), corner(a, b + 1, p[3]);
            const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto &t : tri) {
                for (int k = 0; k < 3; ++k) std::memcpy(&rec[12 + 12 * k], p[t[k]], 12);
                std::fwrite(rec.data(), 1, 50, f);
            }
        }
    std::fclose(f);
}

void cb_set_up() {
    if (cb.ready) return;
    cb.ready = true;
    DEV_INSTALL_STUBS();
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
    cb.dir = fs::temp_directory_path() / ("torvelina-bench-compare-" + std::to_string(::getpid()));
    fs::create_directories(cb.dir);
    cb.model = (cb.dir / "model.stl").string();
    fs::path old = fs::current_path();
    fs::current_path(cb.dir);
    KDR_INIT();
    fs::current_path(old);
    std::atexit(cb_cleanup);
    KDR_COUNT = 0;
    for (int row = 0; row < CB_ROWS; ++row) {
        float y = 0.25f * row;
        for (int k = 0; k <= CB_SEGS_PER_ROW; ++k) {
            float x = row % 2 ? 300.0f - 0.24f * k : 0.24f * k;
            ++KDR_COUNT;
            KDR_PUT(KDR_COUNT, x, y, cb_floor(x, y), 1200, 1, 1);
        }
    }
    cb_write_model();
    HMAP_INIT();
    HMAP_ALLOC(CB_BLOCKS);
    FREZA_INIT();
    FREZA_PROF_INIT();
    FREZA_TAB.cutter[1].D = 10.0f;
    FREZA_TAB.cutter[1].R = 5.0f;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CompareModel1M(benchmark::State &state) {
    cb_set_up();
    double simulate = 0, compare = 0;
    for (auto _ : state) {
        RASCH_ZAG(0, 300, 0, 200, -20, 0, 0.05f, 0.05f, 0.01f);
        auto t0 = std::chrono::steady_clock::now();
        ENVELOPE_RASCH_OBR(CB_THREADS);
        simulate = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        std::string error;
        const float offset[3] = {0, 0, 5};
        if (!CMP_LOAD_MODEL(cb.model, offset, error)) state.SkipWithError(error.c_str());
        CMP_RUN(0.05, CB_THREADS);
        CMP_FIND_FRAME(false);
        compare = seconds_since(t0);
        benchmark::DoNotOptimize(CMP_STATS.gouge_depth);
    }
    state.counters["simulate_s"] = simulate;
    state.counters["compare_s"] = compare;
    state.counters["ratio"] = compare / simulate;
    state.counters["triangles"] = static_cast<double>(CMP_MODEL.tri.size());
    state.counters["cells"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    state.counters["tested/cell"] = static_cast<double>(TOP_STATS.cells_tested) / (static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["max_rss_MB"] = ru.ru_maxrss / 1024.0;
}
BENCHMARK(BM_CompareModel1M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
