// Tests of the stroke font: the table's encoding, the glyph store, pen moves of
// the telling glyphs, escapes, the too-small rule and exclusive-or text.
#include "panel/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "base/cp866.h"
#include "panel/dev.h"

namespace {

struct PEN {
    bool line;  // false: move
    int x, y;
    bool operator==(const PEN &o) const { return line == o.line && x == o.x && y == o.y; }
};

std::vector<PEN> PENS;

void record_move(int x, int y) { PENS.push_back({false, x, y}); }
void record_line(int x, int y) { PENS.push_back({true, x, y}); }

// Codes the font must hold: the blank, digits, Latin letters, the Cyrillic
// letters of code page 866 with Ё ё, the numero sign and the listed signs.
std::set<int> listed_codes() {
    std::set<int> s;
    for (int c = '0'; c <= '9'; ++c) s.insert(c);
    for (int c = 'A'; c <= 'Z'; ++c) s.insert(c);
    for (int c = 'a'; c <= 'z'; ++c) s.insert(c);
    for (int c = 0x80; c <= 0xAF; ++c) s.insert(c);  // А .. Я, а .. п
    for (int c = 0xE0; c <= 0xEF; ++c) s.insert(c);  // р .. я
    for (char c : std::string(" -.,:;()`+@#*=_/\"?!%&^$[]><\\|'{}~")) s.insert(c);
    s.insert(0xF0);  // Ё
    s.insert(0xF1);  // ё
    s.insert(0xFC);  // №
    return s;
}

// Records the pen; TEXT_ESC, the trace hook and the device table are restored after.
class FontTest : public ::testing::Test {
protected:
    DEVICE_OPS saved_ops = DEVICE_TABLE;
    int16_t saved_esc = TEXT_ESC;
    void SetUp() override {
        FONT_LOAD();
        PENS.clear();
        DEVICE_TABLE.moveto = record_move;
        DEVICE_TABLE.lineto = record_line;
        TEXT_ESC = 0;
        TEXT_TRACE = nullptr;
    }
    void TearDown() override {
        DEVICE_TABLE = saved_ops;
        TEXT_ESC = saved_esc;
        TEXT_TRACE = nullptr;
        FONT_LOAD();
    }
    // Pen moves [from, from + n) of the recording.
    static std::vector<PEN> pens(size_t from, size_t n) {
        if (from + n > PENS.size()) return {};
        return std::vector<PEN>(PENS.begin() + from, PENS.begin() + from + n);
    }
};

// The "0" of the table, pen moves in glyph units: move, then eight lines.
const int ZERO[9][2] = {{10, 10}, {10, 60}, {20, 70}, {40, 70}, {50, 60},
                        {50, 10}, {40, 0},  {20, 0},  {10, 10}};

// ---------------------------------------------------------------- the table

TEST(FontTable, EncodingHoldsTheListedGlyphsExactly) {
    int headers = 0, points = 0, end = -1;
    std::set<int> codes;
    bool in_glyph = false, first_point = false;
    for (int i = 0; i + 1 < FONT_TAB_BYTES; i += 2) {
        int p = FONT_TAB[i], q = FONT_TAB[i + 1];
        if (p == 255) {
            end = i;
            break;
        }
        if (q == 255) {
            ++headers;
            EXPECT_TRUE(codes.insert(p).second) << "duplicate glyph " << p;
            in_glyph = first_point = true;
            continue;
        }
        ASSERT_TRUE(in_glyph) << "point before the first header at byte " << i;
        ++points;
        bool move = p > 128;
        int x = move ? 256 - p : p;
        int y = q > 128 ? q - 256 : q;
        // a glyph that began with a line would draw from where the last one ended
        if (first_point) {
            EXPECT_TRUE(move) << "glyph " << *codes.rbegin() << " starts with a line";
        }
        first_point = false;
        EXPECT_GE(x, 2) << "byte " << i;
        EXPECT_LE(x, 110) << "byte " << i;
        EXPECT_GE(y, -70) << "byte " << i;
        EXPECT_LE(y, 127) << "byte " << i;
    }
    EXPECT_EQ(end, FONT_TAB_BYTES - 2);
    EXPECT_EQ(headers, 162);
    EXPECT_EQ(points, 1198);
    EXPECT_EQ(codes, listed_codes());
}

TEST(FontTable, TellingGlyphsAreAsGiven) {
    auto glyph = [](int code) {
        std::vector<PEN> g;
        int i = 0;
        while (i + 1 < FONT_TAB_BYTES && !(FONT_TAB[i] == code && FONT_TAB[i + 1] == 255)) i += 2;
        for (i += 2; i + 1 < FONT_TAB_BYTES && FONT_TAB[i] != 255 && FONT_TAB[i + 1] != 255; i += 2) {
            bool move = FONT_TAB[i] > 128;
            g.push_back({!move, move ? 256 - FONT_TAB[i] : FONT_TAB[i], FONT_TAB[i + 1]});
        }
        return g;
    };
    std::vector<PEN> zero;
    for (int i = 0; i < 9; ++i) zero.push_back({i > 0, ZERO[i][0], ZERO[i][1]});
    EXPECT_EQ(glyph('0'), zero);
    EXPECT_EQ(glyph('\\'), (std::vector<PEN>{{false, 20, 70}, {true, 50, 0}}));
    EXPECT_EQ(glyph('|'), (std::vector<PEN>{{false, 30, 70}, {true, 30, 0}}));
}

// ---------------------------------------------------------------- the glyph store

TEST(FontLoad, StoreHoldsEveryPointContiguously) {
    FONT_LOAD();
    int total = 0;
    std::set<int> listed = listed_codes();
    for (int c = 0; c < 256; ++c) {
        total += FONT_STORE.count[c];
        if (!listed.count(c)) {
            EXPECT_EQ(FONT_STORE.count[c], 0) << "code " << c;
        } else if (c != ' ') {
            EXPECT_GT(FONT_STORE.count[c], 0) << "code " << c;
        }
    }
    EXPECT_EQ(total, 1198);
    // the table is in code order, so each glyph follows the one before
    int next = 0;
    for (int c = 0; c < 256; ++c) {
        if (FONT_STORE.count[c] == 0) continue;
        EXPECT_EQ(FONT_STORE.first[c], next) << "code " << c;
        next += FONT_STORE.count[c];
    }
    EXPECT_EQ(FONT_STORE.count[0xF2], 0);  // Є is not in the font
    EXPECT_EQ(FONT_STORE.count[0xE0], 10);  // р: its header byte 0xE0 is no move
}

TEST(FontLoad, DuplicatesStrayPointsAndTheEndMarker) {
    const uint8_t tab[] = {
        246, 5,                    // a point before any header belongs to nobody
        'A', 255, 246, 0, 10, 70,  // A: two points
        'B', 255, 236, 0,          // B: one point
        'A', 255, 200, 0, 10, 10,  // a later A is ignored
        'C', 255, 226, 3,          // C: one point
        255, 0,                    // end of the table
        'D', 255, 246, 0,          // never read
    };
    FONT_LOAD_TABLE(tab, sizeof tab);
    EXPECT_EQ(FONT_STORE.count['A'], 2);
    EXPECT_EQ(FONT_STORE.first['A'], 0);
    EXPECT_EQ(FONT_STORE.X[0], 246);
    EXPECT_EQ(FONT_STORE.Y[1], 70);
    EXPECT_EQ(FONT_STORE.count['B'], 1);
    EXPECT_EQ(FONT_STORE.first['B'], 2);
    EXPECT_EQ(FONT_STORE.count['C'], 1);
    EXPECT_EQ(FONT_STORE.first['C'], 3);
    EXPECT_EQ(FONT_STORE.X[3], 226);
    EXPECT_EQ(FONT_STORE.count['D'], 0);
    FONT_LOAD();
}

TEST(FontLoad, ReadsAtMostTheTablesPairsAndCapsAGlyphAt255Points) {
    // glyphs of 99 points and no end marker: reading stops after as many pairs as the
    // table holds, inside the last glyph
    const int pairs = FONT_TAB_BYTES / 2, glyphs = pairs / 100 + 1, last = glyphs;
    std::vector<uint8_t> tab;
    for (int g = 0; g < glyphs + 2; ++g) {
        tab.push_back(static_cast<uint8_t>(1 + g));
        tab.push_back(255);
        for (int i = 0; i < 99; ++i) tab.insert(tab.end(), {20, 0});
    }
    FONT_LOAD_TABLE(tab.data(), static_cast<int>(tab.size()));
    EXPECT_EQ(FONT_STORE.count[last - 1], 99);
    EXPECT_EQ(FONT_STORE.count[last], pairs - (glyphs - 1) * 100 - 1);
    EXPECT_EQ(FONT_STORE.first[last], (glyphs - 1) * 99);
    EXPECT_EQ(FONT_STORE.count[last + 1], 0);

    // a byte count cannot hold 300 points; the glyph keeps its first 255
    tab.assign({'A', 255});
    for (int i = 0; i < 300; ++i) tab.insert(tab.end(), {20, 0});
    tab.insert(tab.end(), {'B', 255, 246, 0, 255, 255});
    FONT_LOAD_TABLE(tab.data(), static_cast<int>(tab.size()));
    EXPECT_EQ(FONT_STORE.count['A'], 255);
    EXPECT_EQ(FONT_STORE.count['B'], 1);
    EXPECT_EQ(FONT_STORE.first['B'], 255);
    FONT_LOAD();
}

// ---------------------------------------------------------------- pen moves

struct ZERO_CASE {
    const char *name;
    int x0, y0, x1, y1, x2, y2;
    // hand-computed pixels of the nine points
    int want[9][2];
};

// 7 x 7 at (10, 20): x = 10 + gx*7 div 70, y = 20 - gy*7 div 70.
// 14 x 14 at (0, 0): halves of the glyph units, y up is negative.
// Written upwards at (0, 0), base line (0, -7), up vector (-7, 0):
// x = -gy div 10, y = -gx div 10.
const ZERO_CASE ZERO_CASES[] = {
    {"panel_7x7", 10, 20, 17, 20, 10, 13,
     {{11, 19}, {11, 14}, {12, 13}, {14, 13}, {15, 14}, {15, 19}, {14, 20}, {12, 20}, {11, 19}}},
    {"large_14x14", 0, 0, 14, 0, 0, -14,
     {{2, -2}, {2, -12}, {4, -14}, {8, -14}, {10, -12}, {10, -2}, {8, 0}, {4, 0}, {2, -2}}},
    {"upwards_7x7", 0, 0, 0, -7, -7, 0,
     {{-1, -1}, {-6, -1}, {-7, -2}, {-7, -4}, {-6, -5}, {-1, -5}, {0, -4}, {0, -2}, {-1, -1}}},
};

TEST_F(FontTest, ZeroOctagonPenMoves) {
    for (const ZERO_CASE &c : ZERO_CASES) {
        PENS.clear();
        TEXT_VEC("0", c.x0, c.y0, c.x1, c.y1, c.x2, c.y2);
        std::vector<PEN> want;
        for (int i = 0; i < 9; ++i) want.push_back({i > 0, c.want[i][0], c.want[i][1]});
        EXPECT_EQ(PENS, want) << c.name;
    }
}

TEST_F(FontTest, TextOutIsTextVecOverTheWholeLength) {
    struct CALL {
        std::string text;
        int v[6];
    };
    static std::vector<CALL> calls;
    calls.clear();
    TEXT_TRACE = [](const std::string &t, int x0, int y0, int x1, int y1, int x2, int y2) {
        calls.push_back({t, {x0, y0, x1, y1, x2, y2}});
    };
    TEXT_OUT("AB", 5, 20, 7, 8);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "AB");
    EXPECT_EQ(std::vector<int>(calls[0].v, calls[0].v + 6), (std::vector<int>{5, 20, 21, 20, 5, 13}));
    TEXT_OUT("", 5, 20, 7, 8);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(PENS.size() > 0);
    PENS.clear();
    TEXT_VEC("", 0, 0, 10, 0, 0, -7);  // nothing to divide the base line by
    TEXT_VEC("A", 5, 5, 5, 5, 5, 5);   // no base line and no height
    EXPECT_TRUE(PENS.empty());
    EXPECT_EQ(calls.size(), 3u);  // the trace sees every call as passed
}

