// Toolpath picture and view commands: runs and their colours, short and
// interrupted drawings, the windows of the layouts, slots and thumbnails, work
// plane, steps, colour scheme, axis cross, grid and unplugged hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/input.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/prog.h"
#include "formats/load.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/menu.h"
#include "view/polybuf.h"
#include "view/ris.h"

namespace {

std::vector<int> RIS_CALLS, GRAN_CALLS;
std::vector<std::string> MESSAGES;
struct TEXT_SEEN {
    std::string text;
    int x0, y0, x1, y2;
};
std::vector<TEXT_SEEN> TEXTS;
int ZAG_CALLS = 0, DET_CALLS = 0, CTRL_Z_CALLS = 0;

void fake_ris() { RIS_CALLS.push_back(VIEW_STATE.window); }
void fake_gran(float &umin, float &vmin, float &umax, float &vmax) {
    GRAN_CALLS.push_back(VIEW_STATE.window);
    umin = 0;
    vmin = 0;
    umax = 100;
    vmax = 50;
}
void count_zag() { ++ZAG_CALLS; }
void count_det() { ++DET_CALLS; }
void count_ctrl_z() { ++CTRL_Z_CALLS; }
void trace_message(int, std::string_view text) { MESSAGES.emplace_back(text); }
void trace_text(const std::string &t, int x0, int y0, int x1, int, int, int y2) {
    TEXTS.push_back({t, x0, y0, x1, y2});
}

// Defaults as the view module starts with them, taken before any test plugs its own.
void (*const DEFAULT_RIS)() = WID_RIS;
void (*const DEFAULT_GRAN)(float &, float &, float &, float &) = WID_GRAN;
void (*const DEFAULT_ZAG)() = RIS_ZAG_HOOK;
void (*const DEFAULT_DET)() = RIS_DET_HOOK;

struct ViewCmd : UI_FIXTURE {
    TEST_TMPDIR tmp{"viewcmd"};
    PANEL_COLOURS_T colours = PANEL_COLOURS;
    void (*ctrl_n)() = HOOK_CTRL_N;
    void (*ctrl_z)() = HOOK_CTRL_Z;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        KDR_INIT();
        BUF_INIT();
        RIS_CALLS.clear();
        GRAN_CALLS.clear();
        MESSAGES.clear();
        TEXTS.clear();
        ZAG_CALLS = DET_CALLS = CTRL_Z_CALLS = 0;
        WID_RIS = fake_ris;
        WID_GRAN = fake_gran;
        SOOBSH_TRACE = trace_message;
        SHOW_PATH = 1;
        VIEW_CURSOR.grid = VIEW_CURSOR.gx = VIEW_CURSOR.gy = 1;  // dots too close: no grid unless a test asks
        VIEW_INNER();
    }
    void TearDown() override {
        WID_RIS = DEFAULT_RIS;
        WID_GRAN = DEFAULT_GRAN;
        HOOK_CTRL_N = ctrl_n;
        HOOK_CTRL_Z = ctrl_z;
        RIS_ZAG_HOOK = DEFAULT_ZAG;
        RIS_DET_HOOK = DEFAULT_DET;
        SOOBSH_TRACE = nullptr;
        TEXT_TRACE = nullptr;
        PANEL_COLOURS = colours;
        SHOW_PATH = 1;
        BUF_INIT();
        KDR_DONE();
        UI_FIXTURE::TearDown();
    }
    // Screen pixel of a model point in the plan view at scale 1 with offsets 0.
    static int px(float x) { return VIEW_STATE.x0 + 1 + VIEW_STATE.cx + static_cast<int>(std::lround(x)); }
    static int py(float y) { return VIEW_STATE.y0 + 1 + VIEW_STATE.cy - static_cast<int>(std::lround(y)); }
    static void frames(const std::vector<std::vector<float>> &f) {
        for (size_t i = 0; i < f.size(); ++i) KDR_PUT(static_cast<int32_t>(i + 1), f[i][0], f[i][1], 0, f[i][2], 1, 1);
        KDR_COUNT = static_cast<int32_t>(f.size());
    }
    static void fill_graphics(int colour) {
        DEV_VIEWPORT(0, 0, DEV_MAXX(), DEV_MAXY());
        DEV_BKCOLOR(colour);
        DEV_CLEAR();
        DEV_BKCOLOR(0);
        VIEW_INNER();
    }
    static int count_colour(int colour, int y0 = 0, int y1 = -1) {
        if (y1 < 0) y1 = SCREEN_LAYOUT.panel_top - 1;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x <= DEV_MAXX(); ++x) n += RAST_GET(x, y) == colour;
        return n;
    }
};

