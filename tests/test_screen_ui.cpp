// Screen layout, projection, message lines, value prompts and the menu panel.
#include <gtest/gtest.h>

#include <cmath>

#include "base/cp866.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "panel/menu.h"

namespace {

TEST_F(UI_FIXTURE, LayoutNumbersForThreeScreens) {
    const struct {
        int w, h;
        int text_h, char_w, panel_h, col_w, panel_top;
        float aspect;
    } cases[] = {{640, 480, 7, 7, 56, 194, 423, 0.99179f},
                 {640, 350, 7, 7, 56, 194, 293, 0.72262f},
                 {800, 600, 9, 7, 64, 245, 535, 0.991894f},
                 {1024, 768, 13, 10, 80, 314, 687, 0.991984f}};
    for (const auto &c : cases) {
        DEV_CLOSE();
        start(c.w, c.h);
        EXPECT_EQ(SCREEN_LAYOUT.text_h, c.text_h) << c.w;
        EXPECT_EQ(SCREEN_LAYOUT.char_w, c.char_w) << c.w;
        EXPECT_EQ(SCREEN_LAYOUT.pitch, c.text_h + 6) << c.w;
        EXPECT_EQ(SCREEN_LAYOUT.panel_h, c.panel_h) << c.w;
        EXPECT_EQ(SCREEN_LAYOUT.col_w, c.col_w) << c.w;
        EXPECT_EQ(SCREEN_LAYOUT.panel_top, c.panel_top) << c.w;
        EXPECT_NEAR(SCREEN_LAYOUT.aspect, c.aspect, 1e-4) << c.w;
    }
}

TEST_F(UI_FIXTURE, FitKeepsTheAspectAndHandlesAnEmptyRectangle) {
    WID_FIT(5, 7, 5, 7);
    EXPECT_EQ(VIEW_STATE.scale_y, 1.0f);
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_x, SCREEN_LAYOUT.aspect);
    EXPECT_EQ(VIEW_STATE.off_x, 5.0f);
    EXPECT_EQ(VIEW_STATE.off_y, 7.0f);
    // A wide rectangle: the horizontal demand wins and the vertical follows by the aspect.
    WID_FIT(0, 0, 632, 10);
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_x, 632.0f / (VIEW_STATE.w - 7));
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_x, VIEW_STATE.scale_y * SCREEN_LAYOUT.aspect);
    EXPECT_EQ(VIEW_STATE.scale_z, VIEW_STATE.scale_x);
}

TEST_F(UI_FIXTURE, ProjectionOfTheStandardViewsAndPixels) {
    WID_STD(3);  // front view: X right, Z up
    float u, v, w;
    WID_UVW(1, 2, 3, u, v, w);
    EXPECT_FLOAT_EQ(u, 1);
    EXPECT_FLOAT_EQ(v, 3);
    EXPECT_FLOAT_EQ(w, -2);
    float x, y, z;
    WID_XYZ(u, v, w, x, y, z);
    EXPECT_NEAR(x, 1, 1e-6);
    EXPECT_NEAR(y, 2, 1e-6);
    EXPECT_NEAR(z, 3, 1e-6);
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = 0.5f;
    VIEW_STATE.off_x = 10;
    VIEW_STATE.off_y = 20;
    int16_t sx, sy;
    WID_EKR(12, 0, 21, sx, sy);  // u 12, v 21
    EXPECT_EQ(sx, 4 + VIEW_STATE.cx);
    EXPECT_EQ(sy, VIEW_STATE.cy - 2);
    WID_EKR(1e30f, 0, 0, sx, sy);  // far away stays far away
    EXPECT_EQ(sx, 32767);
}

TEST_F(UI_FIXTURE, TurnAboutScreenAxesKeepsRotationOrthonormal) {
    WID_STD(8);
    for (int i = 0; i < 24; ++i) WID_POV(1 + i % 3, VIEW_STATE.rot_s, VIEW_STATE.rot_c);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double d = 0;
            for (int k = 0; k < 3; ++k) d += VIEW_STATE.r[i][k] * VIEW_STATE.r[j][k];
            EXPECT_NEAR(d, i == j ? 1 : 0, 1e-6);
        }
    // Turning about u by 90 degrees maps screen-up onto the depth axis.
    WID_STD(1);
    WID_POV(1, 1, 0);
    EXPECT_NEAR(VIEW_STATE.r[1][2], -1, 1e-12);
    EXPECT_NEAR(VIEW_STATE.r[2][1], 1, 1e-12);
}

