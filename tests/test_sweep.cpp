// Cutter profile and sweep: profiles of each cutter kind, stamps of plunges,
// grooves and ramps, saturation far above and below, far-away segments, the
// progress drawing, RASCH_OBR's tool changes, and the optimised sweep against a
// deliberately naive stamping written here from the rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/view.h"

namespace {

// ---- the naive reference ------------------------------------------------------
// Every cell of every stamp rectangle through the plain formula, in 64-bit
// integers: a sum above 32767 leaves the cell, a sum below -32768 stores -32768.

struct NaiveMap {
    std::vector<int16_t> h;  // index (i - 1) * NY + j, as the map
    std::vector<std::pair<int32_t, int16_t>> calls;  // every HMAP_MIN the rules make
    bool record = false;
};

NaiveMap copy_of_map() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    NaiveMap m;
    m.h.assign(static_cast<size_t>(g.NX) * g.NY + 1, 0);
    for (size_t n = 1; n < m.h.size(); ++n) m.h[n] = HMAP_GET(static_cast<int32_t>(n));
    return m;
}

void naive_cell(float x, float y, float z, int64_t &i, int64_t &j, int64_t &h) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    i = static_cast<int64_t>(std::nearbyint(static_cast<double>((x - g.Xmin) / g.sx))) + 1;
    j = static_cast<int64_t>(std::nearbyint(static_cast<double>((y - g.Ymin) / g.sy))) + 1;
    h = static_cast<int64_t>(std::nearbyint(static_cast<double>((z - g.Zmin) / g.sz)));
}

void naive_stamp(NaiveMap &m, int64_t ic, int64_t jc, int64_t hc, int64_t ilo, int64_t ihi, int64_t jlo,
                 int64_t jhi) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    ilo = std::max<int64_t>(ilo, 1);
    ihi = std::min<int64_t>(ihi, g.NX);
    jlo = std::max<int64_t>(jlo, 1);
    jhi = std::min<int64_t>(jhi, g.NY);
    for (int64_t i = ilo; i <= ihi; ++i)
        for (int64_t j = jlo; j <= jhi; ++j) {
            int64_t di = std::llabs(i - ic), dj = std::llabs(j - jc);
            if (di > 102 || dj > 102) ADD_FAILURE() << "profile read beyond 102";
            int16_t p = FREZA_PROF[di][dj];
            if (p >= HMAP_GRID.NZ || p >= NO_CUT) continue;
            int64_t sum = hc + p;
            if (sum > 32767) continue;
            int16_t v = static_cast<int16_t>(std::max<int64_t>(sum, -32768));
            int64_t n = (i - 1) * g.NY + j;
            if (m.record) m.calls.emplace_back(static_cast<int32_t>(n), v);
            if (v < m.h[n]) m.h[n] = v;
        }
}

void naive_hod(NaiveMap &m, float x0, float y0, float z0, float x1, float y1, float z1) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int64_t nx = FREZA_NX, ny = FREZA_NY;
    float rc = static_cast<float>(nx) * g.sx;
    if ((z0 > g.Zmax + rc && z1 > g.Zmax + rc) || (x0 < g.Xmin - rc && x1 < g.Xmin - rc) ||
        (x0 > g.Xmax + rc && x1 > g.Xmax + rc) || (y0 < g.Ymin - rc && y1 < g.Ymin - rc) ||
        (y0 > g.Ymax + rc && y1 > g.Ymax + rc))
        return;
    int64_t n = static_cast<int64_t>(std::max(std::nearbyint(std::fabs(x1 - x0) / g.sx),
                                              std::nearbyint(std::fabs(y1 - y0) / g.sy))) + 1;
    float dx = (x1 - x0) / static_cast<float>(n), dy = (y1 - y0) / static_cast<float>(n),
          dz = (z1 - z0) / static_cast<float>(n);
    float px = x0, py = y0, pz = z0;
    if (z1 < z0) {
        px = x1, py = y1, pz = z1;
        dx = -dx, dy = -dy, dz = -dz;
    }
    int64_t ic, jc, hc;
    naive_cell(px, py, pz, ic, jc, hc);
    naive_stamp(m, ic, jc, hc, ic - nx, ic + nx, jc - ny, jc + ny);
    for (int64_t k = 1; k <= n; ++k) {
        px += dx, py += dy, pz += dz;
        int64_t ip = ic, jp = jc;
        naive_cell(px, py, pz, ic, jc, hc);
        int64_t ilo = ic - nx - 2, ihi = ic + nx + 2, jlo = jc - ny - 2, jhi = jc + ny + 2;
        if (ic > ip && jc == jp && ilo < ip - 2) ilo = ip - 2;
        if (ic < ip && jc == jp && ihi > ip + 2) ihi = ip + 2;
        if (ic == ip && jc > jp && jlo < jp - 2) jlo = jp - 2;
        if (ic == ip && jc < jp && jhi > jp + 2) jhi = jp + 2;
        naive_stamp(m, ic, jc, hc, ilo, ihi, jlo, jhi);
    }
}

