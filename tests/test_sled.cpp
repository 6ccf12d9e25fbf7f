// Trace and control level: cross-section diameters, footprints above, across and
// below the level, the one-pixel footprint of a touching ball nose, plunges, the
// whole-toolpath trace with its key stop, and the level and type commands.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input.h"
#include "platform/raster.h"
#include "base/kdr.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/sled.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/view.h"

namespace {

struct SechCase {
    const char *name;
    float h, D, R, A, want;
};

// Expected diameters worked out by hand from the cutter's shape.
const SechCase SECH_CASES[] = {
    {"below the tip", -0.5f, 20, 10, 0, 0},
    {"ball at its tip", 0, 20, 10, 0, 0},
    {"ball a quarter up", 5, 20, 10, 0, 2 * std::sqrt(100.0f - 25.0f)},
    {"ball at its equator", 10, 20, 10, 0, 20},
    {"ball above its sphere", 30, 20, 10, 0, 20},
    {"flat at its tip", 0, 10, 0, 0, 10},
    {"flat higher up", 7, 10, 0, 0, 10},
    {"bull nose in the corner", 1, 20, 2, 0, 16 + 2 * std::sqrt(3.0f)},
    {"vee of 45 degrees", 3, 0, 0, 45, 6},
    {"flat with a 45 degree side", 2, 10, 0, 45, 14},
};

TEST(SledSection, DiametersFollowTheCutterShape) {
    for (const SechCase &c : SECH_CASES)
        EXPECT_NEAR(FREZA_SECH(c.h, c.D, c.R, c.A), c.want, 1e-3) << c.name;
}

TEST(SledSection, ASideOfNinetyDegreesStaysFinite) {
    EXPECT_TRUE(std::isfinite(FREZA_SECH(5, 10, 0, 90)));
    EXPECT_TRUE(std::isfinite(FREZA_SECH(5, 10, 2, 120)));
}

// Plan view, one model unit per pixel, the origin at the window centre.
struct SledScreen : UI_FIXTURE {
    void SetUp() override {
        UI_FIXTURE::SetUp();
        VIEW_INNER();
        DEV_BKCOLOR(0);
        DEV_CLEAR();
        SLED_INIT();
        FREZA_INIT();
    }
    // Screen colour under a model point.
    int at(float x, float y, float z = 0) {
        int16_t sx, sy;
        WID_EKR(x, y, z, sx, sy);
        return RAST_GET(sx + VIEW_STATE.x0 + 1, sy + VIEW_STATE.y0 + 1);
    }
    int painted_count() {
        int n = 0;
        for (uint8_t p : RAST.pix) n += p != 0;
        return n;
    }
};

TEST_F(SledScreen, SegmentAboveTheLevelLeavesNothing) {
    SLED(2, 0, 10, 0, 0, 0, -50, 0, 5, 50, 0, 1);
    EXPECT_EQ(SLED_POLY.n, 0);
    EXPECT_EQ(painted_count(), 0);
}

TEST_F(SledScreen, SegmentCrossingTheLevelIsClippedWhereItCrossesIt) {
    // Flat D 10 from z 10 down to -10 along X: the level 0 is crossed at x = 50,
    // so the footprint runs from 45 (the clipped start's circle) to 105.
    SLED(2, 0, 10, 0, 0, 0, 0, 0, 10, 100, 0, -10);
    EXPECT_EQ(at(40, 0), 0);
    EXPECT_EQ(at(47, 0), 8);
    EXPECT_EQ(at(60, 3), 8);
    EXPECT_EQ(at(60, 7), 0);
    EXPECT_EQ(at(103, 0), 8);
    EXPECT_EQ(at(108, 0), 0);
}

TEST_F(SledScreen, SegmentRisingAcrossTheLevelIsClippedAtItsEnd) {
    SLED(2, 0, 10, 0, 0, 0, 0, 0, -10, 100, 0, 10);
    EXPECT_EQ(at(-3, 0), 8);
    EXPECT_EQ(at(53, 0), 8);
    EXPECT_EQ(at(60, 0), 0);
}

TEST_F(SledScreen, SegmentBelowTheLevelTakesTheSectionAtTheLevel) {
    // Ball D 20 five below the level: the section there has radius sqrt(100 - 25) = 8.66.
    SLED(2, 0, 20, 10, 0, 0, -50, 0, -5, 50, 0, -5);
    EXPECT_EQ(at(0, 8), 8);
    EXPECT_EQ(at(0, -8), 8);
    EXPECT_EQ(at(0, 10), 0);
    EXPECT_EQ(at(0, -10), 0);
    EXPECT_EQ(at(57, 0), 8);
    EXPECT_EQ(at(61, 0), 0);
    EXPECT_EQ(SLED_POLY.n0, 9);  // 8.66 / 2 rounds to 4, raised to the least of 9
}

TEST_F(SledScreen, LargeArcsTakeNineteenPoints) {
    SLED(2, 0, 100, 0, 0, 0, -50, 0, -1, 50, 0, -1);
    EXPECT_EQ(SLED_POLY.n0, 19);
    EXPECT_EQ(SLED_POLY.n, 38);
}

TEST_F(SledScreen, BallNoseTouchingTheLevelGivesOnePixelAtThatEnd) {
    // Tip exactly at the level at the start, 20 below at the end.
    SLED(2, 0, 20, 10, 0, 0, 0, 0, 0, 100, 0, -20);
    int16_t cx, cy;
    WID_EKR(0, 0, 0, cx, cy);
    ASSERT_EQ(SLED_POLY.n0, 9);
    for (int k = 0; k < SLED_POLY.n0; ++k) {
        EXPECT_LE(std::abs(SLED_POLY.x[k] - cx), 1) << k;
        EXPECT_LE(std::abs(SLED_POLY.y[k] - cy), 1) << k;
    }
}

TEST_F(SledScreen, PlungeTouchingTheLevelPaintsOnlyAroundItsPoint) {
    SLED(2, 0, 20, 10, 0, 0, 0, 0, 10, 0, 0, 0);
    int16_t cx, cy;
    WID_EKR(0, 0, 0, cx, cy);
    int ax = cx + VIEW_STATE.x0 + 1, ay = cy + VIEW_STATE.y0 + 1;
    EXPECT_EQ(RAST_GET(ax, ay), 8);
    for (int y = 0; y < RAST.height; ++y)
        for (int x = 0; x < RAST.width; ++x)
            if (RAST_GET(x, y) != 0) {
                EXPECT_LE(std::abs(x - ax), 1);
                EXPECT_LE(std::abs(y - ay), 1);
            }
}

TEST_F(SledScreen, PlungeGetsTheFullCircleOfItsDeeperEnd) {
    // Ball D 20 plunging from 10 above to 5 below: the circle of radius 8.66 at the bottom.
    SLED(2, 0, 20, 10, 0, 0, 30, 20, 10, 30, 20, -5);
    const float dirs[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}};
    for (const auto &d : dirs) {
        EXPECT_EQ(at(30 + 7 * d[0], 20 + 7 * d[1]), 8) << d[0] << " " << d[1];
        EXPECT_EQ(at(30 + 11 * d[0], 20 + 11 * d[1]), 0) << d[0] << " " << d[1];
    }
}