TEST_F(UI_FIXTURE, PickOnPlaneParallelToScreenAndEdgeOn) {
    WID_STD(8);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) WORK_PLANE.a[i][j] = VIEW_STATE.r[i][j];
    float u, v, lx, ly, lz;
    WID_PIX_TO_UV(100, 50, u, v);
    RP_PICK(100, 50, 0, lx, ly, lz);
    EXPECT_NEAR(lx, u, 1e-3);
    EXPECT_NEAR(ly, v, 1e-3);
    EXPECT_NEAR(lz, 0, 1e-3);
    // Plan-view work plane seen from the front: edge-on, still a point on the line of sight.
    WID_STD(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) WORK_PLANE.a[i][j] = i == j;
    RP_PICK(100, 50, 0, lx, ly, lz);
    WID_PIX_TO_UV(100, 50, u, v);
    EXPECT_NEAR(lx, u, 1e-3);
    EXPECT_NEAR(lz, v, 1e-3);
}

TEST_F(UI_FIXTURE, WindowsSlotsAndOutOfRangeSaves) {
    VIEW_SLOT before = VIEW_USER_SLOTS[1];
    VIEW_STATE.scale_x = 3;
    WID_SAVE(1, 0);
    WID_SAVE(2, 8);
    WID_SAVE(1, 10);
    EXPECT_EQ(VIEW_USER_SLOTS[1].scale_x, before.scale_x);
    WID_OKNO(1);
    EXPECT_EQ(VIEW_STATE.scale_x, 3);  // window 1 keeps the view
    WID_OKNO(7);                        // recalls window slot 7: view 4
    EXPECT_NEAR(VIEW_STATE.r[0][2], 0.707107, 1e-6);
    EXPECT_EQ(VIEW_STATE.x0, 639 / 2);
    EXPECT_EQ(VIEW_STATE.y0, 423 / 2);
    EXPECT_EQ(VIEW_STATE.window, 7);
}

TEST(UiNumberParse, TypedTextsAndTheirValues) {
    const struct {
        const char *typed;
        float value;
    } cases[] = {{"12.5", 12.5f}, {" ,-3.25", -3.25f}, {"-.5", -0.5f}, {"1,5", 1},  {"12 5", 12},
                 {"- 5", 0},      {"1e3", 1},          {"abc", 0},     {".", 0},    {"+", 0},
                 {"+7", 7},       {"007.250", 7.25f}};
    for (const auto &c : cases) EXPECT_EQ(ZAPROS_PARSE(c.typed), c.value) << c.typed;
}

TEST_F(UI_FIXTURE, PromptResultsAndEditing) {
    const struct {
        const char *script;
        float start;
        int result;
        float value;
    } cases[] = {
        {"12.5{Enter}", 1, 1, 12.5f},        {"{Enter}", 4, 0, 4},
        {"99{Esc}", 4, -1, 4},               {"99[", 4, -1, 4},
        {"12{Bksp}{Enter}", 0, 1, 1},        {"{Bksp}{Bksp}3]", 0, 1, 3},
        {"1{Up}{F5}2 ", 0, 1, 12},           {"abc{Enter}", 9, 1, 0},
    };
    for (const auto &c : cases) {
        keys(c.script);
        float v = c.start;
        EXPECT_EQ(ZAPROS("Value", v), c.result) << c.script;
        EXPECT_EQ(v, c.value) << c.script;
    }
    // х and ъ on the Russian layout cancel and accept.
    keys("5ъ");
    float v = 0;
    EXPECT_EQ(ZAPROS("V", v), 1);
    EXPECT_EQ(v, 5);
}

TEST_F(UI_FIXTURE, IntegerPromptRoundsTiesToEven) {
    const struct {
        const char *script;
        int16_t value;
    } cases[] = {{"2.5{Enter}", 2}, {"3.5{Enter}", 4}, {"-2.5{Enter}", -2}, {"99999{Enter}", 32767}};
    for (const auto &c : cases) {
        keys(c.script);
        int16_t v = 1;
        EXPECT_EQ(ZAPROS_INT("N", v), 1);
        EXPECT_EQ(v, c.value) << c.script;
    }
}

TEST_F(UI_FIXTURE, MessageLineZeroClearsThePanelAndOthersKeepIt) {
    SOOBSH(0, "AAAA");
    SOOBSH(2, "BBBB");
    int t = SCREEN_LAYOUT.panel_top, lp = SCREEN_LAYOUT.pitch;
    auto lit_rows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < 60; ++x) n += RAST_GET(x, y) != 0;
        return n;
    };
    EXPECT_GT(lit_rows(t + 1, t + lp), 0);                           // line 0
    EXPECT_GT(lit_rows(t + 2 * (lp + 1) + 1, t + 2 * (lp + 1) + lp), 0);  // line 2
    SOOBSH(0, "C");
    EXPECT_EQ(lit_rows(t + 2 * (lp + 1) + 1, t + 2 * (lp + 1) + lp), 0);
}

