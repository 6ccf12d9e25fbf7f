// Key vocabulary: the named keys shared by the key scripts and the window backend.
#include "platform/keys.h"

const KEY_NAMED KEY_NAMES[] = {
    {"Enter", KEY_ENTER, 28, 0, 0},
    {"Esc", KEY_ESC, 1, 0, 0},
    {"Tab", KEY_TAB, 15, 0, 0},
    {"Bksp", KEY_BKSP, 14, 0, 0},
    {"Space", KEY_SPACE, 57, 0, 0},
    {"Up", 0, KEY_UP, KEY_CTRL_UP, KEY_ALT_UP},
    {"Down", 0, KEY_DOWN, KEY_CTRL_DOWN, KEY_ALT_DOWN},
    {"Left", 0, KEY_LEFT, KEY_CTRL_LEFT, KEY_ALT_LEFT},
    {"Right", 0, KEY_RIGHT, KEY_CTRL_RIGHT, KEY_ALT_RIGHT},
    {"Home", 0, KEY_HOME, KEY_CTRL_HOME, 0},
    {"End", 0, KEY_END, KEY_CTRL_END, 0},
    {"PgUp", 0, KEY_PGUP, KEY_CTRL_PGUP, 0},
    {"PgDn", 0, KEY_PGDN, KEY_CTRL_PGDN, 0},
    {"Del", 0, KEY_DEL, 0, 0},
    {"Ins", 0, KEY_INS, 0, 0},
    {"F1", 0, KEY_F1, 0, 0},
    {"F2", 0, KEY_F1 + 1, 0, 0},
    {"F3", 0, KEY_F1 + 2, 0, 0},
    {"F4", 0, KEY_F1 + 3, 0, 0},
    {"F5", 0, KEY_F1 + 4, 0, 0},
    {"F6", 0, KEY_F1 + 5, 0, 0},
    {"F7", 0, KEY_F1 + 6, 0, 0},
    {"F8", 0, KEY_F1 + 7, 0, 0},
    {"F9", 0, KEY_F1 + 8, 0, 0},
    {"F10", 0, KEY_F1 + 9, 0, 0},
};
const int KEY_NAME_COUNT = sizeof KEY_NAMES / sizeof KEY_NAMES[0];

const uint8_t KEY_LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

const KEY_NAMED *KEY_FIND(std::string_view name) {
    for (const KEY_NAMED &k : KEY_NAMES)
        if (name == k.name) return &k;
    return nullptr;
}
