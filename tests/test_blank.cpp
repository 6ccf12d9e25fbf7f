// Blank and clamps: the blank fitted to the toolpath, the blank dialog storing what
// is typed, the corner picks, clamp corners, the clamp limit, deletion and the
// nearest outline, and the drawing order and colours of RIS_ZAG.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/sled.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/menu.h"
#include "view/polybuf.h"
#include "view/view.h"

namespace {

// ---- GABARIT_TRAEKT

struct BlankFit : ::testing::Test {
    TEST_TMPDIR dir{"blank"};
    void SetUp() override {
        KDR_INIT();
        ZAG_INIT();
        FREZA_INIT();
    }
    void TearDown() override {
        KDR_DONE();
        ZAG_INIT();
    }
    void frame(float x, float y, float z) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, 100, 1, 1);
    }
};

TEST_F(BlankFit, OnePointGivesTwoDiametersAroundIt) {
    ZAG_BOX.zmin = ZAG_BOX.zmax = 5;
    frame(40, -7, 3);
    GABARIT_TRAEKT();
    // Cutter 1 has D 20 after the defaults.
    EXPECT_FLOAT_EQ(ZAG_BOX.xmin, 20);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmax, 60);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymin, -27);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymax, 13);
    // Equal Z limits become the default 20 deep slab under zero.
    EXPECT_FLOAT_EQ(ZAG_BOX.zmin, -20);
    EXPECT_FLOAT_EQ(ZAG_BOX.zmax, 0);
}

TEST_F(BlankFit, BoundingBoxOfAllFramesGrownByCutterOne) {
    FREZA_TAB.cutter[1].D = 6;
    frame(10, 10, 0);
    frame(-5, 30, -2);
    frame(25, -8, 1);
    frame(12, 12, 50);
    GABARIT_TRAEKT();
    EXPECT_FLOAT_EQ(ZAG_BOX.xmin, -11);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmax, 31);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymin, -14);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymax, 36);
    // Z limits that differ are the user's and stay.
    EXPECT_FLOAT_EQ(ZAG_BOX.zmin, -50);
    EXPECT_FLOAT_EQ(ZAG_BOX.zmax, 0);
}

TEST_F(BlankFit, NoFramesLeaveThePlanAlone) {
    GABARIT_TRAEKT();
    EXPECT_FLOAT_EQ(ZAG_BOX.xmin, -10);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmax, 300);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymin, -10);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymax, 200);
}

// ---- clamp table

struct CornerCase {
    const char *name;
    PRIZH_REC clamp;
    float x[4], y[4];
};

// Worked by hand: the direction (0.6, 0.8) with half-width 1 puts the corners
// at +-(-0.8, 0.6) from each end, left side first.
const CornerCase CORNER_CASES[] = {
    {"diagonal", {0, 0, 3, 4, 2, 5}, {-0.8f, 0.8f, 3.8f, 2.2f}, {0.6f, -0.6f, 3.4f, 4.6f}},
    {"along X", {0, 0, 10, 0, 4, 1}, {0, 0, 10, 10}, {2, -2, -2, 2}},
    {"along -Y", {5, 5, 5, -5, 2, 1}, {6, 4, 4, 6}, {5, 5, -5, -5}},
    {"degenerate", {5, 5, 5, 5, 20, 10}, {5, 5, 5, 5}, {5, 5, 5, 5}},
};

TEST(BlankClamps, CornersOfTheClampBox) {
    for (const CornerCase &c : CORNER_CASES) {
        float x[4], y[4];
        PRIZH_CORNERS(c.clamp, x, y);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(x[k], c.x[k], 1e-5) << c.name << " corner " << k;
            EXPECT_NEAR(y[k], c.y[k], 1e-5) << c.name << " corner " << k;
        }
    }
}

