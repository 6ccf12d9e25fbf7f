// Menu panel: the items of the running menu and the choice of one key.
#pragma once
#include <string>

extern std::string MENU_ITEMS[10];  // 0 the title, 1 .. 9 the items (code page 866, at most 50)

// MENU_ITEMS[n] := text cut to 50 characters.
void MENU_ITEM(int n, const std::string &text);
// MENU_ITEMS[n] := text with a number aligned near the right edge of its button.
void MENU_ITEM_NUM(int n, const std::string &text, double value, int width, int decimals);
// Shows items 0 .. count and returns the chosen key.
char MENU_RUN(int count);