// ---- the toolpath picture

TEST_F(ViewCmd, RunsTakeTheColourOfTheFeedChangeThatEndsThem) {
    // Feeds 1000, 500, 1000, 500 in four runs along X, 20 units a frame.
    const float feeds[9] = {1000, 1000, 1000, 500, 500, 1000, 1000, 500, 500};
    std::vector<std::vector<float>> f;
    for (int i = 0; i < 9; ++i) f.push_back({20.0f * i, 0, feeds[i]});
    frames(f);
    RIS_TRAEKT();
    // Segments 1-2 .. 8-9: the run before a drop is 14, before a rise 13, the last
    // run takes the colour of the last change (a drop).
    const int want[8] = {14, 14, 14, 13, 13, 14, 14, 14};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(RAST_GET(px(20.0f * k + 10), py(0)), want[k]) << "segment " << k + 1;
    EXPECT_EQ(DEV_GETCOLOR(), 15);
}

TEST_F(ViewCmd, AFeedThatNeverChangesIsOneYellowPolyline) {
    frames({{-100, 0, 300}, {0, 0, 300}, {0, 80, 300}, {60, 80, 300}});
    RIS_TRAEKT();
    EXPECT_EQ(RAST_GET(px(-50), py(0)), 14);
    EXPECT_EQ(RAST_GET(px(0), py(40)), 14);
    EXPECT_EQ(RAST_GET(px(30), py(80)), 14);
    EXPECT_EQ(count_colour(13), 0);
}

TEST_F(ViewCmd, ShortToolpathsReadOnlyTheirOwnFrames) {
    // The store holds exactly the frames counted: a read beyond them would stop the run.
    frames({});
    RIS_TRAEKT();
    EXPECT_EQ(count_colour(14) + count_colour(13), 0);

    KDR_INIT();
    frames({{30, 40, 100}});
    RIS_TRAEKT();
    int x = px(30), y = py(40);
    EXPECT_EQ(RAST_GET(x - 2, y), 14);  // a diamond around the one point
    EXPECT_EQ(RAST_GET(x + 2, y), 14);
    EXPECT_EQ(RAST_GET(x, y), 0);

    KDR_INIT();
    frames({{-40, -20, 100}, {40, -20, 900}});
    RIS_TRAEKT();
    EXPECT_EQ(RAST_GET(px(-40), py(-20)), 14);
    EXPECT_EQ(RAST_GET(px(0), py(-20)), 14);
    EXPECT_EQ(RAST_GET(px(40), py(-20)), 14);
    EXPECT_EQ(RAST_GET(px(30), py(40)), 0);  // the earlier picture is gone
}

TEST_F(ViewCmd, ThePictureClearsAndFramesWindowOne) {
    fill_graphics(5);
    frames({});
    VIEW_STATE.h = 100;  // window 1 becomes the whole graphics area again
    RIS_TRAEKT();
    int w = DEV_MAXX(), h = SCREEN_LAYOUT.panel_top;
    EXPECT_EQ(VIEW_STATE.w, w);
    EXPECT_EQ(VIEW_STATE.h, h);
    EXPECT_EQ(VIEW_STATE.cy, h / 2 - 1);
    EXPECT_EQ(RAST_GET(w - 2, 200), 9);  // the thick frame through (W - 2, ...) and (..., H - 3)
    EXPECT_EQ(RAST_GET(w - 4, 200), 0);
    EXPECT_EQ(RAST_GET(300, h - 3), 9);
    EXPECT_EQ(RAST_GET(300, h - 5), 0);
    EXPECT_EQ(RAST_GET(0, 200), 9);
    EXPECT_EQ(RAST_GET(5, 5), 15);  // the corner box
    EXPECT_EQ(RAST_GET(300, h + 5), 5);  // the panel is not touched
}

