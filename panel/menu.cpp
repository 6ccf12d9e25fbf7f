// Menu panel: the items of the running menu, the hot zones of its buttons and
// pad, and the choice of one key while the view commands stay at hand.
#include "panel/menu.h"

#include <cstring>

#include "base/cp866.h"
#include "base/numfmt.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "panel/font.h"
#include "panel/layout.h"
#include "platform/keys.h"

std::string MENU_ITEMS[10];
int MENU_COUNT = 0;
HOT_ZONES_T HOT_ZONES;
bool (*MENU_VIEW_KEY)(uint8_t key) = nullptr;
void (*MENU_VIEW_EXTENDED)(uint8_t code) = nullptr;

namespace {

// Takes y relative to the panel top and stores screen rows, so that MENU_HIT can compare mouse
// positions directly. The order of calls fixes each zone's index; a zone past index 32, the end of
// the array, is dropped.
void menu_add(int x1, int x2, int y1, int y2, uint8_t key, uint8_t code, const char *label) {
    if (HOT_ZONES.last >= 32) return;
    HOT_ZONE &z = HOT_ZONES.zone[++HOT_ZONES.last];
    int t = SCREEN_LAYOUT.panel_top;
    z.x1 = static_cast<int16_t>(x1);
    z.x2 = static_cast<int16_t>(x2);
    z.y1 = static_cast<int16_t>(y1 + t);
    z.y2 = static_cast<int16_t>(y2 + t);
    z.key = key;
    z.code = code;
    std::strncpy(z.label, label, 2);
    // strncpy writes no terminator when the label fills both characters, as "Up" does.
    z.label[2] = 0;
}

void menu_text(const std::string &text, int x, int y) {
    TEXT_OUT(text, x, y, SCREEN_LAYOUT.text_h, SCREEN_LAYOUT.char_w);
}

// Turns the stored screen rows back into panel rows for drawing. With text colour 0 the frame
// moves one pixel inwards, so neighbouring buttons do not share an edge line.
void menu_button(const HOT_ZONE &z) {
    int t = SCREEN_LAYOUT.panel_top;
    int e = PANEL_COLOURS.text == 0 ? 1 : 0;
    int x1 = z.x1, x2 = z.x2, y1 = z.y1 - t, y2 = z.y2 - t;
    DEV_COLOR(PANEL_COLOURS.light);
    DEV_MOVETO(x1 + e, y2 - e);
    DEV_LINETO(x1 + e, y1 + e);
    DEV_LINETO(x2 - e, y1 + e);
    DEV_COLOR(PANEL_COLOURS.dark);
    DEV_MOVETO(x2 - e, y1 + e);
    DEV_LINETO(x2 - e, y2 - e);
    DEV_LINETO(x1 + e, y2 - e);
    DEV_COLOR(PANEL_COLOURS.text);
    if (z.label[0]) menu_text(z.label, x1 + 4, y2 - 4);
}

void menu_arrow(int x1, int y1, int x2, int y2, int x3, int y3) {
    DEV_MOVETO(x1, y1);
    DEV_LINETO(x2, y2);
    DEV_LINETO(x3, y3);
}

// Each arrow is an open angle in an edge cell of the 3 x 3 pad, kept q off the cell's sides. With
// panel_h 56, k is 18 and q is 4, so the left arrow runs through rows 22, 26 and 32.
void menu_pad_arrows() {
    int k = SCREEN_LAYOUT.panel_h / 3, q = k / 4, ph = SCREEN_LAYOUT.panel_h;
    int c0 = 3 * SCREEN_LAYOUT.col_w, c1 = c0 + k, c2 = c1 + k, c3 = c2 + k;
    DEV_COLOR(PANEL_COLOURS.text);
    menu_arrow(c1 - q, k + q, c0 + q, k + 2 * q, c1 - q, 2 * k - q);
    menu_arrow(c2 + q, k + q, c3 - q, k + 2 * q, c2 + q, 2 * k - q);
    menu_arrow(c1 + q, k - q, c1 + 2 * q, q, c2 - q, k - q);
    menu_arrow(c1 + q, 2 * k + q, c1 + 2 * q, ph - q, c2 - q, 2 * k + q);
}

// One choice while the menu waits; 0 asks for another.
uint8_t menu_read_choice() {
    DEV_MOUSEON();
    uint8_t key = DEV_READKEY();
    uint8_t code = 0;
    bool hit = false;
    // Space and Ctrl-E act as a click at the mouse position; off every zone they stay ordinary
    // keys.
    if (key == KEY_SPACE || key == KEY_CTRL_E) {
        int x, y, b;
        DEV_GETMOUSE(x, y, b);
        int z = MENU_HIT(x, y);
        if (z >= 0) {
            key = HOT_ZONES.zone[z].key;
            code = HOT_ZONES.zone[z].code;
            hit = true;
        }
    }
    DEV_MOUSEOFF();
    if (key != 0) {
        // A key the view took comes back as '0', which makes MENU_RUN draw the panel again; Ctrl-Z
        // alone is still handed to the caller.
        if (MENU_VIEW_KEY && MENU_VIEW_KEY(key)) return key == KEY_CTRL_Z ? KEY_CTRL_Z : '0';
        return key;
    }
    // A typed extended key needs a second read for its code. A pad zone has already supplied one,
    // so reading here would take the next keystroke.
    if (!hit) code = DEV_GETKEY();
    if (MENU_VIEW_EXTENDED) MENU_VIEW_EXTENDED(code);
    return 0;
}

}  // namespace

