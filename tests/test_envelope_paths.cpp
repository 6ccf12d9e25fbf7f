// The envelope's fast paths against its straightforward run: every cell of every
// segment through the kernel, nothing skipped, one thread, the baseline kernel. A
// table of cutters (flat, ball, bull) and kinds of moves (along a row, diagonal,
// vertical plunge, zero length, outside the grid, long), each run with the skipping
// and the ball's screening on, both kernels and one to four threads, must give the
// same map cell for cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "sim/envelope.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "tmpdir.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

struct PATH_CUTTER {
    const char *name;
    float D, R;
};
// The bull goes the double-precision way, cell by cell with a search: a smaller one.
const PATH_CUTTER PATH_CUTTERS[] = {{"flat", 6, 0}, {"ball", 6, 3}, {"bull", 3, 0.5f}};

enum PATH_KIND { ALONG_ROW, DIAGONAL, PLUNGE, ZERO_LENGTH, OUTSIDE, LONG };
const char *const PATH_KIND_NAMES[] = {"along a row", "diagonal", "vertical plunge", "zero length",
                                       "outside the grid", "long"};

// The floor the finishing passes follow: waves of a few tenths over the 40 x 30 blank.
float path_floor(float x, float y) { return -3.0f + 0.8f * std::sin(x / 3.0f) * std::cos(y / 4.0f); }

void put(float x, float y, float z) { ASSERT_TRUE(KDR_APPEND(x, y, z, 500, 1, 1)); }

// A program of the kind. Finishing passes lie 0.3 mm (3 cells) apart so that most
// cells a move reaches are already below it: the case the skipping is for.
void write_program(PATH_KIND kind) {
    std::mt19937 rng(2024 + kind);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    KDR_CLEAR();
    switch (kind) {
    case ALONG_ROW:  // zig-zag along X, 0.4 mm steps
        for (int row = 0; row < 40; ++row)
            for (int k = 0; k <= 30; ++k) {
                float y = 8 + 0.3f * row, x = row % 2 ? 32 - 0.4f * k : 8 + 0.4f * k;
                put(x, y, path_floor(x, y));
            }
        break;
    case DIAGONAL:  // passes at 35 degrees, in both directions
        for (int row = 0; row < 40; ++row)
            for (int k = 0; k <= 25; ++k) {
                float t = row % 2 ? 25.0f - k : static_cast<float>(k);
                float x = 6 + 0.4f * t * 0.819f + 0.3f * row * 0.574f, y = 6 + 0.4f * t * 0.574f - 0.3f * row * 0.819f + 12;
                put(x, y, path_floor(x, y));
            }
        break;
    case PLUNGE:  // drilling: down, up, across to the next hole
        for (int k = 0; k < 120; ++k) {
            float x = 4 + 32 * u(rng), y = 4 + 22 * u(rng);
            put(x, y, 1.0f);
            put(x, y, -5.0f * u(rng) - 0.5f);
            put(x, y, 1.0f);
        }
        break;
    case ZERO_LENGTH:  // each point twice: the second move goes nowhere
        for (int k = 0; k < 200; ++k) {
            float x = 2 + 36 * u(rng), y = 2 + 26 * u(rng), z = -4 * u(rng);
            put(x, y, z);
            put(x, y, z);
        }
        break;
    case OUTSIDE:  // moves across the edges, beyond them, and far away
        for (int k = 0; k < 200; ++k) {
            float x = -8 + 56 * u(rng), y = -8 + 46 * u(rng), z = -3 * u(rng);
            put(x, y, z);
            put(x + (u(rng) - 0.5f) * 30, y + (u(rng) - 0.5f) * 30, z - u(rng));
        }
        put(1e6f, -1e6f, -2);
        put(-1e6f, 1e6f, -2);
        put(20, 15, -2);
        break;
    case LONG:  // long diagonals, each just below the one before
        for (int k = 0; k < 30; ++k) {
            float z = -0.02f * k;
            put(-20, -10 + 0.37f * k, z);
            put(60, 40 + 0.37f * k, z - 1.0f);
        }
        break;
    }
}

