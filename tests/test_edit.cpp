// Line editor: keys, both layouts, the legend, the redraw rule and text mode 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/ui_fixture.h"
#include "panel/edit.h"
#include "panel/msg.h"
#include "panel/menu.h"

namespace {

struct DRAWN {
    std::string text;
    int x, y, colour, esc;
};
std::vector<DRAWN> drawn;

void record(const std::string &text, int x0, int y0, int, int, int, int) {
    drawn.push_back({text, x0, y0, DEV_GETCOLOR(), TEXT_ESC});
}

struct EditLine : UI_FIXTURE {
    void SetUp() override {
        UI_FIXTURE::SetUp();
        RUS_MODE = 0;
        drawn.clear();
        TEXT_TRACE = record;
    }
    void TearDown() override {
        TEXT_TRACE = nullptr;
        RUS_MODE = 0;
        UI_FIXTURE::TearDown();
    }
    std::string edit(const std::string &script, std::string s = "", const char *prompt = "Name") {
        keys(script);
        EDIT_LINE(prompt, s);
        return s;
    }
    // Index of the first drawing of text at (x, y) in colour, from index from; -1 when none.
    static int find(const std::string &text, int x, int y, int colour, size_t from = 0) {
        for (size_t i = from; i < drawn.size(); ++i)
            if (drawn[i].text == text && drawn[i].x == x && drawn[i].y == y && drawn[i].colour == colour)
                return static_cast<int>(i);
        return -1;
    }
};

std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

struct KeyCase {
    const char *label;
    const char *script;
    const char *start;
    std::string result;
};

TEST_F(EditLine, KeysEditTheText) {
    const KeyCase cases[] = {
        {"typed", "ab1{Enter}", "", "ab1"},
        {"appended to the offered text", "Z{Enter}", "XY", "XYZ"},
        {"inserted before the cursor", "{Left}{Left}-{Enter}", "abc", "a-bc"},
        {"left stops at the first position", "{Left}{Left}{Left}{Left}-{Enter}", "ab", "-ab"},
        {"right stops after the last", "{Left}{Right}{Right}{Right}-{Enter}", "ab", "ab-"},
        {"delete under the cursor", "{Left}{Left}{Del}{Enter}", "abc", "ac"},
        {"delete after the last does nothing", "{Del}{Enter}", "abc", "abc"},
        {"backspace before the cursor", "{Left}{Bksp}{Enter}", "abc", "ac"},
        {"backspace at position 1 does nothing", "{Left}{Left}{Bksp}{Enter}", "ab", "ab"},
        {"home, end, up and function keys do nothing", "{Home}{End}{F1}{Up}x{Enter}", "ab", "abx"},
        {"escape is a character", "{Esc}{Enter}", "", "\x1b"},
        {"enter in the middle returns the whole text", "{Left}{Left}{Enter}", "abcd", "abcd"},
        {"cyrillic from a keyboard driver stays", "ж{Enter}", "", cp("ж")},
        {"back-slash and bar are characters", "\\|{Enter}", "", "\\|"},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(edit(c.script, c.start), c.result) << c.label;
}

TEST_F(EditLine, CyrillicLayoutThroughTheTable) {
    const KeyCase cases[] = {
        {"privet", "{Ctrl+A}ghbdtn{Enter}", "", cp("привет")},
        {"shifted", "{Ctrl+A}GHBDTN{Enter}", "", cp("ПРИВЕТ")},
        {"number sign gives a Latin N", "{Ctrl+A}#{Enter}", "", "N"},
        {"punctuation row", "{Ctrl+A}\"'$&/?@^|{Enter}", "", cp("Ээ;?.,\":/")},
        {"brackets and braces", "{Ctrl+A}[]{{}}`~,.<>;:{Enter}", "", cp("хъХЪеЕбюБЮжЖ")},
        {"unchanged signs", "{Ctrl+A}!%()*+-=\\_ 09{Enter}", "", "!%()*+-=\\_ 09"},
        {"ctrl-a back to latin", "{Ctrl+A}q{Ctrl+A}q{Enter}", "", cp("й") + "q"},
    };
    for (const KeyCase &c : cases) {
        RUS_MODE = 0;
        EXPECT_EQ(edit(c.script, c.start), c.result) << c.label;
    }
}

TEST_F(EditLine, LayoutTableCoversEveryLetterAndLeavesTheRest) {
    const std::string upper = cp("ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ");
    const std::string lower = cp("фисвуапршолдьтщзйкыегмцчня");
    for (int k = 0; k < 26; ++k) {
        EXPECT_EQ(RUS_KEY('A' + k), static_cast<uint8_t>(upper[k])) << char('A' + k);
        EXPECT_EQ(RUS_KEY('a' + k), static_cast<uint8_t>(lower[k])) << char('a' + k);
    }
    EXPECT_EQ(RUS_KEY(27), 27);
    EXPECT_EQ(RUS_KEY(0xA6), 0xA6);
    EXPECT_EQ(RUS_TAB.size(), 95u);
}

TEST_F(EditLine, ModeIsKeptBetweenCallsAndSetByTheCaller) {
    EXPECT_EQ(edit("{Ctrl+A}d{Enter}"), cp("в"));
    EXPECT_EQ(RUS_MODE, 1);
    EXPECT_EQ(edit("d{Enter}"), cp("в"));
    RUS_MODE = 0;
    EXPECT_EQ(edit("d{Enter}"), "d");
}

TEST_F(EditLine, MouseButtonsArriveAsKeys) {
    // Left a blank, middle the letter C (С in Cyrillic), right ends like Enter.
    EXPECT_EQ(edit("a{Click 5 5}{MClick 5 5}{RClick 5 5}"), "a C");
    RUS_MODE = 1;
    EXPECT_EQ(edit("{MClick 5 5}{Enter}"), cp("С"));
}

TEST_F(EditLine, FullTextLosesItsLastCharacterAndTheCursorStaysInside) {
    std::string full(EDIT_MAX, 'a');
    full.back() = 'z';
    // At the end the typed character itself falls off; Backspace then takes the last one kept.
    EXPECT_EQ(edit("X{Bksp}Y{Enter}", full), std::string(EDIT_MAX - 1, 'a') + "Y");
    // Inside the text the new character stays and the last one is pushed out.
    EXPECT_EQ(edit("{Left}{Left}X{Enter}", full), std::string(EDIT_MAX - 2, 'a') + "Xa");
}

TEST_F(EditLine, PanelLayoutLegendAndTextMode) {
    const int cw = SCREEN_LAYOUT.char_w, lp = SCREEN_LAYOUT.pitch;
    const int y1 = lp, y2 = 2 * lp + 1, y3 = 3 * lp + 1;
    EXPECT_EQ(edit("{Enter}", "ab", "Name"), "ab");
    const int c0 = 4 + 5;
    EXPECT_GE(find("Name    :", 5, y1, 15), 0);
    EXPECT_GE(find("ab", (c0 + 1) * cw, y1, 15), 0);
    EXPECT_GE(find("-", (c0 + 3) * cw, y2, 15), 0);  // p = length + 1
    EXPECT_GE(find(cp("Lat.  Ctrl-A - Рус"), 5, y3, 15), 0);
    EXPECT_GE(find("      ! @ # $ % ^ & * ( )", 325, y3, 15), 0);
    EXPECT_GE(find("Shift 1 2 3 4 5 6 7 8 9 0", 325, y3 + lp, 15), 0);
    EXPECT_GE(find("ab", (c0 + 3 + 3) * cw, y1, 15), 0);  // Enter echoes the text after p + 3 cells
    for (const DRAWN &d : drawn) EXPECT_EQ(d.esc, 1) << d.text;
    EXPECT_EQ(TEXT_ESC, 0);
}

TEST_F(EditLine, CtrlAErasesTheLegendAndDrawsTheOther) {
    const int lp = SCREEN_LAYOUT.pitch, y3 = 3 * lp + 1;
    edit("{Ctrl+A}{Enter}");
    int erased = find(cp("Lat.  Ctrl-A - Рус"), 5, y3, 0);
    int symbols_erased = find("      ! @ # $ % ^ & * ( )", 325, y3, 0);
    int shown = find(cp("Рус.  Ctrl-A - Lat"), 5, y3, 15);
    int symbols = find(cp("      ! \" № ; % : ? * ( )"), 325, y3, 15);
    ASSERT_GE(erased, 0);
    EXPECT_GE(symbols_erased, 0);
    EXPECT_GT(shown, erased);
    EXPECT_GT(symbols, erased);
    EXPECT_GE(find("Shift 1 2 3 4 5 6 7 8 9 0", 325, y3 + lp, 15, shown), 0);
}

TEST_F(EditLine, ChangesDrawTheOldTextInTheBackgroundThenTheNew) {
    const int cw = SCREEN_LAYOUT.char_w, lp = SCREEN_LAYOUT.pitch, y1 = lp, y2 = 2 * lp + 1;
    const int c0 = 1 + 5;
    edit("c{Left}{Enter}", "ab", "P");
    int old_text = find("ab", (c0 + 1) * cw, y1, 0);
    int old_cursor = find("-", (c0 + 3) * cw, y2, 0);
    int new_text = find("abc", (c0 + 1) * cw, y1, 15);
    int new_cursor = find("-", (c0 + 4) * cw, y2, 15);
    ASSERT_GE(old_text, 0);
    EXPECT_GT(old_cursor, old_text);
    EXPECT_GT(new_text, old_cursor);
    EXPECT_GT(new_cursor, new_text);
    // The cursor move erases only the cursor: the text is not drawn again.
    int moved_off = find("-", (c0 + 4) * cw, y2, 0, new_cursor);
    int moved_on = find("-", (c0 + 3) * cw, y2, 15, new_cursor);
    EXPECT_GT(moved_off, new_cursor);
    EXPECT_EQ(moved_on, moved_off + 1);
    // The line is never cleared: its pixels show only the new text's strokes.
    EXPECT_EQ(find("abc", (c0 + 1) * cw, y1, 0), -1);
}

TEST_F(EditLine, RestoresTheColourAndTheDrawingViewport) {
    DEV_COLOR(11);
    edit("x{Enter}");
    EXPECT_EQ(DEV_GETCOLOR(), 11);
    EXPECT_EQ(TEXT_ESC, 0);
    EXPECT_EQ(RAST.vp_x1, VIEW_STATE.x0 + MSG_BORDER);
}

}  // namespace