void MENU_ITEM(int n, const std::string &text) {
    if (n < 0 || n > 9) return;
    MENU_ITEMS[n] = text.substr(0, 50);
}

void MENU_ITEM_NUM(int n, const std::string &text, double value, int width, int decimals) {
    if (n < 0 || n > 9) return;
    MENU_ITEMS[n] = MENU_NUM_TEXT(text, value, width, decimals);
}

std::string MENU_NUM_TEXT(const std::string &text, double value, int width, int decimals) {
    std::string line = text;
    if (width > 0) {
        std::string num = decimals > 0 ? NUM_FIX(value, width, decimals) : NUM_INT(NUM_ROUND(value), width);
        num = num.substr(0, 16);
        // Pads so that the number ends at the button's last character cell but for the 3 taken by
        // the " 1 " prefix of MENU_DRAW. With col_w 194 and char_w 7, a 10-character text and a
        // 6-character number get 27 - 10 - 6 - 3 = 8 spaces.
        int k = SCREEN_LAYOUT.col_w / SCREEN_LAYOUT.char_w - static_cast<int>(text.size()) -
                static_cast<int>(num.size()) - 3;
        if (k > 0) line.append(static_cast<size_t>(k), ' ');
        line += num;
    }
    return line.substr(0, 50);
}

// The title must be added first and the nine items next: MENU_HIT skips index 0, and MENU_DRAW
// takes zone i for item i. Items run down each column, so column 1, row 2 gets '6'.
void MENU_ZONES() {
    HOT_ZONES.last = -1;
    int l = SCREEN_LAYOUT.pitch, w = SCREEN_LAYOUT.col_w, ph = SCREEN_LAYOUT.panel_h;
    int s = w / 24, k = ph / 3;
    int r[5] = {0, l, 2 * l + 1, 3 * l + 2, 4 * l + 3};
    menu_add(0, 2 * w, -1, r[1], KEY_ENTER, 0, "");
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            menu_add(col * w, (col + 1) * w, r[row + 1], r[row + 2], static_cast<uint8_t>('1' + 3 * col + row), 0, "");
    static const char letters[] = "FPLAMSNTWQJ;";
    // Twelve buttons 2 * s wide share the third column's top row; for col_w 194 that is 12 * 16 =
    // 192 pixels.
    for (int j = 1; j <= 12; ++j) {
        char label[2] = {letters[j - 1], 0};
        menu_add(2 * w + (j - 1) * 2 * s, 2 * w + j * 2 * s, -1, l, static_cast<uint8_t>(letters[j - 1]), 0, label);
    }
    int c = 3 * w;
    menu_add(c, c + k, 0, k, 'B', 0, "B");
    menu_add(c + k, c + 2 * k, 0, k, 0, KEY_UP, "");
    menu_add(c + 2 * k, c + 3 * k, 0, k, 0, KEY_PGUP, "Up");
    menu_add(c, c + k, k, 2 * k, 0, KEY_LEFT, "");
    menu_add(c + k, c + 2 * k, k, 2 * k, 'R', 0, "R");
    menu_add(c + 2 * k, c + 3 * k, k, 2 * k, 0, KEY_RIGHT, "");
    menu_add(c, c + k, 2 * k, 3 * k, 'Z', 0, "Z");
    menu_add(c + k, c + 2 * k, 2 * k, 3 * k, 0, KEY_DOWN, "");
    menu_add(c + 2 * k, c + 3 * k, 2 * k, 3 * k, 0, KEY_PGDN, "Dn");
}

// The scan does not stop at a hit, so the zone added last wins where zones overlap.
int MENU_HIT(int x, int y) {
    int found = -1;
    for (int i = 1; i <= HOT_ZONES.last; ++i) {
        const HOT_ZONE &z = HOT_ZONES.zone[i];
        if (z.x1 <= x && x < z.x2 && z.y1 <= y && y < z.y2) found = i;
    }
    return found;
}

void MENU_DRAW() {
    MENU_ZONES();
    int max_x = DEV_MAXX(), ph = SCREEN_LAYOUT.panel_h, t = SCREEN_LAYOUT.panel_top;
    PANEL_CLEAR();
    FILL_BOX(0, 0, max_x, ph);
    (void)t;
    for (int i = 0; i <= HOT_ZONES.last; ++i) menu_button(HOT_ZONES.zone[i]);
    menu_pad_arrows();
    DEV_COLOR(PANEL_COLOURS.text);
    menu_text(MENU_ITEMS[0], 70, SCREEN_LAYOUT.pitch - 3);
    for (int i = 1; i <= MENU_COUNT; ++i) {
        const HOT_ZONE &z = HOT_ZONES.zone[i];
        menu_text(std::string(" ") + static_cast<char>('0' + i) + " " + MENU_ITEMS[i], z.x1 + 1, z.y2 - t - 5);
    }
    VIEW_INNER();
    DEV_COLOR(15);
}

// The count is held to 1 .. 9, so items always have a zone. Extended codes only repeat the read,
// without a redraw here.
char MENU_RUN(int count) {
    MENU_COUNT = count < 1 ? 1 : count > 9 ? 9 : count;
    MENU_ZONES();
    for (;;) {
        MENU_DRAW();
        uint8_t key;
        do key = menu_read_choice();
        while (key == 0);
        int d = key - '0';
        // With 4 items, '7' redraws the menu, while 'F' (d = 22) and Enter (d negative) are
        // returned for the caller to judge.
        if (d == 0 || (d > MENU_COUNT && d <= 9)) continue;
        DEV_COLOR(15);
        return static_cast<char>(key);
    }
}