// First differing cell as text, or "" when the real map equals the reference.
std::string first_difference(const NaiveMap &m) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (size_t n = 1; n < m.h.size(); ++n)
        if (HMAP_GET(static_cast<int32_t>(n)) != m.h[n])
            return "cell (" + std::to_string((n - 1) / g.NY + 1) + ", " + std::to_string((n - 1) % g.NY + 1) +
                   "): " + std::to_string(HMAP_GET(static_cast<int32_t>(n))) + " != reference " +
                   std::to_string(m.h[n]);
    return "";
}

// ---- fixture --------------------------------------------------------------------

struct DRAW_LOG {
    int colour = -1;
    int moves = 0, lines = 0;
    bool colour15_before_lines = true;
};
DRAW_LOG g_draw;
std::vector<std::string> g_messages;
std::vector<std::pair<int32_t, int16_t>> g_min_calls;

void recording_min(int32_t n, int16_t h) {
    g_min_calls.emplace_back(n, h);
    HMAP_PLAIN_MIN(n, h);
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::mt19937_64 rng(std::random_device{}());
        dir_ = std::filesystem::temp_directory_path() / ("torvelina-sweep-" + std::to_string(rng()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        KDR_INIT();
        saved_device_ = DEVICE_TABLE;
        saved_view_ = VIEW_STATE;
        DEV_INSTALL_STUBS();
        g_draw = DRAW_LOG{};
        DEVICE_TABLE.color = [](int c) { g_draw.colour = c; };
        DEVICE_TABLE.moveto3 = [](int, int, int) {
            ++g_draw.moves;
            g_draw.colour15_before_lines &= g_draw.colour == 15;
        };
        DEVICE_TABLE.lineto3 = [](int, int, int) {
            ++g_draw.lines;
            g_draw.colour15_before_lines &= g_draw.colour == 15;
        };
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
        g_messages.clear();
        SOOBSH_TRACE = [](int, std::string_view text) { g_messages.emplace_back(text); };
        g_min_calls.clear();
        HMAP_INIT();
        HMAP_ALLOC(2);
        FREZA_INIT();
        FREZA_PROF_INIT();
    }
    void TearDown() override {
        SOOBSH_TRACE = nullptr;
        DEVICE_TABLE = saved_device_;
        VIEW_STATE = saved_view_;
        HMAP_INIT();
        KDR_DONE();
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    // Blank 0..40 x 0..30 at step 1, Z -10..10: h0 2000, a height of z is (z + 10) * 100.
    static void small_blank() { RASCH_ZAG(0, 40, 0, 30, -10, 10, 1, 1, 0.01f); }

    std::filesystem::path old_dir_, dir_;
    DEVICE_OPS saved_device_;
    VIEW_STATE_T saved_view_;
};

using SweepProfile = SweepTest;
using SweepStamp = SweepTest;
using SweepRandom = SweepTest;
using SweepObr = SweepTest;

int16_t cell_at(float x, float y) {
    int32_t i, j;
    int16_t h;
    HMAP_TO_CELL(x, y, 0, i, j, h);
    return HMAP_CELL_GET(i, j);
}

// ---- profiles -------------------------------------------------------------------

struct ProfileCase {
    int di, dj;
    int16_t entry;  // by hand, from the cutter's surface at distance sqrt(di^2 + dj^2)
};

void expect_profile(const std::vector<ProfileCase> &cases) {
    for (const ProfileCase &c : cases)
        EXPECT_EQ(FREZA_PROF[c.di][c.dj], c.entry) << "[" << c.di << "][" << c.dj << "]";
}

TEST_F(SweepProfile, Flat) {
    small_blank();
    FREZA_UST(10, 0, 0, 0);  // radius 5
    EXPECT_EQ(FREZA_NX, 6);
    EXPECT_EQ(FREZA_NY, 6);
    expect_profile({{0, 0, 0}, {4, 2, 0}, {4, 3, NO_CUT} /* rho 5: the disc is open */, {5, 0, NO_CUT},
                    {3, 3, 0}, {6, 0, NO_CUT}, {101, 0, NO_CUT}, {102, 102, NO_CUT}});
}

TEST_F(SweepProfile, Ball) {
    small_blank();
    FREZA_UST(10, 5, 0, 0);
    EXPECT_EQ(FREZA_NX, 6);
    // z = 5 - sqrt(25 - rho^2): rho 1 -> 0.1021, rho 3 -> 1, rho 4 -> 2, rho^2 8 -> 0.8769,
    // rho^2 20 -> 2.7639; rho 5 lies on the open edge.
    expect_profile({{0, 0, 0}, {1, 0, 10}, {3, 0, 100}, {0, 4, 200}, {2, 2, 87}, {4, 2, 276}, {3, 4, NO_CUT}});
}

TEST_F(SweepProfile, BullNose) {
    small_blank();
    FREZA_UST(20, 2, 0, 0);  // flat to radius 8, then a corner of radius 2 to 10
    EXPECT_EQ(FREZA_NX, 11);
    // z = 2 - sqrt(4 - (rho - 8)^2): rho 9 -> 0.2679, rho^2 72 -> 0.0598, rho^2 97 -> 1.2373
    expect_profile({{0, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 26}, {6, 6, 5}, {9, 4, 123}, {10, 0, NO_CUT}});
}

TEST_F(SweepProfile, Cone) {
    small_blank();
    FREZA_UST(10, 0, 45, 5.5f);  // flat to radius 5, a 45-degree cone up to 5.5 above: radius 10.5
    EXPECT_EQ(FREZA_NX, 11);
    // cone z = rho - 5: rho^2 29 -> 0.3852, rho^2 45 -> 1.7082, rho^2 98 -> 4.8995, rho^2 109 -> 5.4403
    expect_profile({{0, 0, 0}, {4, 2, 0}, {5, 2, 38}, {6, 3, 170}, {7, 7, 489}, {10, 3, 544}, {11, 0, NO_CUT},
                    {8, 7, NO_CUT}});
}

TEST_F(SweepProfile, ConeWithCornerRadius) {
    small_blank();
    // A = 30: s = 0.5, c = 0.8660. r0 = 3, r1 = 3 + 2c = 4.7321, z1 = 2 * 0.5 = 1,
    // ra = r1 - 0.5 / c = 4.1547, rmax = ra + 4 * 0.5774 = 6.4641.
    FREZA_UST(10, 2, 30, 4);
    EXPECT_EQ(FREZA_NX, 7);
    // rho 4 (corner): 2 - sqrt(3) = 0.2679; rho 5 (cone): (5 - 4.1547) * 1.7321 = 1.4641;
    // rho 6: 3.1962; rho^2 45 = 6.7082 lies beyond rmax.
    expect_profile({{2, 0, 0}, {3, 0, 0}, {4, 0, 26}, {5, 0, 146}, {6, 0, 319}, {6, 3, NO_CUT}});
}

TEST_F(SweepProfile, ExtentCappedAt100) {
    RASCH_ZAG(0, 10, 0, 10, -10, 10, 0.1f, 0.1f, 0.01f);
    ASSERT_EQ(HMAP_GRID.sx, 0.1f);
    FREZA_UST(30, 0, 0, 0);  // 150 cells from the axis
    EXPECT_EQ(FREZA_NX, 100);
    EXPECT_EQ(FREZA_NY, 100);
    EXPECT_EQ(FREZA_PROF[100][0], 0);
    EXPECT_EQ(FREZA_PROF[0][100], 0);
    for (int k = 0; k < FREZA_PROF_N; ++k) {
        EXPECT_EQ(FREZA_PROF[101][k], NO_CUT);
        EXPECT_EQ(FREZA_PROF[102][k], NO_CUT);
        EXPECT_EQ(FREZA_PROF[k][101], NO_CUT);
        EXPECT_EQ(FREZA_PROF[k][102], NO_CUT);
    }
}

TEST_F(SweepProfile, StepsAlongXAndYDiffer) {
    RASCH_ZAG(0, 40, 0, 30, -10, 10, 1, 2, 0.01f);
    FREZA_UST(10, 5, 0, 0);
    EXPECT_EQ(FREZA_NX, 6);
    EXPECT_EQ(FREZA_NY, 3);
    EXPECT_EQ(FREZA_PROF[0][2], 200);  // dj 2 is 4 units away
    EXPECT_EQ(FREZA_PROF[0][3], NO_CUT);
}

TEST_F(SweepProfile, NewSetUpForgetsTheOldCutter) {
    small_blank();
    FREZA_UST(40, 0, 0, 0);
    FREZA_UST(4, 0, 0, 0);
    EXPECT_EQ(FREZA_NX, 3);
    EXPECT_EQ(FREZA_PROF[1][1], 0);
    EXPECT_EQ(FREZA_PROF[2][0], NO_CUT);
    EXPECT_EQ(FREZA_PROF[15][0], NO_CUT);
}

TEST_F(SweepProfile, AnglesOutsideTheFormulasDoNotCrash) {
    small_blank();
    for (float a : {90.0f, 135.0f, -30.0f, 1e30f}) {
        FREZA_UST(10, 2, a, 5);
        EXPECT_LE(FREZA_NX, 100);
        EXPECT_LE(FREZA_NY, 100);
        FREZA_HOD(20, 15, 5, 25, 15, 5);
    }
    FREZA_UST(-10, -3, 0, 0);
    FREZA_HOD(20, 15, 5, 25, 15, 5);
}

// ---- stamps ---------------------------------------------------------------------

// The 9 cells of a D = 4 flat cutter (distance below 2) around cell (ic, jc).
std::vector<int32_t> disc9(int32_t ic, int32_t jc) {
    std::vector<int32_t> n;
    for (int32_t i = ic - 1; i <= ic + 1; ++i)
        for (int32_t j = jc - 1; j <= jc + 1; ++j) n.push_back((i - 1) * HMAP_GRID.NY + j);
    return n;
}

TEST_F(SweepStamp, PlungeStampsLowerEndThenUpper) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    HMAP_MIN = recording_min;
    FREZA_HOD(20, 15, 8, 20, 15, 5);  // no motion in XY: n = 1, two stamps
    ASSERT_EQ(g_min_calls.size(), 18u);
    std::vector<int32_t> cells = disc9(21, 16);
    for (size_t k = 0; k < 18; ++k) {
        EXPECT_EQ(g_min_calls[k].first, cells[k % 9]) << k;
        EXPECT_EQ(g_min_calls[k].second, k < 9 ? 1500 : 1800) << k;  // from the lower end upward
    }
    for (int32_t n : cells) EXPECT_EQ(HMAP_GET(n), 1500);
}

TEST_F(SweepStamp, ZeroLengthSegmentStampsTwice) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    HMAP_MIN = recording_min;
    FREZA_HOD(20, 15, 5, 20, 15, 5);
    ASSERT_EQ(g_min_calls.size(), 18u);
    for (auto &c : g_min_calls) EXPECT_EQ(c.second, 1500);
    HMAP_MIN = HMAP_PLAIN_MIN;
    RASCH_ZAG(0, 40, 0, 30, -10, 10, 1, 1, 0.01f);
    FREZA_HOD(20, 15, 5, 20, 15, 5);
    for (int32_t n : disc9(21, 16)) EXPECT_EQ(HMAP_GET(n), 1500);
}

