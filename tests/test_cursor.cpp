// 3D cursor and window zoom: snapped key moves, free mouse moves and clicks,
// steps and their prompt, view commands while picking, the readout, the figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/cursor.h"

namespace {

int RIS_COUNT = 0;
std::vector<std::string> MESSAGES, TEXTS;
void fake_ris() { ++RIS_COUNT; }
void trace_message(int, std::string_view text) { MESSAGES.emplace_back(text); }
void trace_text(const std::string &t, int, int, int, int, int, int) { TEXTS.push_back(t); }

struct Cursor : UI_FIXTURE {
    void (*saved_ris)() = WID_RIS;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        RIS_COUNT = 0;
        MESSAGES.clear();
        TEXTS.clear();
        WID_RIS = fake_ris;
        SOOBSH_TRACE = trace_message;
        TEXT_TRACE = trace_text;
        VIEW_CURSOR.grid = VIEW_CURSOR.gx = VIEW_CURSOR.gy = 1;  // dots too close: no grid unless a test asks
        VIEW_INNER();
    }
    void TearDown() override {
        WID_RIS = saved_ris;
        SOOBSH_TRACE = nullptr;
        TEXT_TRACE = nullptr;
        CURSOR_HOOK = CURSOR_CROSS;
        UI_FIXTURE::TearDown();
    }
    // Screen pixel of a model point in the start-up plan view (scale 1, offsets 0).
    static int px(float x) { return 1 + VIEW_STATE.cx + static_cast<int>(x); }
    static int py(float y) { return 1 + VIEW_STATE.cy - static_cast<int>(y); }
    static void place(float x, float y, float z) {
        VIEW_CURSOR.p[0] = x;
        VIEW_CURSOR.p[1] = y;
        VIEW_CURSOR.p[2] = z;
    }
    struct PICK {
        float x, y, z;
        int key;
    };
    PICK pick(const std::string &script) {
        keys(script);
        PICK p{};
        WID_CURSOR(p.x, p.y, p.z, p.key);
        return p;
    }
    static std::vector<uint8_t> graphics() {
        return std::vector<uint8_t>(RAST.pix.begin(), RAST.pix.begin() + 640 * SCREEN_LAYOUT.panel_top);
    }
    std::string click(const char *kind, float x, float y) {
        return "{" + std::string(kind) + " " + std::to_string(px(x)) + " " + std::to_string(py(y)) + "}";
    }
};

TEST_F(Cursor, ArrowKeysMoveInStepsAndSnapToThemAndTheReadoutFollows) {
    place(3, 4, 0);
    PICK p = pick("{Right}{Up}{Esc}");
    // Right: (13, 4) snapped to (10, 0); Up: (10, 10).
    EXPECT_EQ(p.key, 27);
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 10);
    EXPECT_FLOAT_EQ(p.z, 0);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.p[0], 10);
    ASSERT_GE(TEXTS.size(), 3u);
    EXPECT_EQ(TEXTS[TEXTS.size() - 3], "X=   10.0000");
    EXPECT_EQ(TEXTS[TEXTS.size() - 2], "Y=   10.0000");
    EXPECT_EQ(TEXTS[TEXTS.size() - 1], "Z=    0.0000");
    // The box sits at the right end of the panel.
    int bw = (SCREEN_LAYOUT.char_w + 1) * 12, lit = 0;
    for (int y = SCREEN_LAYOUT.panel_top; y <= DEV_MAXY(); ++y)
        for (int x = 0; x <= DEV_MAXX(); ++x)
            if (RAST_GET(x, y) != 0) {
                ++lit;
                EXPECT_GE(x, DEV_MAXX() - bw) << x << "," << y;
            }
    EXPECT_GT(lit, 20);
    EXPECT_EQ(RAST.write_mode, 0);
    EXPECT_EQ(RAST.line_style, 0);
}

