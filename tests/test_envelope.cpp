// Swept-envelope machining: the lowest points of flat, ball, bull and cone cutters
// against fine-step stamping of the cutter's own shape, hand-computed heights, the
// tiled and threaded run against cell-by-cell evaluation, tool changes, the stamping
// fallback and a replaced HMAP_MIN.
#include <gtest/gtest.h>

#include <algorithm>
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

struct CUT {
    const char *name;
    float D, R, A, H;
};

const CUT CUTTERS[] = {
    {"flat", 6, 0, 0, 0},       {"ball", 6, 3, 0, 0},         {"bull", 8, 2, 0, 0},
    {"cone", 2, 0, 30, 5},      {"cone+corner", 4, 1, 20, 4}, {"ball+cone", 4, 2, 15, 3},
    {"sharp cone", 0, 0, 45, 2},
};

// The cutter's shape, written from its drawing: flat end to D/2 - R, corner arc of
// radius R until its tangent leans at A from the axis, then that tangent line up to
// the height H above the point where it meets the tip plane.
struct SHAPE {
    double R, r0, r1, z1, cot, rim;  // rim: outermost radius of the tangent line
    bool has_cone;
    explicit SHAPE(const CUT &c) : R(c.R), has_cone(c.A != 0) {
        double rad = c.A * M_PI / 180.0;
        r0 = c.D / 2.0 - c.R;
        r1 = r0 + c.R * std::cos(rad);
        z1 = c.R - c.R * std::sin(rad);
        cot = has_cone ? 1.0 / std::tan(rad) : 0.0;
        rim = has_cone ? r1 - z1 / cot + c.H / cot : 0.0;
    }
    // Height above the tip at distance rho from the axis; NaN outside the cutter.
    double at(double rho) const {
        if (rho < r0) return 0.0;
        if (rho < r1) {
            double q = R * R - (rho - r0) * (rho - r0);
            return q > 0 ? R - std::sqrt(q) : NAN;
        }
        return has_cone && rho <= rim ? z1 + (rho - r1) * cot : NAN;
    }
};

// Fine-step stamping of that shape: the tip at many points along the segment (every
// 1/32 cell in plan and 1/8 height unit in Z), each lowering the cells it covers to
// the rounded height of the surface there.
void fine_stamp(std::vector<int16_t> &map, const CUT &c, const float p[6]) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    double dx = p[3] - p[0], dy = p[4] - p[1], dz = p[5] - p[2];
    double steps = 32 * std::max(std::fabs(dx) / g.sx, std::fabs(dy) / g.sy) + 8 * std::fabs(dz) / g.sz + 32;
    int n = static_cast<int>(std::ceil(steps));
    double reach = c.D / 2.0 + c.H * std::tan(c.A * M_PI / 180.0) + g.sx + g.sy;
    SHAPE shape(c);
    for (int k = 0; k <= n; ++k) {
        double t = static_cast<double>(k) / n;
        double x = p[0] + t * dx, y = p[1] + t * dy, z = p[2] + t * dz;
        int i0 = std::max(1, static_cast<int>(std::floor((x - reach - g.Xmin) / g.sx)) + 1);
        int i1 = std::min(g.NX, static_cast<int>(std::ceil((x + reach - g.Xmin) / g.sx)) + 1);
        int j0 = std::max(1, static_cast<int>(std::floor((y - reach - g.Ymin) / g.sy)) + 1);
        int j1 = std::min(g.NY, static_cast<int>(std::ceil((y + reach - g.Ymin) / g.sy)) + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                double cx = (i - 1) * static_cast<double>(g.sx) + g.Xmin;
                double cy = (j - 1) * static_cast<double>(g.sy) + g.Ymin;
                double f = shape.at(std::hypot(cx - x, cy - y));
                if (std::isnan(f)) continue;
                double v = std::nearbyint((z + f - g.Zmin) / g.sz);
                if (v > 32767) continue;
                int16_t h = static_cast<int16_t>(std::max(v, -32768.0));
                int16_t &cell = map[static_cast<size_t>((i - 1) * g.NY + j)];
                cell = std::min(cell, h);
            }
    }
}