TEST_F(SledScreen, TypeOnePaintsTheBackgroundAtTheLevel) {
    // The grey plane first, then a footprint of colour 0 drawn at Zc, not at the tip.
    ZAG_BOX = ZAG_BOX_T{-100, -100, -50, 100, 100, 0};
    VIEW_INNER();
    SLED_PLANE(0);
    EXPECT_EQ(at(0, 50), 8);
    SLED(1, 0, 10, 0, 0, 0, -50, 0, -30, 50, 0, -30);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(0, 50), 8);
    EXPECT_EQ(RAST.colour, 15);
}

TEST_F(SledScreen, TypeTwoDrawsAtTheTipHeightInAnotherView) {
    // Front view (X right, Z up): a footprint at the tip's height shows as a line at that height.
    WID_STD(3);
    SLED(2, 0, 10, 0, 0, 0, -50, 0, -30, 50, 0, -30);
    EXPECT_EQ(at(0, 0, -30), 8);
    EXPECT_EQ(at(0, 0, 0), 0);
    // Type 1 paints its colour 0 at the level, so the line at the tip's height stays.
    SLED(1, 0, 10, 0, 0, 0, -50, 0, -30, 50, 0, -30);
    EXPECT_EQ(at(0, 0, -30), 8);
}

struct SledPath : SledScreen {
    TEST_TMPDIR dir{"sled"};
    void SetUp() override {
        SledScreen::SetUp();
        KDR_INIT();
    }
    void TearDown() override {
        KDR_DONE();
        SledScreen::TearDown();
    }
    void frame(float x, float y, float z, int tool) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, 100, 1, tool);
    }
};