TEST_F(FontTest, BackSlashAndBarAsPlainCharacters) {
    TEXT_ESC = 2;
    // at 70 x 70 one glyph unit is one pixel: (gx, 70 - gy) from (0, 70)
    TEXT_OUT("\\", 0, 70, 70, 70);
    EXPECT_EQ(PENS, (std::vector<PEN>{{false, 20, 0}, {true, 50, 70}}));
    PENS.clear();
    TEXT_OUT("|", 0, 70, 70, 70);
    EXPECT_EQ(PENS, (std::vector<PEN>{{false, 30, 0}, {true, 30, 70}}));
}

TEST_F(FontTest, CodeWithoutGlyphKeepsItsPlace) {
    for (std::string gap : {std::string("\x7F"), std::string("\xF2")}) {  // DEL and Є have no glyph
        PENS.clear();
        TEXT_OUT("0" + gap + "0", 0, 100, 70, 70);
        ASSERT_EQ(PENS.size(), 18u);
        EXPECT_EQ(PENS[0], (PEN{false, 10, 90}));
        EXPECT_EQ(PENS[9], (PEN{false, 150, 90}));  // third cell, 140 pixels on
    }
}

TEST_F(FontTest, EveryGlyphStartsWithAMoveAndDraws) {
    for (int c : listed_codes()) {
        if (c == ' ') continue;
        PENS.clear();
        TEXT_ESC = 2;
        TEXT_OUT(std::string(1, static_cast<char>(c)), 0, 100, 70, 70);
        ASSERT_FALSE(PENS.empty()) << "code " << c;
        EXPECT_FALSE(PENS[0].line) << "code " << c;
        EXPECT_TRUE(std::any_of(PENS.begin(), PENS.end(), [](const PEN &p) { return p.line; }))
            << "code " << c;
        // within the cell's rows: 127 above and 70 below the base line
        for (const PEN &p : PENS) {
            EXPECT_GE(p.y, 100 - 127) << "code " << c;
            EXPECT_LE(p.y, 100 + 70) << "code " << c;
        }
    }
    PENS.clear();
    TEXT_OUT(T866("р"), 0, 100, 70, 70);
    EXPECT_EQ(PENS.size(), FONT_STORE.count[0xE0]);
}