TEST_F(SweepStamp, StraightCutAlongXLeavesGroove) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    FREZA_HOD(10, 15, 7, 30, 15, 7);
    // Centres run over cells i 11 .. 31 at j 16; the cutter reaches one cell further.
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (int32_t i = 1; i <= g.NX; ++i)
        for (int32_t j = 1; j <= g.NY; ++j) {
            bool ring = i == 1 || i == g.NX || j == 1 || j == g.NY;
            bool groove = i >= 10 && i <= 32 && j >= 15 && j <= 17;
            EXPECT_EQ(HMAP_CELL_GET(i, j), ring ? 0 : groove ? 1700 : 2000) << i << "," << j;
        }
}

TEST_F(SweepStamp, StraightCutAlongYBackwards) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    FREZA_HOD(20, 25, 6, 20, 5, 6);
    for (int32_t j = 2; j < HMAP_GRID.NY; ++j) {
        bool groove = j >= 5 && j <= 27;
        for (int32_t i = 20; i <= 22; ++i) EXPECT_EQ(HMAP_CELL_GET(i, j), groove ? 1600 : 2000) << i << "," << j;
        EXPECT_EQ(HMAP_CELL_GET(19, j), 2000);
        EXPECT_EQ(HMAP_CELL_GET(23, j), 2000);
    }
}