TEST(BlankClamps, SeventeenthClampIsRefusedAndChangesNothing) {
    ZAG_INIT();
    for (int k = 1; k <= 16; ++k) ASSERT_TRUE(PRIZH_ADD(k, 0, k, 10, 2, 3)) << k;
    PRIZH_TAB_T before = PRIZH_TAB;
    EXPECT_FALSE(PRIZH_ADD(99, 99, 98, 98, 7, 7));
    EXPECT_EQ(PRIZH_TAB.count, 16);
    for (int k = 1; k <= 16; ++k) EXPECT_FLOAT_EQ(PRIZH_TAB.clamp[k].x1, before.clamp[k].x1) << k;
    ZAG_INIT();
}

TEST(BlankClamps, DeletionOutOfRangeRemovesNothing) {
    ZAG_INIT();
    for (int k = 1; k <= 3; ++k) PRIZH_ADD(k, 0, k, 10, 2, 3);
    for (int k : {-1, 0, 4, 17, 1000}) EXPECT_FALSE(PRIZH_DELETE(k)) << k;
    EXPECT_EQ(PRIZH_TAB.count, 3);
    ASSERT_TRUE(PRIZH_DELETE(2));
    ASSERT_EQ(PRIZH_TAB.count, 2);
    EXPECT_FLOAT_EQ(PRIZH_TAB.clamp[1].x1, 1);
    EXPECT_FLOAT_EQ(PRIZH_TAB.clamp[2].x1, 3);  // the later clamp moved down
    ZAG_INIT();
}

// ---- dialogs and drawing on the screen

std::vector<std::string> messages;
void keep_message(int, std::string_view text) { messages.emplace_back(text); }
int redraws = 0;
void count_redraw() { ++redraws; }

struct BlankScreen : UI_FIXTURE {
    void (*saved_ris)() = WID_RIS;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        ZAG_INIT();
        SLED_INIT();
        KDR_COUNT = 0;
        WID_RIS = count_redraw;
        SOOBSH_TRACE = keep_message;
        redraws = 0;
        messages.clear();
    }
    void TearDown() override {
        WID_RIS = saved_ris;
        SOOBSH_TRACE = nullptr;
        ZAG_INIT();
        SLED_INIT();
        UI_FIXTURE::TearDown();
    }
    int at(float x, float y, float z) {
        int16_t sx, sy;
        WID_EKR(x, y, z, sx, sy);
        return RAST_GET(sx + VIEW_STATE.x0 + 1, sy + VIEW_STATE.y0 + 1);
    }
    bool said(std::string_view text) {
        for (const std::string &m : messages)
            if (m == text) return true;
        return false;
    }
};

TEST_F(BlankScreen, DialogStoresEachValueAsEntered) {
    // Xmin above Xmax and Zmax below Zmin are kept as typed: the dialog orders nothing.
    keys("1500{Enter}6-80{Enter}3{Esc}{Esc}");
    EXPECT_EQ(ZAG_DIALOG(), 27);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmin, 500);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmax, 300);
    EXPECT_FLOAT_EQ(ZAG_BOX.zmin, -50);  // cancelled prompt
    EXPECT_FLOAT_EQ(ZAG_BOX.zmax, -80);
    EXPECT_EQ(redraws, 3);
    // Both control levels follow the blank top.
    EXPECT_FLOAT_EQ(SLED_STATE.zc, -80);
    EXPECT_FLOAT_EQ(SLED_STATE.zp, -80);
}

TEST_F(BlankScreen, DialogShowsTheBoxAndTheClampCount) {
    PRIZH_ADD(0, 0, 1, 1, 2, 2);
    keys("{Esc}");
    ZAG_DIALOG();
    EXPECT_EQ(MENU_ITEMS[0], std::string(T866("Заготовка ")));
    EXPECT_EQ(MENU_ITEMS[1].substr(0, 5), "Xmin=");
    EXPECT_EQ(MENU_ITEMS[1].substr(MENU_ITEMS[1].size() - 6), " -10.0");
    EXPECT_EQ(MENU_ITEMS[3].substr(MENU_ITEMS[3].size() - 6), " -50.0");
    EXPECT_EQ(MENU_ITEMS[4].substr(MENU_ITEMS[4].size() - 6), " 300.0");
    EXPECT_EQ(MENU_ITEMS[7], std::string(T866("Задать габариты")));
    EXPECT_EQ(MENU_ITEMS[8].substr(MENU_ITEMS[8].size() - 4), "   1");
}

