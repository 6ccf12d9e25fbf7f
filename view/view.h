// Projection and view state: screen layout, the view of the model and the
// projected drawing operations.
#pragma once
#include <cstdint>

struct SCREEN_LAYOUT_T {
    int16_t text_h;       // character height of panel texts
    int16_t char_w;       // character width
    int16_t pitch;        // line pitch
    int16_t panel_h;      // panel height
    int16_t col_w;        // column width of the panel buttons
    int16_t panel_top;    // first row of the panel
    float aspect;         // pixel width / pixel height
};
extern SCREEN_LAYOUT_T SCREEN_LAYOUT;

// Builds the screen layout from the device's size and enters graphics mode.
void WID_INIT();
// Projected model-space line in the current window.
void WID_LINE3(float x1, float y1, float z1, float x2, float y2, float z2);
