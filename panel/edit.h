// Line editor on the panel, with its own Russian typewriter layout for screens
// that run without a Russian keyboard driver.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// 0 Latin, 1 Cyrillic; set to 0 when the screen starts, flipped by Ctrl-A, kept between calls.
extern int16_t RUS_MODE;

// Code page 866 byte for each key code 32 .. 126 on the Russian (ЙЦУКЕН) layout, index code - 32.
extern const std::array<uint8_t, 95> RUS_TAB;

// The longest text the editor holds.
inline constexpr int EDIT_MAX = 255;

// The byte a typed key gives in Cyrillic mode: through RUS_TAB for 32 .. 126, itself otherwise.
uint8_t RUS_KEY(uint8_t code);
// Edits s on the panel after the prompt until Enter (or the right mouse button); no cancel.
void EDIT_LINE(std::string_view prompt, std::string &s);
// EDIT_LINE for a file name: control codes typed into it (Esc is one) are dropped, as no
// name on the disk should carry them.
void EDIT_FILE_NAME(std::string_view prompt, std::string &s);