TEST_F(SledPath, EverySegmentIsTracedWithItsOwnCutter) {
    FREZA_TAB.cutter[3].D = 4;  // flat D 4
    frame(-100, 0, 10, 0);
    frame(-100, 0, -5, 0);  // tool 0 cuts as cutter 1, the ball D 20
    frame(0, 0, -5, 0);
    frame(0, 0, -1, 3);  // the segment ending at a new tool already cuts with it
    frame(0, 50, -1, 3);
    RIS_SLED(2, 0);
    EXPECT_EQ(at(-50, 8), 8);   // ball section radius 8.66
    EXPECT_EQ(at(-50, 10), 0);
    EXPECT_EQ(at(1.5f, 30), 8);  // flat D 4: radius 2
    EXPECT_EQ(at(4, 30), 0);
    EXPECT_EQ(RAST.colour, 15);
}

TEST_F(SledPath, AWaitingKeyStopsTheTraceAfterTheSegmentInHand) {
    frame(-100, 0, -5, 1);
    frame(0, 0, -5, 1);
    frame(0, 100, -5, 1);
    INPUT_PUSH_KEY('x', 0);
    RIS_SLED(2, 0);
    EXPECT_EQ(at(-50, 0), 8);
    EXPECT_EQ(at(0, 50), 0);
    EXPECT_TRUE(INPUT_HAS_KEY());  // left for the menu
    INPUT_RESET();
}

TEST_F(SledPath, NoFramesNoTrace) {
    RIS_SLED(2, 0);
    EXPECT_EQ(painted_count(), 0);
}

// The level and type commands with a picture that only counts its redraws.
int redraws = 0;
void count_redraw() { ++redraws; }

struct SledCommands : UI_FIXTURE {
    void (*saved_ris)() = WID_RIS;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        SLED_INIT();
        WID_RIS = count_redraw;
        redraws = 0;
    }
    void TearDown() override {
        WID_RIS = saved_ris;
        UI_FIXTURE::TearDown();
    }
};

TEST_F(SledCommands, LevelCommandSetsTheLevelAndThenThePreviousLevel) {
    SLED_STATE = SLED_STATE_T{0, 0, 0};
    keys("-5{Enter}");
    SLED_LEVEL_COMMAND();
    EXPECT_EQ(SLED_STATE.type, 1);  // a trace switched off comes back
    EXPECT_FLOAT_EQ(SLED_STATE.zc, -5);
    EXPECT_FLOAT_EQ(SLED_STATE.zp, -5);
    EXPECT_EQ(redraws, 1);
}

TEST_F(SledCommands, CancelledLevelSwitchesTheTraceOffAndKeepsTheLevel) {
    SLED_STATE = SLED_STATE_T{2, -3, -3};
    keys("7{Esc}");
    SLED_LEVEL_COMMAND();
    EXPECT_EQ(SLED_STATE.type, 0);
    EXPECT_FLOAT_EQ(SLED_STATE.zc, -3);
    EXPECT_EQ(redraws, 1);
}

TEST_F(SledCommands, TypeCyclesOneTwoZeroAndRedrawsEachTime) {
    const int16_t want[] = {2, 0, 1, 2};
    for (int16_t w : want) {
        SLED_NEXT_TYPE();
        EXPECT_EQ(SLED_STATE.type, w);
    }
    EXPECT_EQ(redraws, 4);
}

TEST_F(SledCommands, MenuEntryPutsBothLevelsOnTheBlankTop) {
    ZAG_BOX.zmax = 12.5f;
    SLED_STATE = SLED_STATE_T{0, -4, -7};
    SLED_MENU_ENTRY();
    EXPECT_EQ(SLED_STATE.type, 1);
    EXPECT_FLOAT_EQ(SLED_STATE.zc, 12.5f);
    EXPECT_FLOAT_EQ(SLED_STATE.zp, 12.5f);
    ZAG_INIT();
}

}  // namespace