TEST_F(ViewCmd, HiddenPathAndMeasuringKeepTheirParts) {
    RIS_ZAG_HOOK = count_zag;
    RIS_DET_HOOK = count_det;
    frames({{0, 0, 100}, {50, 0, 100}, {50, 50, 100}});
    SHOW_PATH = 0;
    RIS_TRAEKT();
    EXPECT_EQ(ZAG_CALLS, 1);
    EXPECT_EQ(DET_CALLS, 1);
    EXPECT_EQ(count_colour(14), 0);
    SHOW_PATH = 1;
    float r[4];
    BUF_GRAN(r[0], r[1], r[2], r[3]);  // through the shell's hook, measuring
    EXPECT_EQ(ZAG_CALLS, 1);           // still the fake picture: WID_RIS is not RIS_TRAEKT here
    WID_RIS = RIS_TRAEKT;
    BUF_GRAN(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(ZAG_CALLS, 2);
    EXPECT_EQ(DET_CALLS, 1);  // no part image while measuring
    EXPECT_EQ(count_colour(14), 0);
    EXPECT_FLOAT_EQ(r[0], 0);
    EXPECT_FLOAT_EQ(r[2], 50);
    EXPECT_FLOAT_EQ(r[3], 50);
}

TEST_F(ViewCmd, AKeyDuringTheDrawingStopsItAndIsThenTakenAsACommand) {
    WID_RIS = RIS_TRAEKT;
    WID_GRAN = BUF_GRAN;
    std::vector<std::vector<float>> f;
    for (int i = 0; i < 400; ++i) f.push_back({static_cast<float>(i % 2 ? 150 : -150), i * 0.5f, i % 3 ? 100.0f : 700.0f});
    frames(f);
    INPUT_PUSH_KEY('B', 0x30);
    WID_REDRAW();
    EXPECT_EQ(count_colour(14) + count_colour(13), 0);  // stopped in the first run
    EXPECT_TRUE(INPUT_HAS_KEY());
    EXPECT_EQ(VIEW_STATE.scale_x, 1.0f);
    keys("{Esc}");
    MENU_ITEM(0, "T");
    EXPECT_EQ(MENU_RUN(1), 27);
    // B fitted the picture: 300 wide, 199.5 tall in the plan view.
    float sx = 300.0f / (VIEW_STATE.w - 7), sy = 199.5f / (VIEW_STATE.h - 7);
    float want_y = SCREEN_LAYOUT.aspect * sy < sx ? sx / SCREEN_LAYOUT.aspect : sy;
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_y, want_y);
    EXPECT_FLOAT_EQ(VIEW_STATE.off_x, 0);
    EXPECT_FLOAT_EQ(VIEW_STATE.off_y, 99.75f);
    EXPECT_GT(count_colour(14), 100);
    EXPECT_GT(count_colour(13), 100);
}

TEST_F(ViewCmd, AWindowOfALayoutIsDrawnInsideItself) {
    fill_graphics(5);
    frames({{-1000, 0, 100}, {1000, 0, 100}});
    WID_OKNO(3);
    RIS_TRAEKT();
    int x0 = VIEW_STATE.x0;
    EXPECT_EQ(x0, 5 * DEV_MAXX() / 8);
    EXPECT_EQ(RAST_GET(x0 - 2, 100), 5);  // window 2's part is left alone
    EXPECT_EQ(RAST_GET(x0, 100), 9);      // window 3's frame
    EXPECT_EQ(RAST_GET(x0 + 50, py(0)), 14);
    EXPECT_EQ(RAST_GET(x0 - 50, py(0)), 5);
}

// ---- the view commands

TEST_F(ViewCmd, FitUsesThePictureExtentsAndStoresTheWindow) {
    WID_KOMANDA('B');
    float sx = 100.0f / (VIEW_STATE.w - 7), sy = 50.0f / (VIEW_STATE.h - 7);
    ASSERT_LT(SCREEN_LAYOUT.aspect * sy, sx);
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_x, sx);
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_y, sx / SCREEN_LAYOUT.aspect);
    EXPECT_FLOAT_EQ(VIEW_STATE.off_x, 50);
    EXPECT_FLOAT_EQ(VIEW_STATE.off_y, 25);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[1].scale_x, VIEW_STATE.scale_x);
    EXPECT_EQ(RIS_CALLS, std::vector<int>{1});
}

TEST_F(ViewCmd, LayoutWideFitAndRedrawVisitEveryWindowTheCurrentLast) {
    const struct {
        int window, key;
        std::vector<int> ris, gran;
    } cases[] = {
        {1, 2, {1}, {1}},
        {5, 2, {4, 5, 6, 7, 5}, {4, 5, 6, 7, 5}},
        {3, 2, {2, 3, 3}, {2, 3, 3}},
        {2, 18, {2, 3, 2}, {}},
        {6, 18, {4, 5, 6, 7, 6}, {}},
        {1, 'R', {1}, {}},
    };
    for (const auto &c : cases) {
        WID_OKNO(c.window);
        RIS_CALLS.clear();
        GRAN_CALLS.clear();
        WID_KOMANDA(c.key);
        EXPECT_EQ(RIS_CALLS, c.ris) << c.window << " key " << c.key;
        EXPECT_EQ(GRAN_CALLS, c.gran) << c.window << " key " << c.key;
        EXPECT_EQ(VIEW_STATE.window, c.window);
    }
}

