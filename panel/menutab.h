// Menus as tables: each row names the key that chooses it, the line it shows and
// what it does; one walker runs every table in the menu panel.
#pragma once
#include <span>
#include <string>
#include <string_view>

// What a menu does once a row's action is done, or on a key no row takes.
enum MENU_AFTER : unsigned char {
    MENU_STAY,   // the menu is shown again
    MENU_LEAVE,  // the menu ends with the chosen key
    MENU_PASS,   // the action hands back a key (for a key no row takes: that key); the table's
                 // passes() says whether the menu ends with it
};

struct MENU_ROW {
    char key = 0;                              // '1' .. '9' an item with its line; other keys act unseen
    std::string_view text = {};                // the line when it is fixed
    std::string (*label)(char key) = nullptr;  // else the line built at every showing (a value, a state)
    void (*act)(char key) = nullptr;           // what choosing the row does; null for nothing
    char (*act_key)(char key) = nullptr;       // instead of act (MENU_PASS): an action that hands back a key
    MENU_AFTER after = MENU_STAY;
};

struct MENU_TABLE {
    std::string_view title = {};             // line 0 when it is fixed
    std::string (*title_label)() = nullptr;  // else line 0 built at every showing
    std::span<const MENU_ROW> rows = {};
    MENU_AFTER other = MENU_STAY;            // for a key no row takes
    bool (*passes)(char key) = nullptr;      // MENU_PASS: true when the handed-back key ends this menu too
};

// The item count of a table: its highest item digit.
int MENU_TABLE_ITEMS(const MENU_TABLE &t);
// Runs the menu until a row or an unlisted key ends it; returns that key (for MENU_PASS, the
// key the action handed back).
char MENU_WALK(const MENU_TABLE &t);
