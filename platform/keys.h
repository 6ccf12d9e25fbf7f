// Key vocabulary: the codes every reader of keys sees, the names key scripts give
// them, and the two choices every prompt and menu tells apart (confirm, cancel).
#pragma once
#include <cstdint>
#include <string_view>

// Character codes.
constexpr uint8_t KEY_CTRL_A = 1, KEY_CTRL_B = 2, KEY_CTRL_D = 4, KEY_CTRL_E = 5, KEY_BKSP = 8, KEY_TAB = 9, KEY_ENTER = 13,
                  KEY_CTRL_N = 14, KEY_CTRL_P = 16, KEY_CTRL_R = 18, KEY_CTRL_V = 22, KEY_CTRL_Z = 26,
                  KEY_ESC = 27, KEY_SPACE = 32;
// Extended codes: the byte that follows a 0.
constexpr uint8_t KEY_F1 = 59, KEY_HOME = 71, KEY_UP = 72, KEY_PGUP = 73, KEY_LEFT = 75, KEY_RIGHT = 77,
                  KEY_END = 79, KEY_DOWN = 80, KEY_PGDN = 81, KEY_INS = 82, KEY_DEL = 83,
                  KEY_CTRL_LEFT = 115, KEY_CTRL_RIGHT = 116, KEY_CTRL_END = 117, KEY_CTRL_PGDN = 118,
                  KEY_CTRL_HOME = 119, KEY_CTRL_PGUP = 132, KEY_CTRL_UP = 141, KEY_CTRL_DOWN = 145,
                  KEY_ALT_UP = 152, KEY_ALT_LEFT = 155, KEY_ALT_RIGHT = 157, KEY_ALT_DOWN = 160;

// One key that is not a character of text, as the PC keyboard delivers it.
struct KEY_NAMED {
    const char *name;        // as key scripts write it between braces
    uint8_t ch, scan;        // a character with its scan code, or 0 and the extended code
    uint8_t ctrl, alt;       // the extended code with Ctrl or Alt held ("Ctrl+" name), 0 for none
};
extern const KEY_NAMED KEY_NAMES[];
extern const int KEY_NAME_COUNT;
// Scan codes of the letter keys A .. Z (what Ctrl+letter delivers with its control code).
extern const uint8_t KEY_LETTER_SCAN[26];

// The named key called name, or null.
const KEY_NAMED *KEY_FIND(std::string_view name);
// Enter or "]": a prompt or menu accepts.
inline bool KEY_IS_CONFIRM(int key) { return key == KEY_ENTER || key == ']'; }
// Escape or "[": a prompt or menu gives up.
inline bool KEY_IS_CANCEL(int key) { return key == KEY_ESC || key == '['; }
// Either of them: a key that ends a prompt or a pick one way or the other.
inline bool KEY_ENDS_PROMPT(int key) { return KEY_IS_CONFIRM(key) || KEY_IS_CANCEL(key); }