TEST_F(ViewCmd, TabGoesRoundTheWindowsOfTheLayout) {
    const struct {
        int from, to;
        size_t redraws;
    } cases[] = {{1, 1, 0}, {2, 3, 1}, {3, 2, 1}, {4, 5, 1}, {6, 7, 1}, {7, 4, 1}};
    for (const auto &c : cases) {
        WID_OKNO(c.from);
        VIEW_STATE.off_x = 10.0f * c.from;  // what the window looked at, stored on leaving
        RIS_CALLS.clear();
        WID_KOMANDA(9);
        EXPECT_EQ(VIEW_STATE.window, c.to) << c.from;
        EXPECT_EQ(RIS_CALLS.size(), c.redraws) << c.from;
        if (c.from > 1) {
            EXPECT_EQ(VIEW_WINDOW_SLOTS[c.from].off_x, 10.0f * c.from);
        }
    }
}

TEST_F(ViewCmd, OneTwoAndFourWindowLayouts) {
    fill_graphics(5);
    WID_OKNO(3);
    VIEW_STATE.off_y = 33;
    WID_KOMANDA('!');
    EXPECT_EQ(VIEW_STATE.window, 1);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[3].off_y, 33);
    EXPECT_EQ(VIEW_STATE.off_y, 33);  // window 1 keeps the view it was given
    EXPECT_EQ(RIS_CALLS, std::vector<int>{1});

    RIS_CALLS.clear();
    WID_KOMANDA('@');
    EXPECT_EQ(RIS_CALLS, (std::vector<int>{2, 3}));
    EXPECT_EQ(VIEW_STATE.window, 2);
    EXPECT_EQ(RAST_GET(400, 300), 0);  // the graphics area was cleared
    EXPECT_EQ(RAST_GET(400, SCREEN_LAYOUT.panel_top + 5), 5);

    RIS_CALLS.clear();
    VIEW_WINDOW_SLOTS[4].scale_x = 3;
    WID_KOMANDA('$');
    EXPECT_EQ(RIS_CALLS, (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(VIEW_STATE.window, 4);
    for (int k = 1; k <= 3; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(VIEW_WINDOW_SLOTS[k + 3].r[i][j], STD_VIEWS[k][i][j]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(VIEW_WINDOW_SLOTS[7].r[i][j], STD_VIEWS[4][i][j]);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[4].scale_x, 3);  // scales and offsets stay
    EXPECT_EQ(VIEW_STATE.scale_x, 3);
}

TEST_F(ViewCmd, RecallAStandardViewOrAUserSlotWithThumbnails) {
    TEXT_TRACE = trace_text;
    VIEW_STATE.scale_x = 2;
    VIEW_STATE.off_x = 17;
    keys("03");
    WID_KOMANDA('V');
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(VIEW_STATE.r[i][j], STD_VIEWS[3][i][j]);
    EXPECT_EQ(VIEW_STATE.scale_x, 2);
    EXPECT_EQ(VIEW_STATE.off_x, 17);
    EXPECT_EQ(RIS_CALLS, std::vector<int>{1});
    auto seen = [&](std::string_view t, int x, int y) {
        for (const TEXT_SEEN &s : TEXTS)
            if (s.text == t && s.x0 == x && s.y0 == y) return true;
        return false;
    };
    EXPECT_TRUE(seen(T866("Вызвать вид (0-Стандартный, 1...9) :"), 1, 8));
    EXPECT_TRUE(seen(T866("Вызвать стандартный вид (1...9) :"), 1, 8));
    for (int p = 1; p <= 9; ++p) EXPECT_TRUE(seen(std::string(1, static_cast<char>('0' + p)), 70 * p - 50, 18)) << p;

    VIEW_USER_SLOTS[5] = VIEW_SLOT{4, 5, 6, 7, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
    keys("5");
    WID_KOMANDA('v');
    EXPECT_EQ(VIEW_STATE.scale_x, 4);
    EXPECT_EQ(VIEW_STATE.off_y, 7);
    EXPECT_EQ(VIEW_STATE.r[2][0], 1);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[1].scale_y, 5);  // stored for the window

    keys("{Esc}");  // no slot: the view stays
    WID_KOMANDA('V');
    EXPECT_EQ(VIEW_STATE.scale_x, 4);
}

TEST_F(ViewCmd, RememberAViewInAUserSlotAndTheWindowSlotOfTheSameNumber) {
    VIEW_STATE.scale_x = 9;
    VIEW_SLOT w3 = VIEW_WINDOW_SLOTS[3];
    keys("8");
    WID_KOMANDA(22);
    EXPECT_EQ(VIEW_USER_SLOTS[8].scale_x, 9);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[3].scale_x, w3.scale_x);
    keys("3");
    WID_KOMANDA(22);
    EXPECT_EQ(VIEW_USER_SLOTS[3].scale_x, 9);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[3].scale_x, 9);
    EXPECT_TRUE(RIS_CALLS.empty());
}