// ---------------------------------------------------------------- escapes

// First pen move of a "0" drawn at cell origin (px, py) in a 70 x 70 text: the
// glyph point (10, 10) at scale 70/d, divisions truncating.
PEN zero_start(int px, int py, int d) { return {false, px + 700 / d, py - 700 / d}; }

TEST_F(FontTest, EscapeModes) {
    struct CASE {
        const char *name;
        int esc;
        std::string text;
        std::vector<PEN> want;     // first pen move of each drawn glyph
        std::vector<size_t> pens;  // its points: 9 for "0", 2 for a back-slash
    };
    // 70 x 70 text at (0, 100), so the step is 70 pixels and b = (0, -70).
    // Subscript: shift (0, 17.5), rounded to the even 18; index size d = 100.
    // Superscript: shift (0, -52.5), rounded to the even -52.
    const CASE cases[] = {
        {"mode0_subscript", 0, "0\\0\\0",
         {zero_start(0, 100, 70), zero_start(70, 118, 100), zero_start(140, 100, 70)}, {9, 9, 9}},
        {"mode0_superscript", 0, "0|0|0",
         {zero_start(0, 100, 70), zero_start(70, 48, 100), zero_start(140, 100, 70)}, {9, 9, 9}},
        {"mode0_either_escape_ends", 0, "\\0|0",
         {zero_start(0, 118, 100), zero_start(70, 100, 70)}, {9, 9}},
        // the back-slash itself drawn at index size: move (20, 70) * 0.7
        {"mode1_drawn_too", 1, "0\\0",
         {zero_start(0, 100, 70), {false, 70 + 14, 118 - 49}, zero_start(140, 118, 100)}, {9, 2, 9}},
        {"mode2_plain", 2, "0\\0",
         {zero_start(0, 100, 70), {false, 70 + 20, 100 - 70}, zero_start(140, 100, 70)}, {9, 2, 9}},
    };
    for (const CASE &c : cases) {
        PENS.clear();
        TEXT_ESC = static_cast<int16_t>(c.esc);
        TEXT_OUT(c.text, 0, 100, 70, 70);
        size_t total = 0;
        for (size_t n : c.pens) total += n;
        ASSERT_EQ(PENS.size(), total) << c.name;
        std::vector<PEN> starts;
        for (size_t i = 0, g = 0; g < c.pens.size(); i += c.pens[g++]) starts.push_back(PENS[i]);
        EXPECT_EQ(starts, c.want) << c.name;
    }
}