TEST_F(SweepStamp, DiagonalBallNose) {
    small_blank();
    FREZA_UST(6, 3, 0, 0);
    NaiveMap ref = copy_of_map();
    FREZA_HOD(5, 5, 6, 30, 25, 6);
    naive_hod(ref, 5, 5, 6, 30, 25, 6);
    EXPECT_EQ(first_difference(ref), "");
    // The tip touches the cells under both ends; nothing goes below the tip.
    EXPECT_EQ(cell_at(5, 5), 1600);
    EXPECT_EQ(cell_at(30, 25), 1600);
    for (int32_t n = 1; n <= HMAP_GRID.NX * HMAP_GRID.NY; ++n) EXPECT_GE(HMAP_GET(n), 0);
    int low = 0;
    for (int32_t n = 1; n <= HMAP_GRID.NX * HMAP_GRID.NY; ++n) low += HMAP_GET(n) == 1600;
    EXPECT_GE(low, 26);  // at least one cell per step of the 25-cell run
}

TEST_F(SweepStamp, FarAboveTheBlankCutsNothingUpThere) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    // Heights of the upper ends: 41000, 65536 + 1200 (wraps to 1200 in 16 bits), 1e8, beyond.
    for (float top : {400.0f, 657.36f, 1e6f, 3e38f}) {
        SCOPED_TRACE(top);
        small_blank();
        FREZA_HOD(20, 15, 5, 20, 15, top);
        for (int32_t n : disc9(21, 16)) EXPECT_EQ(HMAP_GET(n), 1500);
        EXPECT_EQ(cell_at(10, 15), 2000);
        small_blank();
        NaiveMap ref = copy_of_map();
        FREZA_HOD(10, 15, 5, 30, 20, top);  // a ramp climbing out of the 16-bit range
        if (top < 1e7f) {
            naive_hod(ref, 10, 15, 5, 30, 20, top);
            EXPECT_EQ(first_difference(ref), "");
        }
        EXPECT_EQ(cell_at(10, 15), 1500);
    }
}