std::vector<int16_t> map_copy() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::vector<int16_t> m(static_cast<size_t>(g.NX) * g.NY + 1, 0);
    for (size_t n = 1; n < m.size(); ++n) m[n] = HMAP_GET(static_cast<int32_t>(n));
    return m;
}

// Cell-by-cell evaluation of every segment over every cell, no tiles or bounds.
void brute_envelope(std::vector<int16_t> &map, const CUT &c, const float p[6]) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    double reach = c.D / 2.0 + c.H * std::tan(c.A * M_PI / 180.0) + 1.0;  // beyond it nothing is asked
    int i0 = std::max(1.0, std::floor((std::min(p[0], p[3]) - reach - g.Xmin) / g.sx));
    int i1 = std::min<double>(g.NX, std::ceil((std::max(p[0], p[3]) + reach - g.Xmin) / g.sx) + 2);
    int j0 = std::max(1.0, std::floor((std::min(p[1], p[4]) - reach - g.Ymin) / g.sy));
    int j1 = std::min<double>(g.NY, std::ceil((std::max(p[1], p[4]) + reach - g.Ymin) / g.sy) + 2);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            double z;
            double cx = (i - 1) * static_cast<double>(g.sx) + g.Xmin;
            double cy = (j - 1) * static_cast<double>(g.sy) + g.Ymin;
            if (!ENVELOPE_LOW(p[0], p[1], p[2], p[3], p[4], p[5], c.D, c.R, c.A, c.H, cx, cy, z)) continue;
            double v = std::nearbyint((z - g.Zmin) / g.sz);
            if (v > 32767) continue;
            int16_t &cell = map[static_cast<size_t>((i - 1) * g.NY + j)];
            cell = std::min(cell, static_cast<int16_t>(std::max(v, -32768.0)));
        }
}

class Envelope : public ::testing::Test {
protected:
    void SetUp() override {
        saved_device_ = DEVICE_TABLE;
        DEV_INSTALL_STUBS();
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
        HMAP_INIT();
        HMAP_ALLOC(6);
        FREZA_INIT();
        FREZA_PROF_INIT();
        KDR_INIT();
    }
    void TearDown() override {
        KDR_DONE();
        HMAP_INIT();
        DEVICE_TABLE = saved_device_;
    }
    TEST_TMPDIR dir_{"envelope"};
    DEVICE_OPS saved_device_;
};

void random_seg(std::mt19937 &rng, float p[6]) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    float wx = g.Xmax - g.Xmin, wy = g.Ymax - g.Ymin;
    p[0] = g.Xmin - 0.1f * wx + 1.2f * wx * u(rng);
    p[1] = g.Ymin - 0.1f * wy + 1.2f * wy * u(rng);
    p[2] = -4 + 8 * u(rng);
    float len = 0.2f + 8 * u(rng);
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0: p[3] = p[0], p[4] = p[1], p[5] = -4 + 8 * u(rng); break;            // plunge or lift
    case 1: p[3] = p[0], p[4] = p[1], p[5] = p[2]; break;                       // zero length
    case 2: p[3] = p[0] + len, p[4] = p[1], p[5] = p[2]; break;                 // level along X
    case 3: p[3] = p[0] + 0.3f * u(rng), p[4] = p[1], p[5] = p[2] - 6 * u(rng); break;  // steep
    default: p[3] = p[0] + len * (u(rng) - 0.5f), p[4] = p[1] + len * (u(rng) - 0.5f), p[5] = -4 + 8 * u(rng);
    }
}

std::string first_mismatch(const std::vector<int16_t> &want, int tolerance) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (int i = 1; i <= g.NX; ++i)
        for (int j = 1; j <= g.NY; ++j) {
            int n = (i - 1) * g.NY + j;
            int got = HMAP_GET(n);
            if (std::abs(got - want[static_cast<size_t>(n)]) > tolerance)
                return "cell (" + std::to_string(i) + ", " + std::to_string(j) + "): " + std::to_string(got) +
                       ", want " + std::to_string(want[static_cast<size_t>(n)]);
        }
    return "";
}

// ---- against fine-step stamping --------------------------------------------------