TEST_F(FontTest, SubscriptIsSmallerAndLower) {
    // A, back-slash, 2, back-slash over a four-character base line of 280
    TEXT_VEC("A\\2\\", 0, 100, 280, 100, 0, 30);
    size_t a = FONT_STORE.count['A'], two = FONT_STORE.count['2'];
    ASSERT_EQ(PENS.size(), a + two);
    auto box = [](std::vector<PEN> v) {
        int x1 = 1 << 20, y1 = 1 << 20, x2 = -x1, y2 = -y1;
        for (const PEN &p : v) {
            x1 = std::min(x1, p.x), x2 = std::max(x2, p.x);
            y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
        }
        return std::vector<int>{x1, y1, x2, y2};
    };
    // A spans x 10 .. 50 and y 0 .. 70 of its cell; the 2 the same at 70/100,
    // its cell 70 pixels on (the step of four characters) and 17.5 -> 18 lower
    EXPECT_EQ(box(pens(0, a)), (std::vector<int>{10, 30, 50, 100}));
    EXPECT_EQ(box(pens(a, two)), (std::vector<int>{70 + 7, 118 - 49, 70 + 35, 118}));
}

// ---------------------------------------------------------------- too small

TEST_F(FontTest, TooSmallTextBecomesDots) {
    struct CASE {
        const char *name;
        int height, width;
        bool dots;
    };
    const CASE cases[] = {
        {"narrow", 7, 2, true},   {"flat", 2, 7, true},     {"both", 2, 2, true},
        {"tall_but_narrow", 70, 2, true}, {"smallest_readable", 3, 3, false}, {"panel", 7, 7, false},
    };
    for (const CASE &c : cases) {
        PENS.clear();
        TEXT_OUT("A \x7F" "B", 10, 20, c.height, c.width);
        if (c.dots) {
            std::vector<PEN> want;
            for (int k = 0; k < 4; ++k) {
                want.push_back({false, 10 + k * c.width, 20});
                want.push_back({true, 10 + k * c.width, 20});
            }
            EXPECT_EQ(PENS, want) << c.name;
        } else {
            EXPECT_EQ(PENS.size(), size_t(FONT_STORE.count['A'] + FONT_STORE.count['B'])) << c.name;
        }
    }
    // escapes of mode 0 are no characters, so they leave no dot
    PENS.clear();
    TEXT_OUT("A\\B", 10, 20, 2, 2);
    EXPECT_EQ(PENS.size(), 4u);
}