TEST_F(SweepStamp, FarBelowTheBlankSaturates) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    FREZA_HOD(20, 15, -1e6f, 20, 15, -1e6f);
    for (int32_t n : disc9(21, 16)) EXPECT_EQ(HMAP_GET(n), -32768);
    EXPECT_EQ(cell_at(25, 15), 2000);
    NaiveMap ref = copy_of_map();
    FREZA_HOD(5, 5, -400, 35, 25, 5);  // sums from -40000 upward through the 16-bit range
    naive_hod(ref, 5, 5, -400, 35, 25, 5);
    EXPECT_EQ(first_difference(ref), "");
}

TEST_F(SweepStamp, FarOutsideIsRejectedButDrawn) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    NaiveMap before = copy_of_map();
    const float seg[][6] = {
        {-1e6f, 15, 5, -1e6f + 10, 20, 5}, {1e6f, 15, 5, 2e6f, -3, 5},  {5, -500, 5, 30, -9, 5},
        {5, 300, 5, 35, 31 + 2.1f, 5},     {10, 10, 12.1f, 20, 20, 40}, {-5, -5, -5, 45, -3, 5},
    };
    for (const auto &s : seg) FREZA_HOD(s[0], s[1], s[2], s[3], s[4], s[5]);
    EXPECT_EQ(first_difference(before), "");
    EXPECT_EQ(g_draw.moves, 6);
    EXPECT_EQ(g_draw.lines, 6);
    EXPECT_TRUE(g_draw.colour15_before_lines);
    EXPECT_EQ(g_draw.colour, 15);
}