TEST_F(UI_FIXTURE, HotZonesFollowTheLayoutAndTheLastMatchWins) {
    MENU_ZONES();
    EXPECT_EQ(HOT_ZONES.last, 30);
    int t = SCREEN_LAYOUT.panel_top, l = SCREEN_LAYOUT.pitch, w = SCREEN_LAYOUT.col_w;
    const struct {
        int x, y;
        int key, code;
    } cases[] = {
        {5, t + l + 2, '1', 0},            {w + 5, t + 3 * l, '5', 0},       {2 * w + 5, t + 4 * l, '9', 0},
        {2 * w + 1, t + 2, 'F', 0},        {3 * w + 2, t + 2, 'B', 0},       {3 * w + 20, t + 2, 0, 72},
        {3 * w + 40, t + 2, 0, 73},        {3 * w + 40, t + 50, 0, 81},      {3 * w + 20, t + 25, 'R', 0},
    };
    for (const auto &c : cases) {
        int z = MENU_HIT(c.x, c.y);
        ASSERT_GE(z, 1) << c.x << "," << c.y;
        EXPECT_EQ(HOT_ZONES.zone[z].key, c.key) << c.x << "," << c.y;
        EXPECT_EQ(HOT_ZONES.zone[z].code, c.code) << c.x << "," << c.y;
    }
    EXPECT_EQ(MENU_HIT(100, t + 2), -1);  // the title bar is never hit
    EXPECT_EQ(MENU_HIT(100, 100), -1);
}

TEST_F(UI_FIXTURE, MenuRunReturnsKeysForDigitsClicksLettersAndCtrlZ) {
    int t = SCREEN_LAYOUT.panel_top, l = SCREEN_LAYOUT.pitch, w = SCREEN_LAYOUT.col_w;
    std::string click3 = "{Click 5 " + std::to_string(t + 3 * l + 2) + "}";
    std::string click_title = "{Click 100 " + std::to_string(t + 2) + "}";
    std::string click_f = "{Click " + std::to_string(2 * w + 2) + " " + std::to_string(t + 2) + "}";
    const struct {
        std::string script;
        char key;
    } cases[] = {{"459" + click3, '3'},   {"2", '2'},       {"a", 'a'},  {"{Ctrl+Z}", 26},
                 {click_title, ' '},       {click_f, 'F'},   {"{Esc}", 27}, {"ф", 'A'}};
    for (const auto &c : cases) {
        keys(c.script);
        EXPECT_EQ(MENU_RUN(3), c.key) << c.script;
    }
}

TEST_F(UI_FIXTURE, SpaceBarOverAButtonActsAsItsClick) {
    int t = SCREEN_LAYOUT.panel_top, l = SCREEN_LAYOUT.pitch;
    keys("{Move 5 " + std::to_string(t + 2 * l + 3) + "} ");
    EXPECT_EQ(MENU_RUN(3), '2');
}

TEST_F(UI_FIXTURE, ColourSchemeKeyRedrawsThePanelInTheOtherScheme) {
    MENU_ITEM(0, "T");
    MENU_ITEM(1, "One");
    keys(";1");
    PANEL_COLOURS_T before = PANEL_COLOURS;
    EXPECT_EQ(MENU_RUN(1), '1');
    if (before.text == 15) {
        EXPECT_EQ(PANEL_COLOURS.text, 0);
        EXPECT_EQ(PANEL_COLOURS.background, 7);
        EXPECT_EQ(RAST_GET(300, SCREEN_LAYOUT.panel_top + 30), 7);
    }
    PANEL_COLOURS = PANEL_COLOURS_T{15, 0, 9, 9, 9};
}

TEST_F(UI_FIXTURE, ItemWithNumberEndsNearTheButtonEdge) {
    MENU_ITEM_NUM(2, "Z=", 1.5, 7, 2);
    // 194 / 7 = 27 characters per button: 27 - 2 - 7 - 3 = 15 blanks.
    EXPECT_EQ(MENU_ITEMS[2], "Z=" + std::string(15, ' ') + "   1.50");
    MENU_ITEM_NUM(3, "N", 2.5, 4, 0);
    EXPECT_EQ(MENU_ITEMS[3].substr(MENU_ITEMS[3].size() - 4), "   2");
    MENU_ITEM_NUM(4, "Plain", 3, 0, 0);
    EXPECT_EQ(MENU_ITEMS[4], "Plain");
}

}  // namespace