TEST_F(Envelope, AgreesWithFineStepStampingWithinOneUnit) {
    std::mt19937 rng(5150);
    for (const CUT &c : CUTTERS) {
        SCOPED_TRACE(c.name);
        RASCH_ZAG(0, 20, 0, 16, -10, 5, 0.25f, 0.25f, 0.01f);
        std::vector<int16_t> ref = map_copy();
        int64_t lowered = 0, exact = 0;
        for (int s = 0; s < 8; ++s) {
            float p[6];
            random_seg(rng, p);
            SCOPED_TRACE(std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " -> " +
                         std::to_string(p[3]) + " " + std::to_string(p[4]) + " " + std::to_string(p[5]));
            std::vector<int16_t> before = map_copy();
            fine_stamp(ref, c, p);
            ENVELOPE_HOD(p[0], p[1], p[2], p[3], p[4], p[5], c.D, c.R, c.A, c.H);
            ASSERT_EQ(first_mismatch(ref, 1), "");
            for (size_t n = 1; n < ref.size(); ++n) {
                if (ref[n] == before[n]) continue;
                ++lowered;
                exact += HMAP_GET(static_cast<int32_t>(n)) == ref[n];
            }
        }
        // Off by one only where the steps miss the exact lowest point by enough to round
        // the other way: on a flat end's rim, which a stamp never quite reaches, and at
        // a cone's point; the ball and the corner arcs agree all but everywhere.
        EXPECT_GT(lowered, 1000);
        EXPECT_GT(static_cast<double>(exact), 0.9 * static_cast<double>(lowered));
    }
}

TEST_F(Envelope, DeepBelowTheBottomSaturatesAsStampingDoes) {
    RASCH_ZAG(0, 10, 0, 10, -10, 0, 0.5f, 0.5f, 0.01f);
    ENVELOPE_HOD(5, 5, -400, 5, 5, -400, 4, 2, 0, 0);
    EXPECT_EQ(HMAP_CELL_GET(11, 11), -32768);
    ENVELOPE_HOD(2, 2, 400, 8, 8, 400, 4, 0, 0, 0);  // far above: sums beyond 16 bits change nothing
    EXPECT_EQ(HMAP_CELL_GET(5, 5), HMAP_GRID.h0);
}

// ---- heights by hand ----------------------------------------------------------------

struct LowCase {
    const char *name;
    float p[6];
    CUT c;
    double x, y;
    bool covered;
    double z;  // computed by hand from the geometry, see each line
};

const double SQ5 = std::sqrt(5.0);