TEST_F(SweepStamp, OneEndFarAway) {
    small_blank();
    FREZA_UST(6, 3, 0, 0);
    NaiveMap ref = copy_of_map();
    FREZA_HOD(20, 15, 5, 2e5f, 16, 5);
    FREZA_HOD(-1e5f, 3e4f, 9, 25, 10, 2);
    naive_hod(ref, 20, 15, 5, 2e5f, 16, 5);
    naive_hod(ref, -1e5f, 3e4f, 9, 25, 10, 2);
    EXPECT_EQ(first_difference(ref), "");
}

TEST_F(SweepStamp, ImmenseSegmentsEnd) {
    small_blank();
    FREZA_UST(4, 0, 0, 0);
    FREZA_HOD(20, 15, 5, 1e30f, 15, 5);
    FREZA_HOD(-3e38f, -3e38f, 7, 3e38f, 3e38f, 7);
    FREZA_HOD(10, 10, NAN, 20, 20, 5);
    FREZA_HOD(10, 10, 5, INFINITY, 20, 5);
    EXPECT_EQ(cell_at(20, 15), 1500);
    EXPECT_EQ(cell_at(25, 15), 1500);
}

TEST_F(SweepStamp, MovesInsideOneCellStillCutLower) {
    // Many steps with the centre on the same cell while descending through the map.
    RASCH_ZAG(0, 10, 0, 10, -10, 10, 0.5f, 0.5f, 0.01f);
    FREZA_UST(2, 1, 0, 0);
    NaiveMap ref = copy_of_map();
    const float seg[][6] = {{5, 5, 9, 5.2f, 5.1f, -3}, {2, 2, 0, 2.24f, 2.0f, 0}, {7, 3, 4, 7, 3.01f, 1}};
    for (const auto &s : seg) {
        FREZA_HOD(s[0], s[1], s[2], s[3], s[4], s[5]);
        naive_hod(ref, s[0], s[1], s[2], s[3], s[4], s[5]);
    }
    EXPECT_EQ(first_difference(ref), "");
}

// ---- randomized comparison with the naive stamping ------------------------------

struct RandomCutter {
    const char *kind;
    float D, R, A, H;
};

RandomCutter random_cutter(std::mt19937 &rng, int kind) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    float d = 1.0f + 14.0f * u(rng);
    switch (kind % 4) {
    case 0: return {"flat", d, 0, 0, 0};
    case 1: return {"ball", d, d / 2, 0, 0};
    case 2: return {"bull", d, 0.1f + (d / 2 - 0.2f) * u(rng), 0, 0};
    default: return {"cone", 10 * u(rng), u(rng) < 0.5f ? 0.0f : 1.5f * u(rng), 5 + 55 * u(rng), 1 + 9 * u(rng)};
    }
}