TEST_F(ViewCmd, DepthMovesTheWorkPlaneAlongItsNormalAndDropsTheCursor) {
    VIEW_CURSOR.p[0] = 3;
    VIEW_CURSOR.p[1] = 4;
    VIEW_CURSOR.p[2] = 9;
    keys("5{Enter}");
    WID_KOMANDA('G');
    EXPECT_EQ(WORK_PLANE.d, 5);
    EXPECT_EQ(WORK_PLANE.o[2], 5);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.p[2], 5);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.p[0], 3);

    // The front view as the work plane: its normal is -Y.
    WID_STD(3);
    WID_KOMANDA('E');
    EXPECT_EQ(WORK_PLANE.a[2][1], -1);
    EXPECT_EQ(WORK_PLANE.d, 0);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.p[1], 0);  // (3, 4, 5) dropped onto y = 0
    EXPECT_FLOAT_EQ(VIEW_CURSOR.p[2], 5);
    VIEW_CURSOR.p[1] = 4;
    keys("5{Enter}");
    WID_KOMANDA('g');
    EXPECT_FLOAT_EQ(WORK_PLANE.o[1], -5);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.p[1], -5);

    keys("{Esc}");
    WID_KOMANDA('G');
    EXPECT_EQ(WORK_PLANE.d, 5);
}

TEST_F(ViewCmd, StepsArrowModeAndTheColourScheme) {
    const double pi = 3.14159265358979323846;
    WID_KOMANDA('.');
    EXPECT_EQ(VIEW_STATE.arrow_mode, 0);
    EXPECT_EQ(VIEW_STATE.pan_x, VIEW_STATE.w / 4);
    WID_KOMANDA('>');
    EXPECT_EQ(VIEW_STATE.pan_x, VIEW_STATE.w / 8);
    EXPECT_EQ(VIEW_STATE.pan_y, VIEW_STATE.h / 8);
    WID_KOMANDA('<');
    EXPECT_EQ(VIEW_STATE.arrow_mode, 1);
    EXPECT_DOUBLE_EQ(VIEW_STATE.rot_s, std::sin(pi / 36));
    WID_KOMANDA(',');
    EXPECT_DOUBLE_EQ(VIEW_STATE.rot_c, std::cos(pi / 12));
    PANEL_COLOURS = {15, 0, 9, 9, 9};
    WID_KOMANDA(';');
    EXPECT_EQ(PANEL_COLOURS.text, 0);
    EXPECT_EQ(PANEL_COLOURS.background, 7);
    EXPECT_EQ(PANEL_COLOURS.light, 15);
    EXPECT_EQ(PANEL_COLOURS.frame, 7);
    WID_KOMANDA(';');
    EXPECT_EQ(PANEL_COLOURS.text, 15);
    EXPECT_EQ(PANEL_COLOURS.frame, 9);
    EXPECT_TRUE(RIS_CALLS.empty());
}

TEST_F(ViewCmd, UnpluggedHooksSayWhichProcedureIsMissing) {
    WID_RIS = DEFAULT_RIS;
    keys("x");
    WID_KOMANDA('R');
    ASSERT_EQ(MESSAGES.size(), 1u);
    EXPECT_EQ(MESSAGES[0], std::string(T866("Не определена процедура ")) + "WID_RIS");
    MESSAGES.clear();
    WID_RIS = fake_ris;
    WID_GRAN = DEFAULT_GRAN;
    keys("{Up}");  // an extended key is taken whole by the wait
    WID_KOMANDA('B');
    ASSERT_EQ(MESSAGES.size(), 1u);
    EXPECT_EQ(MESSAGES[0], std::string(T866("Не определена процедура ")) + "WID_GRAN");
    MESSAGES.clear();
    keys(" ");
    WID_KOMANDA(4);
    ASSERT_EQ(MESSAGES.size(), 1u);
    EXPECT_EQ(MESSAGES[0], std::string(T866("Не определена процедура ")) + "WID_DELLAST");
    HOOK_CTRL_Z = count_ctrl_z;
    WID_KOMANDA(26);
    EXPECT_EQ(CTRL_Z_CALLS, 1);
}