const LowCase LOW_CASES[] = {
    // Level ball pass, cell 1.5 beside the path: 3 - sqrt(9 - 2.25).
    {"ball level", {0, 0, 0, 10, 0, 0}, {"", 6, 3, 0, 0}, 5, 1.5, true, 3 - std::sqrt(6.75)},
    // Ball on a 1 : 2 ramp, cell on the path: the capsule about the centre line
    // (x, 0, x / 2 + 3) meets the vertical at 3 + (5 - 3 sqrt 5) / 2.
    {"ball ramp", {0, 0, 0, 10, 0, 5}, {"", 6, 3, 0, 0}, 5, 0, true, 3 + (5 - 3 * SQ5) / 2},
    // The same ramp downhill: the same capsule.
    {"ball ramp back", {10, 0, 5, 0, 0, 0}, {"", 6, 3, 0, 0}, 5, 0, true, 3 + (5 - 3 * SQ5) / 2},
    // Before the start of the ramp only the end sphere reaches: 3 - sqrt(9 - 4).
    {"ball before start", {0, 0, 0, 10, 0, 5}, {"", 6, 3, 0, 0}, -2, 0, true, 3 - SQ5},
    // Plunge: the lower end's sphere, 3 - sqrt(9 - 1 - 1).
    {"ball plunge", {4, 4, 2, 4, 4, -1}, {"", 6, 3, 0, 0}, 5, 5, true, -1 + 3 - std::sqrt(7.0)},
    // Flat on the ramp: the cell is covered while the tip runs x 3 .. 7, lowest at 3.
    {"flat ramp", {0, 0, 0, 10, 0, 5}, {"", 4, 0, 0, 0}, 5, 0, true, 1.5},
    // Flat downhill: lowest at x 3 still, reached last.
    {"flat ramp back", {10, 0, 5, 0, 0, 0}, {"", 4, 0, 0, 0}, 5, 0, true, 1.5},
    // 1 beside the flat's path: covered for |x - 5| < sqrt 3.
    {"flat beside", {0, 0, 0, 10, 0, 5}, {"", 4, 0, 0, 0}, 5, 1, true, (5 - std::sqrt(3.0)) / 2},
    // Beyond the flat's radius.
    {"flat outside", {0, 0, 0, 10, 0, 5}, {"", 4, 0, 0, 0}, 5, 2.5, false, 0},
    // Level bull pass 2.5 beside: flat to 2, arc of 2: 2 - sqrt(4 - 0.25).
    {"bull level", {0, 0, 1, 10, 0, 1}, {"", 8, 2, 0, 0}, 5, 2.5, true, 1 + 2 - std::sqrt(3.75)},
    // Cone of 45 degrees from a flat of radius 1 (D 2, H 3): at 2.5 beside a level
    // pass the cone is 1.5 above the tip.
    {"cone level", {0, 0, -1, 10, 0, -1}, {"", 2, 0, 45, 3}, 5, 2.5, true, 0.5},
    // A 45 degree cone on a ramp of slope 1/2, the cell one unit beside it: with the
    // tip u before the cell, z(u) = (5 - u) / 2 + sqrt(1 + u^2) - 1, lowest at u = 1/sqrt 3.
    {"cone ramp", {0, 0, 0, 10, 0, 5}, {"", 2, 0, 45, 6}, 5, 1, true, 2.5 - 0.5 / std::sqrt(3.0) + std::sqrt(4.0 / 3.0) - 1},
};

TEST_F(Envelope, LowestPointsByHand) {
    for (const LowCase &k : LOW_CASES) {
        double z = 0;
        bool covered = ENVELOPE_LOW(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5], k.c.D, k.c.R, k.c.A, k.c.H,
                                    k.x, k.y, z);
        EXPECT_EQ(covered, k.covered) << k.name;
        if (covered && k.covered) {
            EXPECT_NEAR(z, k.z, 1e-6) << k.name;
        }
    }
}

TEST_F(Envelope, NonFiniteAndFarAwaySegmentsChangeNothing) {
    RASCH_ZAG(0, 10, 0, 10, -10, 0, 0.5f, 0.5f, 0.01f);
    std::vector<int16_t> before = map_copy();
    ENVELOPE_HOD(NAN, 1, 1, 2, 2, 2, 6, 3, 0, 0);
    ENVELOPE_HOD(1, 1, -5, INFINITY, 2, -5, 6, 3, 0, 0);
    ENVELOPE_HOD(500, 500, -5, 600, 400, -5, 6, 3, 0, 0);
    ENVELOPE_HOD(-1e30f, 30, -5, 1e30f, 30, -5, 6, 3, 0, 0);
    EXPECT_EQ(first_mismatch(before, 0), "");
    // An immense segment across the grid still cuts its groove.
    ENVELOPE_HOD(-1e30f, 5, -5, 1e30f, 5, -5, 2, 1, 0, 0);
    EXPECT_EQ(HMAP_CELL_GET(5, 11), 500);  // (-5 + 10) / 0.01
}

// ---- the whole run --------------------------------------------------------------------

// A program over several tiles: zig-zag rows over a wavy floor with dips, the
// returns between rows long diagonals; ball, flat and cone cutters in turn, then
// tools 0 and 57, which cut as cutter 1.
void write_program(std::mt19937 &rng, int frames) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    KDR_COUNT = 0;
    float x = 0, y = 0;
    for (int k = 1; k <= frames; ++k) {
        int part = 4 * k / frames;
        int tool = part == 0 ? 1 : part == 1 ? 2 : part == 2 ? 3 : (k % 2 ? 0 : 57);
        x += 0.4f + 2 * u(rng);
        if (x > 160) x = -5, y += 17;
        float z = -3 + std::sin(x / 9) * std::cos(y / 7) + (u(rng) < 0.05f ? -2 : 0);
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y + u(rng), z, 500, 1, tool);
    }
}