void random_segment(std::mt19937 &rng, float out[6]) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    float wx = g.Xmax - g.Xmin, wy = g.Ymax - g.Ymin;
    auto rx = [&] { return g.Xmin - 0.15f * wx + 1.3f * wx * u(rng); };
    auto ry = [&] { return g.Ymin - 0.15f * wy + 1.3f * wy * u(rng); };
    auto rz = [&] { return -12.0f + 24.0f * u(rng); };
    out[0] = rx(), out[1] = ry(), out[2] = rz();
    float len = 1 + 40 * u(rng);
    switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
    case 0: out[3] = out[0], out[4] = out[1], out[5] = rz(); break;      // plunge or lift
    case 1: out[3] = out[0], out[4] = out[1], out[5] = out[2]; break;    // zero length
    case 2: out[3] = out[0] + (u(rng) < 0.5f ? len : -len), out[4] = out[1], out[5] = rz(); break;  // along X
    case 3: out[3] = out[0], out[4] = out[1] + (u(rng) < 0.5f ? len : -len), out[5] = out[2]; break;  // along Y
    case 4: out[3] = rx(), out[4] = ry(), out[5] = 300 + 200 * u(rng); break;   // up out of 16 bits
    case 5: out[3] = rx(), out[4] = ry(), out[5] = -300 - 200 * u(rng); break;  // below the bottom
    default: out[3] = out[0] + len * (u(rng) - 0.5f), out[4] = out[1] + len * (u(rng) - 0.5f), out[5] = rz();
    }
}