TEST_F(BlankScreen, TwoPicksSetThePlanInEitherOrder) {
    // The cursor starts at the origin in steps of 10; the second corner lies left of and below the first.
    keys("7{Right}{Right}{Right}{Up}{Space}{Left}{Left}{Left}{Left}{Left}{Down}{Down}{Down}{Space}{Esc}");
    ZAG_DIALOG();
    EXPECT_FLOAT_EQ(ZAG_BOX.xmin, -20);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmax, 30);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymin, -20);
    EXPECT_FLOAT_EQ(ZAG_BOX.ymax, 10);
    EXPECT_FLOAT_EQ(ZAG_BOX.zmin, -50);
    EXPECT_FLOAT_EQ(ZAG_BOX.zmax, 0);
    EXPECT_TRUE(said(std::string(T866("Заготовка . Укажите угол (пробел)"))));
}

TEST_F(BlankScreen, PickEndedOtherwiseChangesNothing) {
    keys("7{Right}{Space}{Esc}7{Esc}{Esc}");
    ZAG_DIALOG();
    EXPECT_FLOAT_EQ(ZAG_BOX.xmin, -10);
    EXPECT_FLOAT_EQ(ZAG_BOX.xmax, 300);
    EXPECT_EQ(redraws, 0);
}

TEST_F(BlankScreen, ClampAddedByTwoPicksAndTwoSizes) {
    keys("81{Space}{Right}{Right}{Space}25{Enter}5{Enter}{Esc}{Esc}");
    EXPECT_EQ(ZAG_DIALOG(), 27);
    ASSERT_EQ(PRIZH_TAB.count, 1);
    const PRIZH_REC &c = PRIZH_TAB.clamp[1];
    EXPECT_FLOAT_EQ(c.x1, 0);
    EXPECT_FLOAT_EQ(c.y1, 0);
    EXPECT_FLOAT_EQ(c.x2, 20);
    EXPECT_FLOAT_EQ(c.y2, 0);
    EXPECT_FLOAT_EQ(c.b, 25);
    EXPECT_FLOAT_EQ(c.h, 5);
    EXPECT_FLOAT_EQ(PRIZH_TAB.b0, 25);  // offered for the next clamp
    EXPECT_FLOAT_EQ(PRIZH_TAB.h0, 5);
    EXPECT_EQ(redraws, 1);
}

TEST_F(BlankScreen, CancelledWidthLeavesAWholeClampWithTheOfferedSizes) {
    keys("81{Space}{Right}{Space}{Esc}{Esc}{Esc}");
    ZAG_DIALOG();
    ASSERT_EQ(PRIZH_TAB.count, 1);
    EXPECT_FLOAT_EQ(PRIZH_TAB.clamp[1].b, 20);
    EXPECT_FLOAT_EQ(PRIZH_TAB.clamp[1].h, 10);
}

TEST_F(BlankScreen, ClampPickNotEndedBySpaceAddsNothing) {
    keys("81{Space}{Enter}1{Esc}{Esc}{Esc}");
    ZAG_DIALOG();
    EXPECT_EQ(PRIZH_TAB.count, 0);
}

TEST_F(BlankScreen, SeventeenthClampIsRefusedWithAMessage) {
    for (int k = 1; k <= 16; ++k) PRIZH_ADD(k, 0, k, 10, 2, 3);
    keys("81{Esc}{Esc}");
    ZAG_DIALOG();
    EXPECT_EQ(PRIZH_TAB.count, 16);
    EXPECT_TRUE(said(std::string(T866("Прижимов не более 16"))));
}

TEST_F(BlankScreen, OtherKeyInTheClampDialogClosesTheBlankDialogToo) {
    keys("8q");
    EXPECT_EQ(ZAG_DIALOG(), 'q');
}

