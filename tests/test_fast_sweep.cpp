// The sweep's fast stamping (stamps of a segment lowered together, row by row, with
// or without 256-bit registers) against a plain cell-by-cell stamping written here
// from the rules: every cutter kind, arbitrary profile tables, grid edges, rows that
// cross heap blocks, saturation, tips below height 0, and a replaced HMAP_MIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/hmap.h"
#include "sim/sweep.h"
#include "tests/sweep_plain.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

using namespace sweep_plain;

// ---- fixture ----------------------------------------------------------------------

// The kernels this processor can run: without 256-bit registers always, with them
// where it has them.
std::vector<bool> kernels() {
    std::vector<bool> k{false};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) k.push_back(true);
#endif
    return k;
}

std::vector<std::pair<int32_t, int16_t>> g_calls;
void recording_min(int32_t n, int16_t h) {
    g_calls.emplace_back(n, h);
    HMAP_PLAIN_MIN(n, h);
}

class FastSweep : public ::testing::Test {
protected:
    void SetUp() override {
        saved_device_ = DEVICE_TABLE;
        saved_view_ = VIEW_STATE;
        saved_wide_ = FREZA_WIDE;
        DEV_INSTALL_STUBS();
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
        HMAP_INIT();
        HMAP_ALLOC(8);  // 162000 cells in blocks of 16200: rows of most grids cross blocks
        FREZA_PROF_INIT();
        g_calls.clear();
    }
    void TearDown() override {
        FREZA_WIDE = saved_wide_;
        HMAP_INIT();
        DEVICE_TABLE = saved_device_;
        VIEW_STATE = saved_view_;
    }
    DEVICE_OPS saved_device_;
    VIEW_STATE_T saved_view_;
    bool saved_wide_ = false;
};

struct Segment {
    float x0, y0, z0, x1, y1, z1;
};