TEST_F(SweepRandom, OptimisedEqualsNaiveCellForCell) {
    std::mt19937 rng(20240611);
    // Grids crossing block boundaries, square and oblong cells.
    const float grids[][4] = {{200, 150, 1, 1}, {100, 60, 0.7f, 0.45f}, {30, 20, 0.13f, 0.13f}};
    for (const auto &gr : grids) {
        RASCH_ZAG(0, gr[0], 0, gr[1], -10, 10, gr[2], gr[3], 0.01f);
        NaiveMap ref = copy_of_map();
        for (int c = 0; c < 12; ++c) {
            RandomCutter cut = random_cutter(rng, c);
            SCOPED_TRACE(std::string(cut.kind) + " D " + std::to_string(cut.D) + " R " + std::to_string(cut.R) +
                         " A " + std::to_string(cut.A) + " grid step " + std::to_string(gr[2]));
            FREZA_UST(cut.D, cut.R, cut.A, cut.H);
            for (int s = 0; s < 25; ++s) {
                float seg[6];
                random_segment(rng, seg);
                FREZA_HOD(seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
                naive_hod(ref, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
            }
            ASSERT_EQ(first_difference(ref), "");
        }
    }
}

TEST_F(SweepRandom, ReplacedHookSeesTheNaiveCalls) {
    std::mt19937 rng(7);
    RASCH_ZAG(0, 80, 0, 50, -10, 10, 1, 1, 0.01f);
    HMAP_MIN = recording_min;
    for (int c = 0; c < 4; ++c) {
        RandomCutter cut = random_cutter(rng, c);
        SCOPED_TRACE(cut.kind);
        FREZA_UST(cut.D, cut.R, cut.A, cut.H);
        for (int s = 0; s < 10; ++s) {
            float seg[6];
            random_segment(rng, seg);
            NaiveMap ref = copy_of_map();
            ref.record = true;
            g_min_calls.clear();
            FREZA_HOD(seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
            naive_hod(ref, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
            ASSERT_EQ(g_min_calls, ref.calls);
        }
    }
}

TEST_F(SweepRandom, WideCutterBeyond100Cells) {
    std::mt19937 rng(99);
    RASCH_ZAG(0, 30, 0, 25, -10, 10, 0.1f, 0.1f, 0.01f);
    FREZA_UST(25, 5, 0, 0);  // 125 cells: cut off at 100
    NaiveMap ref = copy_of_map();
    for (int s = 0; s < 6; ++s) {
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        float x = 30 * u(rng), y = 25 * u(rng), z = -5 + 10 * u(rng);
        float seg[6] = {x, y, z, x + 2 * (u(rng) - 0.5f), y + 2 * (u(rng) - 0.5f), z + u(rng)};
        FREZA_HOD(seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
        naive_hod(ref, seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
    }
    EXPECT_EQ(first_difference(ref), "");
}

// ---- RASCH_OBR ------------------------------------------------------------------

void put_frames(const std::vector<std::vector<float>> &frames) {
    KDR_COUNT = 0;
    for (const auto &f : frames) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, f[0], f[1], f[2], 100, 1, static_cast<int>(f[3]));
    }
}

TEST_F(SweepObr, ToolChangeBeforeTheSegment) {
    RASCH_ZAG(0, 60, 0, 40, -10, 10, 1, 1, 0.01f);
    // Cutter 1: ball D 20; cutter 2: flat D 10.
    put_frames({{10, 20, 5, 1}, {10, 20, 5, 1}, {40, 20, 5, 2}});
    NaiveMap ref = copy_of_map();
    RASCH_OBR();
    FREZA_UST(20, 10, 0, 0);
    naive_hod(ref, 10, 20, 5, 10, 20, 5);
    FREZA_UST(10, 0, 0, 0);
    naive_hod(ref, 10, 20, 5, 40, 20, 5);
    EXPECT_EQ(first_difference(ref), "");
    // 4 off the axis the flat cutter leaves 1500 where the ball would leave 1500 + 83;
    // 8 off, beyond the flat one, the ball left 1500 + 400.
    EXPECT_EQ(cell_at(40, 24), 1500);
    EXPECT_EQ(cell_at(10, 28), 1900);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back(), std::string(T866(" Расчет изображения детали")));
}

TEST_F(SweepObr, ToolZeroAndNumbersBeyondTheTableCutAsCutter1) {
    RASCH_ZAG(0, 60, 0, 40, -10, 10, 1, 1, 0.01f);
    put_frames({{5, 5, 8, 1}, {20, 20, 3, 1}, {50, 10, 6, 1}, {30, 35, 4, 1}});
    RASCH_OBR();
    NaiveMap with_1 = copy_of_map();
    for (const auto &tools : {std::vector<int>{0, 0, 0, 0}, {41, 200, 255, 41}, {0, 41, 1, 0}}) {
        RASCH_ZAG(0, 60, 0, 40, -10, 10, 1, 1, 0.01f);
        put_frames({{5, 5, 8, float(tools[0])}, {20, 20, 3, float(tools[1])}, {50, 10, 6, float(tools[2])},
                    {30, 35, 4, float(tools[3])}});
        RASCH_OBR();
        EXPECT_EQ(first_difference(with_1), "") << tools[0] << " " << tools[1];
    }
    EXPECT_EQ(cell_at(20, 20), 1300);
}

TEST_F(SweepObr, CutterNotDefinedStillCuts) {
    RASCH_ZAG(0, 60, 0, 40, -10, 10, 1, 1, 0.01f);
    FREZA_TAB.cutter[5].D = 8;  // not marked defined
    put_frames({{20, 20, 5, 5}, {40, 20, 5, 5}});
    RASCH_OBR();
    EXPECT_EQ(cell_at(30, 23), 1500);  // within radius 4
    EXPECT_EQ(cell_at(30, 25), 2000);
}

TEST_F(SweepObr, FrameCountsBelowTwo) {
    RASCH_ZAG(0, 60, 0, 40, -10, 10, 1, 1, 0.01f);
    NaiveMap before = copy_of_map();
    KDR_COUNT = 0;
    RASCH_OBR();
    put_frames({{20, 20, 5, 1}});
    RASCH_OBR();
    EXPECT_EQ(first_difference(before), "");
    EXPECT_EQ(g_draw.lines, 0);
    EXPECT_EQ(g_messages.size(), 3u);  // the blank's and both runs'
    EXPECT_EQ(g_messages.back(), std::string(T866(" Расчет изображения детали")));
}

}  // namespace
