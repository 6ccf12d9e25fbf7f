// Menu panel: the items of the running menu, the hot zones of its buttons and
// pad, and the choice of one key while the view commands stay at hand.
#pragma once

#include "panel/layout.h"
#include <cstdint>
#include <string>

extern std::string MENU_ITEMS[10];  // 0 the title, 1 .. 9 the items (code page 866, at most 50)
extern int MENU_COUNT;              // items of the running menu


struct HOT_ZONE {
    int16_t x1, x2, y1, y2;  // screen pixels; hit when x1 <= x < x2 and y1 <= y < y2
    uint8_t key;             // the character the zone gives, 0 for an extended code
    uint8_t code;            // the extended code when key is 0
    char label[3];           // drawn on the button
};
struct HOT_ZONES_T {
    HOT_ZONE zone[33];
    int last = -1;  // number of the last zone, -1 when empty
};
extern HOT_ZONES_T HOT_ZONES;

// MENU_ITEMS[n] := text cut to 50 characters.
void MENU_ITEM(int n, const std::string &text);
// MENU_ITEMS[n] := text with a number aligned near the right edge of its button.
void MENU_ITEM_NUM(int n, const std::string &text, double value, int width, int decimals);
// The line MENU_ITEM_NUM stores, for menus that build their lines themselves.
std::string MENU_NUM_TEXT(const std::string &text, double value, int width, int decimals);
// Rebuilds the zones from the screen layout.
void MENU_ZONES();
// The zone hit by screen point (x, y): its index, or -1 (the title bar is never hit).
int MENU_HIT(int x, int y);
// Draws the panel with MENU_ITEMS[0 .. MENU_COUNT].
void MENU_DRAW();
// The view's commands at hand in every menu, plugged by the view: a key, true when the view
// took it (a view command, or X for the grid step); an extended code (turn, pan, zoom).
// Null: the menu passes them by.
extern bool (*MENU_VIEW_KEY)(uint8_t key);
extern void (*MENU_VIEW_EXTENDED)(uint8_t code);
// Shows items 0 .. count and returns the chosen key.
char MENU_RUN(int count);