TEST_F(BlankScreen, NearestClampOutlineWithinTheWindowWidth) {
    // Plan view at one unit per pixel: the window is 639 units wide.
    PRIZH_ADD(0, 0, 100, 0, 10, 5);    // 1: along y = 0
    PRIZH_ADD(0, 50, 100, 50, 10, 5);  // 2: along y = 50
    EXPECT_EQ(PRIZH_NEAREST(50, 8), 1);
    EXPECT_EQ(PRIZH_NEAREST(50, 40), 2);
    EXPECT_EQ(PRIZH_NEAREST(50, 25), 2);     // a tie goes to the later clamp
    EXPECT_EQ(PRIZH_NEAREST(5000, 0), 0);    // farther than the window width from both
    EXPECT_EQ(PRIZH_NEAREST(-640, 0), 0);
}

TEST_F(BlankScreen, ClampDeletedByAPickNearItsOutline) {
    PRIZH_ADD(-100, 0, 100, 0, 10, 5);
    PRIZH_ADD(-100, 100, 100, 100, 10, 5);
    keys("82{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Space}{Esc}{Esc}");
    ZAG_DIALOG();
    ASSERT_EQ(PRIZH_TAB.count, 1);
    EXPECT_FLOAT_EQ(PRIZH_TAB.clamp[1].y1, 0);
    EXPECT_EQ(redraws, 1);
}

// Picture state for RIS_ZAG: blank 0..100 x 0..100, Z -50..10, no frames.
struct BlankPicture : BlankScreen {
    void SetUp() override {
        BlankScreen::SetUp();
        ZAG_BOX = ZAG_BOX_T{0, 0, -50, 100, 100, 10};
        VIEW_INNER();
        DEV_CLEAR();
    }
};

TEST_F(BlankPicture, LowerPreviousLevelIsDrawnBeforeThePlane) {
    WID_STD(8);
    SLED_STATE = SLED_STATE_T{1, 0, -5};
    RIS_ZAG();
    EXPECT_EQ(at(0, 100, -5), 8);   // under the grey plane
    EXPECT_EQ(at(0, 0, -5), 15);    // outside it the white outline shows
    EXPECT_EQ(at(0, 100, 10), 7);   // the blank top
    EXPECT_EQ(RAST.colour, 15);
}

TEST_F(BlankPicture, HigherPreviousLevelIsDrawnOverThePlane) {
    WID_STD(8);
    SLED_STATE = SLED_STATE_T{1, -5, 0};
    RIS_ZAG();
    EXPECT_EQ(at(0, 100, 0), 15);
    EXPECT_EQ(at(50, 50, -5), 8);  // the plane itself
}

TEST_F(BlankPicture, NoTraceNoPlane) {
    WID_STD(8);
    SLED_STATE = SLED_STATE_T{0, 0, 0};
    RIS_ZAG();
    EXPECT_EQ(at(50, 50, 0), 0);
    EXPECT_EQ(at(0, 100, 0), 15);
    EXPECT_EQ(at(100, 0, -50), 8);  // the blank's bottom corner
}

TEST_F(BlankPicture, ClampsInColourSevenAtopTheBlank) {
    PRIZH_ADD(20, 50, 80, 50, 10, 5);
    SLED_STATE = SLED_STATE_T{0, 10, 10};
    RIS_ZAG();
    EXPECT_EQ(at(20, 55, 15), 7);
    EXPECT_EQ(at(80, 45, 15), 7);
    EXPECT_EQ(at(50, 55, 15), 7);
    EXPECT_EQ(at(50, 50, 15), 0);
}

TEST_F(BlankPicture, MeasuringTheExtentsPaintsNothing) {
    PRIZH_ADD(20, 50, 80, 50, 10, 5);
    SLED_STATE = SLED_STATE_T{1, 0, 0};
    DRAW_MODE = 1;
    BUF_EXTENTS.first = true;
    RIS_ZAG();
    DRAW_MODE = 0;
    for (uint8_t p : RAST.pix) ASSERT_EQ(p, 0);
    // Plan view: the extents are the blank's plan.
    EXPECT_FLOAT_EQ(BUF_EXTENTS.umin, 0);
    EXPECT_FLOAT_EQ(BUF_EXTENTS.umax, 100);
    EXPECT_FLOAT_EQ(BUF_EXTENTS.vmin, 0);
    EXPECT_FLOAT_EQ(BUF_EXTENTS.vmax, 100);
}

}  // namespace