TEST_F(Cursor, ZMovesAndArrowsWhateverTheArrowMode) {
    VIEW_STATE.arrow_mode = 0;
    const struct {
        const char *script;
        float x, y, z;
    } cases[] = {
        {"{Alt+Up}{Alt+Up}{Esc}", 0, 0, 20},
        {"{Alt+Down}{Esc}", 0, 0, 10},
        {"{End}{Esc}", 0, 0, 0},
        {"{Left}{Down}{Down}{Esc}", -10, -20, 0},
    };
    place(0, 0, 0);
    for (const auto &c : cases) {
        PICK p = pick(c.script);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.script;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.script;
        EXPECT_FLOAT_EQ(p.z, c.z) << c.script;
    }
}

TEST_F(Cursor, StepsGrowShrinkAndAreAsked) {
    place(0, 0, 0);
    pick("+++{Esc}");
    EXPECT_FLOAT_EQ(VIEW_CURSOR.step, 640);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.sz, 640);
    pick("-_{Esc}");
    EXPECT_FLOAT_EQ(VIEW_CURSOR.sx, 40);
    PICK p = pick("x2.5{Enter}{Right}{Esc}");
    EXPECT_FLOAT_EQ(VIEW_CURSOR.sy, 2.5f);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    pick("x-3{Enter}{Esc}");  // a step that is not positive leaves the axis steps
    EXPECT_FLOAT_EQ(VIEW_CURSOR.step, -3);
    EXPECT_FLOAT_EQ(VIEW_CURSOR.sx, 2.5f);
    pick("x{Esc}{Esc}");
    EXPECT_FLOAT_EQ(VIEW_CURSOR.step, -3);
    EXPECT_EQ(MESSAGES.size(), 0u);
    bool asked = false;
    for (const std::string &t : TEXTS) asked = asked || t.rfind(std::string(T866("Шаг курсора")), 0) == 0;
    EXPECT_TRUE(asked);
}

TEST_F(Cursor, AMoveThatWouldLeaveTheWindowIsRefused) {
    float edge = static_cast<float>(VIEW_STATE.w - VIEW_STATE.cx - 6);  // 6 pixels from the right side
    place(edge, 3, 0);
    PICK p = pick("{Right}{Esc}");
    EXPECT_FLOAT_EQ(p.x, edge);  // kept as it was, not even snapped
    EXPECT_FLOAT_EQ(p.y, 3);
}

TEST_F(Cursor, TheMouseMovesTheCursorFreelyAndItsButtonsEndThePick) {
    place(0, 0, 0);
    PICK p = pick("{Move " + std::to_string(px(37)) + " " + std::to_string(py(23)) + "}{Esc}");
    EXPECT_EQ(p.key, 27);
    EXPECT_FLOAT_EQ(p.x, 37);  // not on a multiple of the step
    EXPECT_FLOAT_EQ(p.y, 23);
    const struct {
        const char *kind;
        int key;
    } buttons[] = {{"Click", ' '}, {"RClick", 13}, {"MClick", 'C'}};
    for (const auto &b : buttons) {
        p = pick(click(b.kind, -41, 17));
        EXPECT_EQ(p.key, b.key) << b.kind;
        EXPECT_FLOAT_EQ(p.x, -41) << b.kind;
        EXPECT_FLOAT_EQ(p.y, 17) << b.kind;
    }
    // A click on the panel ends the pick where the cursor stands.
    p = pick("{Click 300 " + std::to_string(SCREEN_LAYOUT.panel_top + 20) + "}");
    EXPECT_EQ(p.key, ' ');
    EXPECT_FLOAT_EQ(p.x, -41);
}

TEST_F(Cursor, ViewCommandsActWhilePickingAndOtherKeysEndIt) {
    place(0, 0, 0);
    PICK p = pick("R{PgDn}q");
    EXPECT_EQ(p.key, 'q');
    EXPECT_EQ(RIS_COUNT, 2);
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_x, 1.5f);
    p = pick("E");  // plain E ends the pick; only Ctrl+E is a view command here
    EXPECT_EQ(p.key, 'E');
    EXPECT_EQ(RIS_COUNT, 2);
    p = pick("{Ctrl+E}{Esc}");
    EXPECT_EQ(RIS_COUNT, 3);
}