// Sweeps the segments on a fresh blank with each kernel and compares the map with
// the plain stamping; the cells counted must not depend on the kernel either.
void expect_plain(const float box[4], float step, const std::vector<Segment> &segs, const std::string &what,
                  float z1 = -10, float z2 = 10, float sz = 0.01f) {
    int64_t counted[2] = {-1, -1};
    for (bool wide : kernels()) {
        SCOPED_TRACE(what + (wide ? " (256-bit)" : " (narrow)"));
        FREZA_WIDE = wide;
        RASCH_ZAG(box[0], box[1], box[2], box[3], z1, z2, step, step, sz);
        PlainMap ref = map_now();
        int64_t before = FREZA_CELLS_STAMPED;
        for (const Segment &s : segs) {
            FREZA_HOD(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
            plain_hod(ref, s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
        }
        counted[wide] = FREZA_CELLS_STAMPED - before;
        ASSERT_EQ(first_difference(ref), "");
    }
    if (counted[1] >= 0) {
        EXPECT_EQ(counted[0], counted[1]) << what;
    }
}

// ---- cutter kinds and paths ---------------------------------------------------------

struct Cutter {
    const char *kind;
    float D, R, A, H;
};
const Cutter CUTTERS[] = {{"flat", 6, 0, 0, 0},   {"ball", 6, 3, 0, 0},      {"bull", 8, 1.5f, 0, 0},
                          {"cone", 2, 0, 30, 4},  {"small flat", 0.9f, 0, 0, 0} /* a row under 16 cells */,
                          {"cone+corner", 4, 1, 20, 5}};

// Segments that lead the sweep down each of its paths.
std::vector<Segment> path_segments() {
    return {
        {5, 10, 2, 5.5f, 10, 2.3f},    // short raster step along X: stamps laid together
        {20, 8, 1, 20, 8.5f, 1.2f},    // along Y: the rectangle cuts rows short
        {8, 20, 3, 14, 26, 1},         // diagonal ramp
        {30, 30, 5, 30, 30, -2},       // plunge: two stamps at one centre
        {2, 5, 0, 38, 6, 0.5f},        // long: several groups, centres far apart
        {-1, 15, 1, 1.5f, 15.2f, 1},   // over the low edge of the grid
        {39, 29, 1, 41, 31, 1.5f},     // over the high corner
        {10, 25, -12, 10.5f, 25, -11}, // tip below height 0
        {25, 15, 2, 26, 16, 400},      // climbing out of the 16-bit range
        {15, 28, -400, 15.5f, 28, -399},  // far below: sums saturate at -32768
    };
}

TEST_F(FastSweep, EveryCutterOnEveryPathEqualsPlainStamping) {
    // At steps 0.2 and 0.1 the cells fill several blocks of 16200, so rows cross blocks;
    // at 0.1 most cutters reach far enough to be laid together, at 1 none does.
    const float box[4] = {0, 40, 0, 30};
    for (float step : {1.0f, 0.2f, 0.1f})
        for (const Cutter &c : CUTTERS) {
            RASCH_ZAG(box[0], box[1], box[2], box[3], -10, 10, step, step, 0.01f);
            ASSERT_EQ(HMAP_GRID.sx, step);
            FREZA_UST(c.D, c.R, c.A, c.H);
            expect_plain(box, step, path_segments(), std::string(c.kind) + " step " + std::to_string(step));
        }
}

TEST_F(FastSweep, RowsLongerThanABlock) {
    // A few rows of about 9000 cells: most of them run on into the next block.
    HMAP_ALLOC(2);
    const float box[4] = {0, 0.3f, 0, 899.9f};
    RASCH_ZAG(box[0], box[1], box[2], box[3], -10, 10, 0.1f, 0.1f, 0.01f);
    ASSERT_EQ(HMAP_GRID.sx, 0.1f);
    ASSERT_GT(HMAP_GRID.NY, 8000);
    float y = static_cast<float>(HMAP_BLOCK_CELLS % HMAP_GRID.NY) * 0.1f;  // where row 2 crosses
    std::vector<Segment> segs = {{0.1f, y, 1, 0.3f, y + 0.1f, 1},
                                 {0.2f, y - 4, 2, 0.2f, y + 4, 2},
                                 {0.0f, 10, 0, 0.3f, 200, 1},
                                 {0.1f, 2 * y - 1, 3, 0.1f, 2 * y + 1, 2}};
    for (float d : {0.6f, 6.0f}) {  // 3 and 30 cells from the axis
        FREZA_UST(d, d / 2, 0, 0);
        expect_plain(box, 0.1f, segs, "long rows, D " + std::to_string(d));
    }
}

TEST_F(FastSweep, FinishingRasterEqualsPlainStamping) {
    // Short joined segments over a wavy floor, as a finishing pass cuts: behind a moving
    // cutter a row is lowered by two stamps, ahead of it by all, so the stamps lowering
    // one row change from row to row, and rows of 200 cells cross blocks of 16200 now
    // and then. Passes along X and along Y, there and back.
    const float box[4] = {0, 30, 0, 20};
    RASCH_ZAG(box[0], box[1], box[2], box[3], -10, 10, 0.1f, 0.1f, 0.01f);
    ASSERT_NE(HMAP_GRID.NY % 16, 0);  // a row's last group of 16 would run into the next row
    auto floor = [](float x, float y) { return -3 + std::sin(x / 3) * std::cos(y / 4); };
    std::vector<Segment> segs;
    for (int pass = 0; pass < 6; ++pass) {
        bool along_x = pass < 4, back = pass % 2;
        for (int k = 0; k < 24; ++k) {
            float a = 4 + 0.5f * static_cast<float>(back ? 24 - k : k), b = a + (back ? -0.5f : 0.5f);
            float c = 5 + 2.5f * static_cast<float>(pass);
            if (along_x) segs.push_back({a, c, floor(a, c), b, c, floor(b, c)});
            else segs.push_back({c, a, floor(c, a), c, b, floor(c, b)});
        }
    }
    for (const Cutter &c : CUTTERS) {
        FREZA_UST(c.D, c.R, c.A, c.H);
        expect_plain(box, 0.1f, segs, std::string("raster, ") + c.kind);
    }
}

TEST_F(FastSweep, EndsOneRowApartEqualPlainStamping) {
    // Along X each rectangle ends two rows past the centre before, one row after the
    // other; those ends are laid further where a stamp nearer and no higher vouches for
    // the rows added. Moves that drift a cell or two across (the centres then stand on
    // two columns, and some rectangles are cut short, some not), moves down and up, long
    // ones of several groups and the grid's edges must leave the plain stamping's map.
    const float box[4] = {0, 40, 0, 30};
    std::vector<Segment> segs;
    for (int k = 0; k < 6; ++k) {
        float y = 4 + 4.5f * static_cast<float>(k), drift = 0.05f * static_cast<float>(k % 3);
        float z = -2 + 0.3f * static_cast<float>(k), rise = k % 2 ? 0.4f : -0.4f;
        segs.push_back({6, y, z, 6.5f, y + drift, z + rise});              // one group, along +X
        segs.push_back({20, y, z, 19.5f, y - drift, z + rise});            // along -X
        segs.push_back({8, y + 1, z, 15.2f, y + 1 + 2 * drift, z - rise}); // several groups
        segs.push_back({-0.3f, y + 2, z, 0.4f, y + 2, z + rise});          // at the low edge
        segs.push_back({39.6f, y + 3, z, 40.2f, y + 3 + drift, z - rise}); // at the high edge
    }
    for (const Cutter &c : CUTTERS) {
        FREZA_UST(c.D, c.R, c.A, c.H);
        expect_plain(box, 0.1f, segs, std::string("ends one row apart, ") + c.kind);
    }
}

TEST_F(FastSweep, BlankTopNearTheLargestHeight) {
    // Z -1 .. 31 at 0.001: the blank top is near 32000, so a lowering by the padding of the
    // profile rows (or by a tip below height 0 laid with the others) would show.
    const float box[4] = {0, 40, 0, 30};
    RASCH_ZAG(box[0], box[1], box[2], box[3], -1, 31, 0.2f, 0.2f, 0.001f);
    ASSERT_GT(HMAP_GRID.h0, 31900);
    FREZA_UST(12, 6, 0, 0);  // 30 cells from the axis: the stamps are laid together
    std::vector<Segment> segs = {{5, 10, -1.8f, 5.5f, 10, -1.5f}, {20, 8, -0.5f, 20.5f, 8, 0.5f},
                                 {10, 20, 30, 11, 20, 30.5f},     {30, 25, -3, 30.5f, 25.2f, -2.5f},
                                 {15, 15, 1, 25, 15, 1.2f}};
    expect_plain(box, 0.2f, segs, "tall blank", -1, 31, 0.001f);
}

// ---- arbitrary profile tables -------------------------------------------------------

// A table no cutter gives: holes (NO_CUT, entries at or above NZ or near 32767, so
// rows of several runs) in the share given, the rest heights, negative ones too; all
// symmetric as the table's indexing makes them.
void random_profile(std::mt19937 &rng, int reach, float holes) {
    std::uniform_int_distribution<int> kind(0, 2), height(-300, 900);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    FREZA_PROF_INIT();
    for (int di = 0; di <= reach; ++di)
        for (int dj = 0; dj <= reach; ++dj) {
            int k = u(rng) < holes ? kind(rng) : 3;
            FREZA_PROF[di][dj] = k == 0 ? NO_CUT : k == 1 ? static_cast<int16_t>(HMAP_GRID.NZ + 3)
                               : k == 2 ? static_cast<int16_t>(32700) : static_cast<int16_t>(height(rng));
        }
    FREZA_NX = FREZA_NY = static_cast<int16_t>(reach);
    FREZA_PROF_CHANGED();
}

TEST_F(FastSweep, ArbitraryProfilesEqualPlainStamping) {
    std::mt19937 rng(5150);
    const float box[4] = {0, 60, 0, 45};
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int trial = 0; trial < 16; ++trial) {
        // Every other trial on a blank whose top is near 32000 and a table mostly of
        // holes: a hole that lowered a cell it should not would show there.
        bool tall = trial % 2;
        float z1 = tall ? -1.0f : -10.0f, z2 = tall ? 31.0f : 10.0f, sz = tall ? 0.001f : 0.01f;
        RASCH_ZAG(box[0], box[1], box[2], box[3], z1, z2, 1, 1, sz);
        int reach = 2 + trial * 3;
        random_profile(rng, reach, tall ? 0.9f : 0.3f);
        std::vector<Segment> segs;
        for (int s = 0; s < 12; ++s) {
            float x = -5 + 70 * u(rng), y = -5 + 55 * u(rng);
            float z = tall ? -2 + 3 * u(rng) : -12 + 22 * u(rng);  // tall: tips from below height 0
            float len = 0.5f + 12 * u(rng);
            switch (s % 4) {
            case 0: segs.push_back({x, y, z, x + len, y, z + u(rng)}); break;
            case 1: segs.push_back({x, y, z, x, y - len, z - u(rng)}); break;
            case 2: segs.push_back({x, y, z, x + len * (u(rng) - 0.5f), y + len * (u(rng) - 0.5f), z}); break;
            default: segs.push_back({x, y, z, x, y, z + 5 * u(rng)});
            }
        }
        expect_plain(box, 1, segs, "profile reach " + std::to_string(reach) + (tall ? " tall" : ""), z1, z2, sz);
    }
}

TEST_F(FastSweep, ProfileRowsWithoutCuttingEntries) {
    // Rows of the table with no cutting entry between rows that cut: on one row of the
    // map a stamp then drops out just as its neighbour comes back, so the stamps lowering
    // consecutive rows differ while their number stays the same.
    const float box[4] = {0, 60, 0, 110};  // rows wide enough to hold a stamp's whole row
    const std::vector<std::vector<int>> empty_rows = {{1}, {2, 5, 6, 11}, {0, 3, 4, 9, 10, 17, 18, 19}};
    std::vector<Segment> segs = {{10, 50, 1, 17, 50, 3},   {12, 38, 2, 5, 38, -1},  {40, 40, -2, 40, 47, 1},
                                 {20, 60, 0, 27, 63, 2.5f}, {50, 70, 3, 44, 67, 0}, {30, 52, 1, 30, 52, 4}};
    for (const std::vector<int> &rows : empty_rows) {
        RASCH_ZAG(box[0], box[1], box[2], box[3], -10, 10, 1, 1, 0.01f);
        FREZA_PROF_INIT();
        const int reach = 30;  // far enough along j for the stamps to be laid together
        for (int di = 0; di <= reach; ++di)
            for (int dj = 0; dj <= reach; ++dj) {
                bool empty = std::find(rows.begin(), rows.end(), di) != rows.end();
                FREZA_PROF[di][dj] = empty ? NO_CUT : static_cast<int16_t>(7 * di + 3 * dj);
            }
        FREZA_NX = FREZA_NY = reach;
        FREZA_PROF_CHANGED();
        expect_plain(box, 1, segs, "empty rows from " + std::to_string(rows[0]) + ", " + std::to_string(rows.size()));
    }
}

TEST_F(FastSweep, WidestProfileNearTheEdges) {
    const float box[4] = {0, 25, 0, 22};
    RASCH_ZAG(box[0], box[1], box[2], box[3], -10, 10, 0.1f, 0.1f, 0.01f);
    FREZA_UST(30, 4, 0, 0);  // cut off at 100 cells from the axis
    std::vector<Segment> segs = {{0.5f, 11, 2, 1.2f, 11, 2.5f}, {24, 0.3f, 1, 24.6f, 0.3f, 1}, {12, 21.5f, 0, 12, 20, 0.4f}};
    expect_plain(box, 0.1f, segs, "widest cutter");
}

// ---- a replaced HMAP_MIN ----------------------------------------------------------------

TEST_F(FastSweep, ReplacedHookGetsThePlainCallsInOrder) {
    RASCH_ZAG(0, 40, 0, 30, -10, 10, 1, 1, 0.01f);
    for (bool wide : kernels()) {
        FREZA_WIDE = wide;
        for (const Cutter &c : CUTTERS) {
            SCOPED_TRACE(std::string(c.kind) + (wide ? " (256-bit)" : " (narrow)"));
            FREZA_UST(c.D, c.R, c.A, c.H);
            for (const Segment &s : path_segments()) {
                PlainMap ref = map_now();
                HMAP_MIN = recording_min;
                g_calls.clear();
                FREZA_HOD(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
                HMAP_MIN = HMAP_PLAIN_MIN;
                plain_hod(ref, s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
                ASSERT_EQ(g_calls, ref.calls);
            }
        }
    }
}

}  // namespace