class EnvelopePaths : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override {
        saved_device_ = DEVICE_TABLE;
        saved_wide_ = ENVELOPE_WIDE;
        DEV_INSTALL_STUBS();
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
        HMAP_INIT();
        HMAP_ALLOC(HMAP_EXTRA_FOR(401 * 301));
        FREZA_INIT();
        FREZA_PROF_INIT();
        KDR_INIT();
    }
    void TearDown() override {
        ENVELOPE_CULL = true;
        ENVELOPE_WIDE = saved_wide_;
        KDR_DONE();
        HMAP_INIT();
        DEVICE_TABLE = saved_device_;
    }
    TEST_TMPDIR dir_{"envelope-paths"};
    DEVICE_OPS saved_device_;
    bool saved_wide_ = false;
};

std::vector<int16_t> cells() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::vector<int16_t> m(static_cast<size_t>(g.NX) * g.NY + 1, 0);
    for (size_t n = 1; n < m.size(); ++n) m[n] = HMAP_GET(static_cast<int32_t>(n));
    return m;
}

std::string first_difference(const std::vector<int16_t> &want, const std::vector<int16_t> &got) {
    for (size_t n = 1; n < want.size(); ++n)
        if (want[n] != got[n])
            return "cell " + std::to_string(n) + ": " + std::to_string(got[n]) + ", want " + std::to_string(want[n]);
    return "";
}

// 401 x 301 cells, or 201 x 151 for the cutters the kernel cannot take.
void blank(float step) { RASCH_ZAG(0, 40, 0, 30, -10, 0, step, step, 0.01f); }

TEST_P(EnvelopePaths, SameCellsAsTheStraightforwardRun) {
    const PATH_CUTTER &c = PATH_CUTTERS[std::get<0>(GetParam())];
    const PATH_KIND kind = static_cast<PATH_KIND>(std::get<1>(GetParam()));
    FREZA_TAB.cutter[1] = FREZA_REC{"", c.D, c.R, 0, 0, 100, 0, true};
    const bool exact_only = c.R > 0 && c.R < c.D / 2;  // no single-precision kernel to choose
    const float step = exact_only ? 0.2f : 0.1f;
    write_program(kind);
    blank(step);
    const std::vector<int16_t> fresh = cells();
    ENVELOPE_CULL = false;
    ENVELOPE_WIDE = false;
    ENVELOPE_RASCH_OBR(1);
    const std::vector<int16_t> want = cells();
    EXPECT_EQ(ENVELOPE_STATS.cells_screened, 0);
    int64_t lowered = 0;
    for (size_t n = 1; n < want.size(); ++n) lowered += want[n] != fresh[n];
    EXPECT_GT(lowered, 1000) << "the program must cut the blank";
    ENVELOPE_CULL = true;
    for (bool wide : {false, saved_wide_ && !exact_only})
        for (int threads = 1; threads <= 4; ++threads) {
            SCOPED_TRACE(std::string(c.name) + ", " + PATH_KIND_NAMES[kind] + ", " + std::to_string(threads) +
                         (wide ? " threads, 256-bit kernel" : " threads, baseline kernel"));
            ENVELOPE_WIDE = wide;
            blank(step);
            ENVELOPE_RASCH_OBR(threads);
            EXPECT_EQ(ENVELOPE_STATS.threads, threads);
            EXPECT_EQ(ENVELOPE_STATS.segments, KDR_COUNT - 1);
            EXPECT_EQ(first_difference(want, cells()), "");
            // The ball's finishing passes meet cells already below them: the screening
            // must have settled some without the exact heights (where the wide kernel runs).
            if (wide && std::string(c.name) == "ball" && (kind == ALONG_ROW || kind == DIAGONAL)) {
                EXPECT_GT(ENVELOPE_STATS.cells_screened, ENVELOPE_STATS.cells_tested / 4);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Table, EnvelopePaths, ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 6)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             std::string name = PATH_CUTTERS[std::get<0>(info.param)].name;
                             name += '_';
                             for (const char *ch = PATH_KIND_NAMES[std::get<1>(info.param)]; *ch; ++ch)
                                 name += *ch == ' ' ? '_' : *ch;
                             return name;
                         });

}  // namespace
