// Screen layout and the window the panel hands the viewport back to.
#include "panel/layout.h"

#include "panel/dev.h"

// The starting values equal what WID_LAYOUT computes for maxima 639 and 479, for example panel_top
// = 479 - 56 = 423.
SCREEN_LAYOUT_T SCREEN_LAYOUT = {7, 7, 13, 56, 194, 423, 0.99179f};
PANEL_COLOURS_T PANEL_COLOURS = {15, 0, 9, 9, 9};

void (*PANEL_WINDOW_HOOK)(int16_t &x0, int16_t &y0, int16_t &w, int16_t &h) = nullptr;

void WID_LAYOUT() {
    int max_x = DEV_MAXX(), max_y = DEV_MAXY();
    SCREEN_LAYOUT_T &l = SCREEN_LAYOUT;
    // Up to max_y 499 the height is 7, then it grows by one per 50 rows: 599 gives 11 - 2 = 9.
    l.text_h = static_cast<int16_t>(max_y / 50 < 9 ? 7 : max_y / 50 - 2);
    l.char_w = static_cast<int16_t>(max_x > 800 ? 10 : 7);
    l.pitch = static_cast<int16_t>(l.text_h + 6);
    l.panel_h = static_cast<int16_t>(4 * l.text_h + 28);
    // Leaves a strip panel_h wide to the right of the three columns, which the square pad of
    // MENU_ZONES fills.
    l.col_w = static_cast<int16_t>((max_x - l.panel_h) / 3);
    l.panel_top = static_cast<int16_t>(max_y - l.panel_h);
    l.aspect = (172.0f / static_cast<float>(max_x)) / (130.0f / static_cast<float>(max_y));
}

void PANEL_WINDOW(int16_t &x0, int16_t &y0, int16_t &w, int16_t &h) {
    x0 = y0 = w = h = 0;
    if (PANEL_WINDOW_HOOK) PANEL_WINDOW_HOOK(x0, y0, w, h);
}