TEST_F(Cursor, TheFigureIsGoneWhenThePickEnds) {
    place(20, -30, 0);
    std::vector<uint8_t> before = graphics();
    pick("{Right}{Move 100 100}{Up}{Esc}");
    EXPECT_EQ(graphics(), before);
}

TEST_F(Cursor, TheCrossHasAStemDownToTheWorkPlane) {
    WID_STD(3);  // front view: the plan's normal Z is screen up
    CURSOR_CROSS(0, 0, 30);
    EXPECT_EQ(RAST_GET(px(0), py(15)), 15);   // the stem from z 30 down to the plane
    EXPECT_EQ(RAST_GET(px(0), py(-5)), 0);    // no further
    // The X line runs one window width either side, dashed 0x7777 from its left end
    // (the first pixel takes the top bit of the pattern).
    int start = px(-static_cast<float>(VIEW_STATE.w));
    for (int x = px(-200); x < px(-200) + 16; ++x) {
        int k = (x - start) & 15;
        EXPECT_EQ(RAST_GET(x, py(30)), ((0x7777 >> (15 - k)) & 1) ? 15 : 0) << x;
    }
    CURSOR_CROSS(0, 0, 30);
    for (uint8_t v : graphics()) ASSERT_EQ(v, 0);
}

TEST_F(Cursor, WindowZoomSortsTheCornersAndEscapeEndsItAtOnce) {
    place(0, 0, 0);
    keys("{Esc}");
    float r[4];
    int key;
    WID_OKNO_ZOOM(r[0], r[1], r[2], r[3], key);
    EXPECT_EQ(key, 27);
    EXPECT_EQ(MESSAGES, std::vector<std::string>{std::string(T866("Окно. Укажите угол"))});
    EXPECT_TRUE(CURSOR_HOOK == CURSOR_CROSS);

    MESSAGES.clear();
    std::vector<uint8_t> before = graphics();
    keys("{Right}{Right}{Up} {Left}{Left}{Left}{Down}{Down}{Down}{Down} ");
    WID_OKNO_ZOOM(r[0], r[1], r[2], r[3], key);
    EXPECT_EQ(key, ' ');
    // Corners (20, 10) and, starting there again, (-10, -30).
    EXPECT_FLOAT_EQ(r[0], -10);
    EXPECT_FLOAT_EQ(r[1], -30);
    EXPECT_FLOAT_EQ(r[2], 20);
    EXPECT_FLOAT_EQ(r[3], 10);
    ASSERT_EQ(MESSAGES.size(), 2u);
    EXPECT_EQ(MESSAGES[1], T866("Окно. Укажите другой угол"));
    EXPECT_EQ(graphics(), before);  // both corner figures erased again
    EXPECT_TRUE(CURSOR_HOOK == CURSOR_CROSS);
}

TEST_F(Cursor, ZoomCommandFitsThePickedWindowUnlessCancelled) {
    place(0, 0, 0);
    keys("{Esc}");
    WID_KOMANDA('Z');
    EXPECT_EQ(RIS_COUNT, 0);
    EXPECT_EQ(VIEW_STATE.scale_x, 1);
    place(0, 0, 0);
    keys(" {Right}{Esc}");  // Escape at the second corner
    WID_KOMANDA('Z');
    EXPECT_EQ(VIEW_STATE.scale_x, 1);
    place(0, 0, 0);
    keys(click("Click", -60, -20) + click("Click", 100, 60));
    WID_KOMANDA('z');
    float sx = 160.0f / (VIEW_STATE.w - 7), sy = 80.0f / (VIEW_STATE.h - 7);
    float want_y = SCREEN_LAYOUT.aspect * sy < sx ? sx / SCREEN_LAYOUT.aspect : sy;
    EXPECT_FLOAT_EQ(VIEW_STATE.scale_y, want_y);
    EXPECT_FLOAT_EQ(VIEW_STATE.off_x, 20);
    EXPECT_FLOAT_EQ(VIEW_STATE.off_y, 20);
    EXPECT_EQ(VIEW_WINDOW_SLOTS[1].scale_y, VIEW_STATE.scale_y);
    EXPECT_EQ(RIS_COUNT, 1);
}

}  // namespace