void three_cutters() {
    FREZA_TAB.cutter[1] = FREZA_REC{"", 6, 3, 0, 0, 100, 0, true};
    FREZA_TAB.cutter[2] = FREZA_REC{"", 5, 0, 0, 0, 100, 0, true};
    FREZA_TAB.cutter[3] = FREZA_REC{"", 5, 1, 10, 4, 100, 0, true};
}

void restore(const std::vector<int16_t> &map) {
    for (size_t n = 1; n < map.size(); ++n) HMAP_SET(static_cast<int32_t>(n), map[n]);
}

TEST_F(Envelope, SkippingChangesNothingAndThreadsDoNotMatter) {
    std::mt19937 rng(77);
    three_cutters();
    write_program(rng, 800);
    RASCH_ZAG(0, 150, 0, 100, -10, 0, 0.5f, 0.5f, 0.01f);  // 301 x 201 cells: 5 x 4 tiles
    std::vector<int16_t> blank = map_copy();
    const bool wide = ENVELOPE_WIDE;
    ENVELOPE_CULL = false;  // every cell under every footprint, four at a time
    ENVELOPE_WIDE = false;
    ENVELOPE_RASCH_OBR(1);
    ENVELOPE_CULL = true;
    std::vector<int16_t> every = map_copy();
    int64_t tested_all = ENVELOPE_STATS.cells_tested;
    for (bool kernel_wide : {false, wide})  // the baseline kernel and, where it runs, the 256-bit one
        for (int threads : {1, 2, 7}) {
            SCOPED_TRACE(std::to_string(threads) + (kernel_wide ? " wide" : " baseline"));
            ENVELOPE_WIDE = kernel_wide;
            restore(blank);
            ENVELOPE_RASCH_OBR(threads);
            EXPECT_EQ(ENVELOPE_STATS.threads, threads);
            EXPECT_EQ(ENVELOPE_STATS.segments, KDR_COUNT - 1);
            EXPECT_LT(ENVELOPE_STATS.cells_tested, tested_all / 2);  // the skipping did skip
            EXPECT_EQ(first_mismatch(every, 0), "");
        }
    ENVELOPE_WIDE = wide;
}

TEST_F(Envelope, AgreesWithDoublePrecisionCellByCell) {
    std::mt19937 rng(78);
    three_cutters();
    write_program(rng, 600);
    RASCH_ZAG(0, 150, 0, 100, -10, 0, 0.5f, 0.5f, 0.01f);
    std::vector<int16_t> want = map_copy();
    float p[6], feed;
    int kind, tool;
    KDR_GET(1, p[0], p[1], p[2], feed, kind, tool);
    for (int k = 2; k <= KDR_COUNT; ++k) {
        KDR_GET(k, p[3], p[4], p[5], feed, kind, tool);
        const FREZA_REC &f = FREZA_TAB.cutter[tool == 2 || tool == 3 ? tool : 1];
        CUT c{"", f.D, f.R, f.A, f.H};
        brute_envelope(want, c, p);
        std::copy(p + 3, p + 6, p);
    }
    std::vector<int16_t> blank = map_copy();
    ENVELOPE_RASCH_OBR(3);
    ASSERT_EQ(first_mismatch(want, 1), "");
    int64_t lowered = 0, same = 0;
    for (size_t n = 1; n < want.size(); ++n) {
        if (want[n] == blank[n]) continue;
        ++lowered;
        same += HMAP_GET(static_cast<int32_t>(n)) == want[n];
    }
    EXPECT_GT(lowered, 10000);
    EXPECT_GT(static_cast<double>(same), 0.995 * static_cast<double>(lowered));  // single precision rounds a few the other way
}

