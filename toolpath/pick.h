// Point picking and inspection: a point from the cursor, typed, or the nearest
// toolpath point; the "Данные" command that shows toolpath points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Result of a pick: n -2 cancelled (Esc, "["), -1 ended (Enter, "]"), 0 a free point, >= 1 a frame.
struct UKAZ_RESULT {
    int32_t n;
    float x, y, z;
    int key;
};

// Shows the prompt and lets the user pick a point.
UKAZ_RESULT UKAZ_TOCHKI(std::string_view prompt);
// The frame nearest to the model point on the screen plane within the window width; frame 1
// when none is that near, and with an empty store (x, y, z then stay). x, y, z become the frame's point.
int32_t UKAZ_NEAREST(float &x, float &y, float &z);
// When set, a further text for message line 3 about a toolpath point "Данные" shows (the
// deviation from a design model); nullptr shows none.
extern std::string (*DANNYE_NOTE)(float x, float y);
// Main-menu item 6 "Данные".
void DANNYE();
