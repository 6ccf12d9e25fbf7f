// Stroke font: the glyph table, the glyph store built from it, and the text
// drawing through which every screen text reaches the device.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Pairs (code, 255) start a glyph; (x, y) are its pen points, x above 128 a
// move to 256 - x, y above 128 negative; a first byte of 255 ends the table.
constexpr int FONT_TAB_BYTES = 2722;
extern const uint8_t FONT_TAB[FONT_TAB_BYTES];

// The glyph store: each glyph's points contiguous, so a character costs one lookup.
struct FONT_STORE_REC {
    uint8_t count[256];   // points of the code's glyph, 0 = no glyph
    uint16_t first[256];  // index in X, Y of the glyph's first point
    uint8_t X[4001];      // pen x bytes as in FONT_TAB
    uint8_t Y[4001];      // pen y bytes as in FONT_TAB
};
extern FONT_STORE_REC FONT_STORE;

// 0: "\" and "|" switch to and from index size and are not drawn; 1: they switch
// and are drawn (line editor); 2: they are plain characters (file dialog).
extern int16_t TEXT_ESC;

// Called first by every TEXT_VEC with its arguments as passed (--trace-text);
// nullptr when nobody traces.
extern void (*TEXT_TRACE)(const std::string &text, int x0, int y0, int x1, int y1, int x2, int y2);

// Fills the glyph store from FONT_TAB; called once at start-up.
void FONT_LOAD();
// Fills the glyph store from another table of the same encoding (at most bytes long).
void FONT_LOAD_TABLE(const uint8_t *tab, int bytes);
// Text with its base line from (x0, y0) to (x1, y1) over the whole string and the
// cell tops at (x2 - x0, y2 - y0) from it; viewport pixels, current colour and mode.
void TEXT_VEC(std::string_view text, int x0, int y0, int x1, int y1, int x2, int y2);
// Horizontal text, base line from (x, y), cells width apart and height tall.
void TEXT_OUT(std::string_view text, int x, int y, int height, int width);
// Every glyph of the table with its code in hexadecimal, rows of sixteen codes,
// from the top left of the current viewport (the character sheet of the manual).
void FONT_SHEET(int height, int width);