TEST_F(FontTest, TextIsCutTo255Characters) {
    TEXT_OUT(std::string(300, '.'), 0, 10, 1, 1);  // one dot per character
    EXPECT_EQ(PENS.size(), 2u * 255);
    EXPECT_EQ(PENS.back(), (PEN{true, 254, 10}));
}

// ---------------------------------------------------------------- pixels

class FontPixels : public FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        RAST_INIT(200, 60);
        DEVICE_TABLE.moveto = RAST_MOVETO;
        DEVICE_TABLE.lineto = RAST_LINETO;
    }
    static std::set<std::pair<int, int>> lit() {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < RAST.height; ++y)
            for (int x = 0; x < RAST.width; ++x)
                if (RAST_GET(x, y)) s.insert({x, y});
        return s;
    }
};

TEST_F(FontPixels, PanelZeroIsTheOctagon) {
    TEXT_OUT("0", 10, 20, 7, 7);
    std::set<std::pair<int, int>> want;
    for (int x = 12; x <= 14; ++x) want.insert({x, 13}), want.insert({x, 20});
    for (int y = 14; y <= 19; ++y) want.insert({11, y}), want.insert({15, y});
    EXPECT_EQ(lit(), want);
}

TEST_F(FontPixels, ExclusiveOrTextDrawnTwiceDisappears) {
    RAST_WRITEMODE(1);
    std::string text = std::string("Ab0@") + std::string(T866("ЖщЮ")) + "\\2\\x|3|";
    TEXT_OUT(text, 2, 30, 14, 12);
    EXPECT_GT(lit().size(), 100u);
    TEXT_OUT(text, 2, 30, 14, 12);
    EXPECT_TRUE(lit().empty());
}

// ---------------------------------------------------------------- the sheet

TEST_F(FontTest, SheetShowsEveryGlyphAndRestoresTheMode) {
    static std::set<int> glyphs;
    static int texts;
    glyphs.clear();
    texts = 0;
    TEXT_TRACE = [](const std::string &t, int, int, int, int, int, int) {
        ++texts;
        if (t.size() == 1) glyphs.insert(static_cast<unsigned char>(t[0]));
    };
    TEXT_ESC = 1;
    FONT_SHEET(21, 21);
    EXPECT_EQ(TEXT_ESC, 1);
    EXPECT_EQ(glyphs, listed_codes());
    EXPECT_EQ(texts, 2 * 162);  // each glyph and its code
    // back-slash and bar were drawn as glyphs: their lines are in the recording
    EXPECT_GT(PENS.size(), 1198u);
}

}  // namespace
