// Screen layout of the panel and the drawing area, from the device's size, and the
// window the view draws in, as the panel needs it to hand the viewport back.
#pragma once

#include <cstdint>

struct SCREEN_LAYOUT_T {
    int16_t text_h;     // character height of panel texts
    int16_t char_w;     // character width
    int16_t pitch;      // line pitch: text height + 6
    int16_t panel_h;    // panel height: 4 text heights + 28
    int16_t col_w;      // column width of the panel buttons
    int16_t panel_top;  // first screen row of the panel
    float aspect;       // pixel width / pixel height on a 172 x 130 screen
};
extern SCREEN_LAYOUT_T SCREEN_LAYOUT;

// Colours of the panel.
struct PANEL_COLOURS_T {
    int16_t text, background, light, dark, frame;
};
extern PANEL_COLOURS_T PANEL_COLOURS;  // 15, 0, 9, 9, 9; the other scheme 0, 7, 15, 0, 7

// SCREEN_LAYOUT from the device's size.
void WID_LAYOUT();

// A window on the screen in pixels.
struct PANEL_WINDOW_T {
    int16_t x0, y0, w, h;
};
// The current window on the screen; the view plugs it (null: no window yet, all 0).
extern void (*PANEL_WINDOW_HOOK)(int16_t &x0, int16_t &y0, int16_t &w, int16_t &h);
// The window through the hook.
void PANEL_WINDOW(int16_t &x0, int16_t &y0, int16_t &w, int16_t &h);
