// Line editor on the panel, with its own Russian typewriter layout and the
// legend that shows the mode and the shifted digit keys.
#include "panel/edit.h"

#include <algorithm>

#include "platform/keys.h"
#include "base/cp866.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "panel/font.h"
#include "panel/menu.h"
#include "panel/layout.h"

int16_t RUS_MODE = 0;

namespace {

// The keys that differ from themselves on the Russian layout and what each gives,
// character by character; every other code 32 .. 126 gives itself.
constexpr auto RUS_KEYS = CP866_MAKE(
    "\"#$&',./:;<>?@[]^`{|}~"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz");
constexpr auto RUS_GIVES = CP866_MAKE(
    "ЭN;?эбю.ЖжБЮ,\"хъ:еХ/ЪЕ"
    "ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ"
    "фисвуапршолдьтщзйкыегмцчня");
static_assert(RUS_KEYS.len == RUS_GIVES.len, "every key of the layout needs its character");

constexpr std::array<uint8_t, 95> rus_build() {
    std::array<uint8_t, 95> t{};
    for (int c = 32; c <= 126; ++c) t[c - 32] = static_cast<uint8_t>(c);
    for (std::size_t i = 0; i < RUS_KEYS.len; ++i)
        t[static_cast<uint8_t>(RUS_KEYS.s[i]) - 32] = static_cast<uint8_t>(RUS_GIVES.s[i]);
    return t;
}

// ---- drawing

struct EDIT_LEGEND {
    std::string_view mode;     // at (5, y3)
    std::string_view symbols;  // at (325, y3), each symbol above its digit
};
const EDIT_LEGEND EDIT_LEGENDS[2] = {
    {T866("Lat.  Ctrl-A - Рус"), "      ! @ # $ % ^ & * ( )"},
    {T866("Рус.  Ctrl-A - Lat"), T866("      ! \" № ; % : ? * ( )")},
};
const std::string_view EDIT_SHIFT_LINE = "Shift 1 2 3 4 5 6 7 8 9 0";

// Where the editor draws on the panel for the running call.
struct EDIT_PLACE {
    int c0;      // cells before the first character of the text
    int th, cw;  // character height and width
    int y1, y2, y3, lp;  // text line, cursor line, first legend line, line pitch
};

void edit_text(const EDIT_PLACE &e, std::string_view t, int x, int y) { TEXT_OUT(t, x, y, e.th, e.cw); }

void edit_cursor(const EDIT_PLACE &e, int p, int colour) {
    DEV_COLOR(colour);
    edit_text(e, "-", (e.c0 + p) * e.cw, e.y2);
}

// The text and its cursor; drawn in the background colour they vanish, as the line is never cleared.
void edit_show(const EDIT_PLACE &e, const std::string &s, int p, int colour) {
    DEV_COLOR(colour);
    edit_text(e, s, (e.c0 + 1) * e.cw, e.y1);
    edit_cursor(e, p, colour);
}

void edit_legend(const EDIT_PLACE &e, int colour) {
    const EDIT_LEGEND &l = EDIT_LEGENDS[RUS_MODE != 0 ? 1 : 0];
    DEV_COLOR(colour);
    edit_text(e, l.mode, 5, e.y3);
    edit_text(e, l.symbols, 325, e.y3);
    edit_text(e, EDIT_SHIFT_LINE, 325, e.y3 + e.lp);
}

// ---- editing; each change erases the old picture and draws the new one

void edit_change(const EDIT_PLACE &e, std::string &s, int &p, const std::string &ns, int np) {
    edit_show(e, s, p, PANEL_COLOURS.background);
    s = ns;
    p = np;
    edit_show(e, s, p, PANEL_COLOURS.text);
}

void edit_move(const EDIT_PLACE &e, int &p, int np) {
    edit_cursor(e, p, PANEL_COLOURS.background);
    p = np;
    edit_cursor(e, p, PANEL_COLOURS.text);
}

void edit_extended(const EDIT_PLACE &e, std::string &s, int &p, uint8_t code) {
    int len = static_cast<int>(s.size());
    if (code == KEY_LEFT && p > 1) edit_move(e, p, p - 1);
    if (code == KEY_RIGHT && p <= len) edit_move(e, p, p + 1);
    if (code == KEY_DEL && p <= len) edit_change(e, s, p, std::string(s).erase(p - 1, 1), p);
}

void edit_insert(const EDIT_PLACE &e, std::string &s, int &p, uint8_t code) {
    if (RUS_MODE != 0) code = RUS_KEY(code);
    std::string ns = s;
    ns.insert(ns.begin() + (p - 1), static_cast<char>(code));
    if (ns.size() > static_cast<size_t>(EDIT_MAX)) ns.resize(EDIT_MAX);
    // A character typed after the 255th is lost, and the cursor stays after the last one.
    int np = std::min(p + 1, static_cast<int>(ns.size()) + 1);
    edit_change(e, s, p, ns, np);
}

}  // namespace

const std::array<uint8_t, 95> RUS_TAB = rus_build();

uint8_t RUS_KEY(uint8_t code) {
    // Codes outside the table (control codes, or Cyrillic a keyboard driver already gave) stay as typed.
    if (code < 32 || code > 126) return code;
    return RUS_TAB[code - 32];
}

void EDIT_LINE(std::string_view prompt, std::string &s) {
    const SCREEN_LAYOUT_T &l = SCREEN_LAYOUT;
    EDIT_PLACE e{static_cast<int>(prompt.size()) + 5, l.text_h, l.char_w, l.pitch, 2 * l.pitch + 1,
                 3 * l.pitch + 1, l.pitch};
    if (s.size() > static_cast<size_t>(EDIT_MAX)) s.resize(EDIT_MAX);
    TEXT_ESC = 1;  // the user sees every character typed, back-slash and bar included
    int colour = DEV_GETCOLOR();
    PANEL_CLEAR();
    DEV_COLOR(PANEL_COLOURS.text);
    edit_text(e, std::string(prompt) + "    :", 5, e.y1);
    int p = static_cast<int>(s.size()) + 1;
    edit_show(e, s, p, PANEL_COLOURS.text);
    edit_legend(e, PANEL_COLOURS.text);
    for (;;) {
        uint8_t key = DEV_GETKEY();
        if (key == 0) {
            edit_extended(e, s, p, DEV_GETKEY());
        } else if (key == KEY_BKSP) {
            if (p > 1) edit_change(e, s, p, std::string(s).erase(p - 2, 1), p - 1);
        } else if (key == KEY_ENTER) {
            break;
        } else if (key == KEY_CTRL_A) {
            edit_legend(e, PANEL_COLOURS.background);
            RUS_MODE = static_cast<int16_t>(RUS_MODE != 0 ? 0 : 1);
            edit_legend(e, PANEL_COLOURS.text);
        } else {
            edit_insert(e, s, p, key);
        }
    }
    DEV_COLOR(PANEL_COLOURS.text);
    edit_text(e, s, (e.c0 + p + 3) * e.cw, e.y1);
    DEV_DELAY(100);
    DEV_COLOR(colour);
    TEXT_ESC = 0;
    VIEW_INNER();
}

void EDIT_FILE_NAME(std::string_view prompt, std::string &s) {
    EDIT_LINE(prompt, s);
    std::string clean;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) clean.push_back(c);
    s = clean;
}
