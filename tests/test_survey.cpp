// The totals and the blank's plan fit from one walk over the frames, kept until the frames
// change, against a walk of their own for each.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/kdr.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/zagbox.h"
#include "tests/tmpdir.h"

namespace {

struct FRAME {
    float x, y, z, feed;
    int kind, tool;
};

// The totals walked by themselves: every frame's distance from the one before, over its feed.
void own_totals(float &length, float &time) {
    length = time = 0;
    if (KDR_COUNT < 1) return;
    float xp, yp, zp, f;
    int kind, tool;
    KDR_GET(1, xp, yp, zp, f, kind, tool);
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        float x, y, z;
        KDR_GET(n, x, y, z, f, kind, tool);
        float d2 = (x - xp) * (x - xp) + (y - yp) * (y - yp) + (z - zp) * (z - zp);
        float d = d2 > 0 ? std::sqrt(d2) : 0.0f;
        if (f > 0) time += d / f;
        length += d;
        xp = x, yp = y, zp = z;
    }
}

// The plan fit walked by itself: the extents grown by the first cutter's diameter.
ZAG_BOX_T own_fit(ZAG_BOX_T box) {
    if (KDR_COUNT >= 1) {
        float x, y, z, f;
        int kind, tool;
        KDR_GET(1, x, y, z, f, kind, tool);
        float xlo = x, xhi = x, ylo = y, yhi = y;
        for (int32_t n = 2; n <= KDR_COUNT; ++n) {
            KDR_GET(n, x, y, z, f, kind, tool);
            if (x < xlo) xlo = x;
            else if (x > xhi) xhi = x;
            if (y < ylo) ylo = y;
            else if (y > yhi) yhi = y;
        }
        const float d = FREZA_TAB.cutter[1].D;
        box.xmin = xlo - d, box.xmax = xhi + d, box.ymin = ylo - d, box.ymax = yhi + d;
    }
    if (box.zmin == box.zmax) box.zmin = -20.0f, box.zmax = 0.0f;
    return box;
}

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

struct SURVEY_CASE {
    const char *name;
    std::vector<FRAME> frames;
};

std::vector<FRAME> arcs_and_tools() {
    std::vector<FRAME> f{{0, 0, 5, 0, 0, 1}};
    for (int k = 0; k <= 64; ++k) {
        double a = k * 0.1;
        f.push_back({float(40 + 25 * std::cos(a)), float(-10 + 25 * std::sin(a)), -1.5f, 800, k % 2 ? 2 : 3,
                     k < 32 ? 1 : 7});
    }
    f.push_back({-3, 220, 5, 0, 0, 7});
    return f;
}

const float NaN = std::numeric_limits<float>::quiet_NaN(), INF = std::numeric_limits<float>::infinity();

const SURVEY_CASE SURVEY_CASES[] = {
    {"no frames", {}},
    {"one frame", {{12.5f, -7, 3, 500, 1, 1}}},
    {"rapid moves only, no feed", {{0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 1}, {10, 5, 2, 0, 0, 1}}},
    {"arcs and two cutters", arcs_and_tools()},
    {"the first frame not a number", {{NaN, NaN, 0, 300, 1, 1}, {4, 5, 0, 300, 1, 1}, {-4, 9, 1, 300, 1, 1}}},
    {"a frame not a number midway", {{1, 1, 0, 300, 1, 1}, {NaN, 2, NaN, 300, 1, 1}, {-6, 8, 0, 300, 1, 1}}},
    {"huge and infinite coordinates", {{1e38f, -1e38f, 0, 900, 1, 1}, {-1e38f, 1e38f, 0, 900, 1, 1}, {INF, 0, 0, 900, 1, 1}}},
    {"a backward feed", {{0, 0, 0, 100, 1, 1}, {3, 4, 0, -100, 1, 1}, {6, 8, 0, 200, 1, 1}}},
};

struct Survey : ::testing::Test {
    TEST_TMPDIR dir{"survey"};
    void SetUp() override {
        FREZA_INIT();
        FREZA_TAB.cutter[1].D = 6;
        KDR_INIT();
    }
    void TearDown() override { KDR_DONE(); }
    static void load(const std::vector<FRAME> &frames) {
        KDR_CLEAR();
        for (const FRAME &f : frames) KDR_APPEND(f.x, f.y, f.z, f.feed, f.kind, f.tool);
    }
    // The survey's totals and fit against their own walks, bit for bit.
    static void check(const char *name) {
        float len, time, own_len, own_time;
        const ZAG_BOX_T start{-10, -10, -50, 300, 200, 0};
        ZAG_BOX = start;
        const ZAG_BOX_T want = own_fit(start);
        GABARIT_TRAEKT();  // the walk the totals come with
        KDR_TOTALS(len, time);
        own_totals(own_len, own_time);
        EXPECT_TRUE(same_bits(len, own_len)) << name << ": length " << len << " against " << own_len;
        EXPECT_TRUE(same_bits(time, own_time)) << name << ": time " << time << " against " << own_time;
        const float got[] = {ZAG_BOX.xmin, ZAG_BOX.ymin, ZAG_BOX.zmin, ZAG_BOX.xmax, ZAG_BOX.ymax, ZAG_BOX.zmax};
        const float own[] = {want.xmin, want.ymin, want.zmin, want.xmax, want.ymax, want.zmax};
        for (int k = 0; k < 6; ++k) EXPECT_TRUE(same_bits(got[k], own[k])) << name << ": bound " << k;
    }
};

TEST_F(Survey, TotalsAndFitMatchWalksOfTheirOwn) {
    for (const SURVEY_CASE &c : SURVEY_CASES) {
        load(c.frames);
        check(c.name);
    }
}

// A kept survey must not outlive any change of the frames, the count kept or not.
TEST_F(Survey, AKeptSurveyFollowsTheFrames) {
    load(arcs_and_tools());
    check("loaded");
    float x, y, z, f;
    int kind, tool;
    KDR_GET(20, x, y, z, f, kind, tool);
    KDR_PUT(20, x + 500, y - 300, z, f, kind, tool);  // one frame moved, the count the same
    check("a frame moved");
    KDR_TRUNCATE(KDR_COUNT - 1);
    check("the last frame gone");
    KDR_APPEND(-900, 900, 0, 100, 1, 1);
    check("a frame added");
    const int32_t count = KDR_COUNT;
    KDR_CLEAR();  // the same number of other frames
    for (int32_t n = 1; n <= count; ++n) KDR_APPEND(float(n), float(-n), 0, 250, 1, 1);
    check("the same count of other frames");
    float len, time;
    KDR_TOTALS(len, time);
    EXPECT_GT(len, 0.0f);
}

}  // namespace