TEST_F(Envelope, ToolChangeBeforeTheSegment) {
    FREZA_TAB.cutter[1] = FREZA_REC{"", 2, 0, 0, 0, 100, 0, true};
    FREZA_TAB.cutter[2] = FREZA_REC{"", 8, 0, 0, 0, 100, 0, true};
    RASCH_ZAG(0, 40, 0, 20, -10, 0, 0.5f, 0.5f, 0.01f);
    KDR_COUNT = 0;
    const float frames[][4] = {{5, 10, -1, 1}, {15, 10, -1, 1}, {25, 10, -1, 2}, {35, 10, -1, 2}};
    for (const auto &f : frames) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, f[0], f[1], f[2], 100, 1, static_cast<int>(f[3]));
    }
    ENVELOPE_RASCH_OBR(2);
    EXPECT_EQ(HMAP_CELL_GET(21, 24), 1000);  // x 10, y 11.5: beyond the 1 mm radius of cutter 1
    EXPECT_EQ(HMAP_CELL_GET(41, 24), 900);   // x 20: the segment ending at frame 3 cuts with cutter 2
    EXPECT_EQ(HMAP_CELL_GET(61, 28), 900);   // x 30, y 13.5
    EXPECT_EQ(HMAP_CELL_GET(61, 29), 1000);  // y 14: on the rim of the 8 mm cutter, not under it
}

TEST_F(Envelope, CuttersOutsideTheFormulasAreStampedAsRaschObrDoes) {
    std::mt19937 rng(3);
    FREZA_TAB.cutter[1] = FREZA_REC{"", 4, 3, 0, 0, 100, 0, true};   // corner radius above D / 2
    FREZA_TAB.cutter[2] = FREZA_REC{"", 4, 1, -5, 2, 100, 0, true};  // negative angle
    FREZA_TAB.cutter[3] = FREZA_REC{"", 4, 1, 95, 2, 100, 0, true};  // angle beyond 90 degrees
    write_program(rng, 200);
    RASCH_ZAG(0, 150, 0, 100, -10, 0, 0.5f, 0.5f, 0.01f);
    std::vector<int16_t> blank = map_copy();
    RASCH_OBR();
    std::vector<int16_t> stamped = map_copy();
    restore(blank);
    ENVELOPE_RASCH_OBR(3);
    EXPECT_EQ(ENVELOPE_STATS.stamped, KDR_COUNT - 1);
    EXPECT_EQ(first_mismatch(stamped, 0), "");
}

std::vector<std::pair<int32_t, int16_t>> g_lowerings;

TEST_F(Envelope, ReplacedHookSeesEveryLoweringOnce) {
    std::mt19937 rng(11);
    write_program(rng, 150);
    RASCH_ZAG(0, 150, 0, 100, -10, 0, 0.5f, 0.5f, 0.01f);
    std::vector<int16_t> blank = map_copy();
    ENVELOPE_RASCH_OBR(4);
    std::vector<int16_t> plain = map_copy();
    restore(blank);
    g_lowerings.clear();
    HMAP_MIN = [](int32_t n, int16_t h) {
        g_lowerings.emplace_back(n, h);
        HMAP_PLAIN_MIN(n, h);
    };
    ENVELOPE_RASCH_OBR(4);
    HMAP_MIN = HMAP_PLAIN_MIN;
    EXPECT_EQ(ENVELOPE_STATS.threads, 1);
    EXPECT_EQ(first_mismatch(plain, 0), "");
    size_t changed = 0;
    for (size_t n = 1; n < blank.size(); ++n) changed += plain[n] != blank[n];
    EXPECT_EQ(g_lowerings.size(), changed);
    for (const auto &[n, h] : g_lowerings) EXPECT_EQ(h, plain[static_cast<size_t>(n)]) << n;
}

TEST_F(Envelope, NoFramesNoBlank) {
    ENVELOPE_RASCH_OBR(2);  // no grid, no frames: nothing to do
    EXPECT_EQ(ENVELOPE_STATS.segments, 0);
    KDR_COUNT = 1;
    KDR_PUT(1, 1, 1, 1, 100, 1, 1);
    RASCH_ZAG(0, 10, 0, 10, -10, 0, 0.5f, 0.5f, 0.01f);
    std::vector<int16_t> before = map_copy();
    ENVELOPE_RASCH_OBR(2);
    EXPECT_EQ(first_mismatch(before, 0), "");
}

}  // namespace