TEST_F(ViewCmd, AxisCrossInExclusiveOr) {
    // Plan view at scale 1: X runs 40 pixels right, Y 40 up, Z is seen end-on.
    int ox = 1 + 50, oy = 1 + VIEW_STATE.h - 50;
    WID_AXIS_CROSS();
    EXPECT_EQ(RAST_GET(ox + 20, oy), 15);
    EXPECT_EQ(RAST_GET(ox + 40, oy), 15);
    EXPECT_EQ(RAST_GET(ox, oy - 20), 15);
    EXPECT_EQ(RAST_GET(ox + 20, oy - 20), 0);
    EXPECT_EQ(RAST.write_mode, 0);
    WID_AXIS_CROSS();
    EXPECT_EQ(count_colour(15), 0);
    HOOK_CTRL_N();  // the default Ctrl+N hook draws the cross (and the grid)
    EXPECT_EQ(RAST_GET(ox + 20, oy), 15);
}

TEST_F(ViewCmd, GridDotsOnMultiplesOfTheStepAroundTheCentre) {
    WID_SET_GRID_STEP(20);
    WID_GRID(15);
    // The work-plane point under the window centre, then 1.2 times the window in dots.
    const VIEW_STATE_T &s = VIEW_STATE;
    float cu = static_cast<float>(s.w / 2 - s.cx), cv = static_cast<float>(s.cy - s.h / 2);
    long nx = std::lround(s.w / 20.0 * 1.2), ny = std::lround(s.h / 20.0 * 1.2);
    double x0 = (std::nearbyint(cu / 20) - nx / 2) * 20, y0 = (std::nearbyint(cv / 20) - ny / 2) * 20;
    int expected = 0;
    for (long i = 1; i <= nx; ++i)
        for (long j = 1; j <= ny; ++j) {
            int x = px(static_cast<float>(x0 + 20 * i)), y = py(static_cast<float>(y0 + 20 * j));
            if (x < 1 || x > s.w - 1 || y < 1 || y > s.h - 1) continue;
            ++expected;
            EXPECT_EQ(RAST_GET(x, y), 15) << x << "," << y;
        }
    EXPECT_GT(expected, 500);
    EXPECT_EQ(count_colour(15), expected);
    WID_GRID(0);
    EXPECT_EQ(count_colour(15), 0);

    const struct {
        float step;
        bool drawn;
    } cases[] = {{4, false}, {9, false}, {10, true}};  // closer than 4 pixels; more than 80 columns
    for (const auto &c : cases) {
        WID_SET_GRID_STEP(c.step);
        WID_GRID(15);
        EXPECT_EQ(count_colour(15) > 0, c.drawn) << c.step;
        WID_GRID(0);
    }
    WID_SET_GRID_STEP(20);
    INPUT_PUSH_KEY('r', 0x13);  // a waiting key stops the grid after its first column
    WID_GRID(15);
    EXPECT_LT(count_colour(15), expected / 10);
    EXPECT_TRUE(INPUT_HAS_KEY());
    uint8_t ch, scan;
    INPUT_POP_KEY(ch, scan);
}

TEST_F(ViewCmd, ScreenResetFramesTheCurrentWindow) {
    fill_graphics(5);
    WID_OKNO(5);
    WID_SCREEN_RESET();
    const VIEW_STATE_T &s = VIEW_STATE;
    EXPECT_EQ(RAST_GET(s.x0 + s.w - 1, 100), 9);
    EXPECT_EQ(RAST_GET(s.x0 + 100, s.h - 2), 9);
    EXPECT_EQ(RAST_GET(s.x0 + 100, 100), 0);
    EXPECT_EQ(RAST_GET(s.x0 - 5, 100), 5);       // window 4 is not touched
    EXPECT_EQ(RAST_GET(s.x0 + 5, 5), 15);        // the corner box
}

}  // namespace
