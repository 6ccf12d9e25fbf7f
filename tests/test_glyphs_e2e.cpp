// The glyphs added to the stroke font (№, Ё, ё, ' { } ~) and where the screen shows them,
// and the view-recall thumbnails, whose axis labels must leave the digits readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/raster.h"
#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"
#include "panel/font.h"

namespace {

using PIXELS = std::set<std::pair<int, int>>;

// What TEXT_OUT(text, x, y, height, width) lights on an empty screen, in screen pixels.
PIXELS drawn_alone(const std::string &text, int x, int y, int height, int width) {
    DEVICE_OPS saved = DEVICE_TABLE;
    int16_t esc = TEXT_ESC;
    FONT_LOAD();
    RAST_INIT(640, 480);
    DEVICE_TABLE.moveto = RAST_MOVETO;
    DEVICE_TABLE.lineto = RAST_LINETO;
    TEXT_ESC = 2;
    TEXT_OUT(text, x, y, height, width);
    PIXELS lit;
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px)
            if (RAST_GET(px, py) != 0) lit.insert({px, py});
    DEVICE_TABLE = saved;
    TEXT_ESC = esc;
    return lit;
}

struct BOX {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -(1 << 30), y2 = -(1 << 30);
    bool empty() const { return x1 > x2; }
    bool meets(const BOX &o) const { return !empty() && !o.empty() && x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

BOX box_of(const PIXELS &p) {
    BOX b;
    for (auto [x, y] : p) {
        b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
    }
    return b;
}

TEST(NewGlyphs, EachHasAGlyphThatDrawsPixels) {
    FONT_LOAD();
    for (const char *utf8 : {"№", "Ё", "ё", "'", "{", "}", "~"}) {
        std::string ch = CP866_FROM_UTF8(utf8);
        ASSERT_EQ(ch.size(), 1u) << utf8;
        EXPECT_GT(FONT_STORE.count[static_cast<unsigned char>(ch[0])], 0) << utf8;
        // at the panel's size, and large
        EXPECT_GE(drawn_alone(ch, 10, 20, 7, 7).size(), 3u) << utf8;
        EXPECT_GE(drawn_alone(ch, 10, 100, 70, 70).size(), 15u) << utf8;
    }
    // The code page 866 codes of the three letters.
    EXPECT_EQ(CP866_FROM_UTF8("№ё Ё"), "\xFC\xF1 \xF0");
}

TEST(NewGlyphs, TheDiaeresisStandsClearAboveTheLetter) {
    for (auto [plain, dotted, top] : {std::tuple{"Е", "Ё", 13}, std::tuple{"е", "ё", 15}}) {
        // base line 20, height 7: a capital reaches row 13, a small letter row 15
        PIXELS e = drawn_alone(CP866_FROM_UTF8(plain), 10, 20, 7, 7);
        PIXELS d = drawn_alone(CP866_FROM_UTF8(dotted), 10, 20, 7, 7);
        EXPECT_EQ(box_of(e).y1, top) << plain;
        PIXELS dots;
        for (auto p : d)
            if (!e.count(p)) dots.insert(p);
        for (auto p : e) EXPECT_TRUE(d.count(p)) << dotted << " keeps the letter";
        ASSERT_FALSE(dots.empty()) << dotted;
        // two dots, a row above the letter with a gap between them
        EXPECT_LT(box_of(dots).y2, top - 1) << dotted;
        std::set<int> columns;
        for (auto [x, y] : dots) columns.insert(x);
        EXPECT_EQ(columns.size(), 2u) << dotted;
        EXPECT_GT(*columns.rbegin() - *columns.begin(), 1) << dotted;
    }
}

// One line of --trace-text.
struct TRACED {
    int vx, vy, x0, y0, x1, y1, x2, y2, colour;
    std::string text;  // code page 866
};

std::vector<TRACED> read_trace(const std::string &path) {
    std::vector<TRACED> out;
    std::istringstream in(E2E_READ(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        TRACED t;
        int mode;
        char tab;
        if (!(f >> t.vx >> t.vy >> t.x0 >> t.y0 >> t.x1 >> t.y1 >> t.x2 >> t.y2 >> t.colour >> mode)) continue;
        f.get(tab);
        std::string utf8;
        std::getline(f, utf8);
        t.text = CP866_FROM_UTF8(utf8);
        out.push_back(t);
    }
    return out;
}

PIXELS lit_in(const PNG_IMAGE_RGB &img, const BOX &b) {
    PIXELS p;
    for (int y = std::max(0, b.y1); y <= std::min(img.h - 1, b.y2); ++y)
        for (int x = std::max(0, b.x1); x <= std::min(img.w - 1, b.x2); ++x)
            if (img.at(x, y) != 0) p.insert({x, y});
    return p;
}

TEST(NewGlyphs, TheRussianLegendShowsTheNumeroSign) {
    TEST_TMPDIR tmp("legend");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/PART.N33", "%\r\nN10 G0 X0 Y0\r\nN20 G1 X1000 F450\r\nN30 M02\r\n");
    // a cutter's name in the editor, switched to the Russian layout
    E2E_RUN r = E2E_TORVELINA(dir, "117{Ctrl+A}", "--trace-text trace.txt --screenshot shot.png PART.N33");
    ASSERT_EQ(r.status, 3) << r.err;
    PNG_IMAGE_RGB img;
    ASSERT_TRUE(PNG_LOAD(dir + "/shot.png", img));
    std::string legend = CP866_FROM_UTF8("      ! \" № ; % : ? * ( )");
    const std::vector<TRACED> trace = read_trace(dir + "/trace.txt");
    const TRACED *shown = nullptr;
    for (const TRACED &t : trace)
        if (t.text == legend && t.colour != 0) shown = &t;
    ASSERT_NE(shown, nullptr) << "the legend was not drawn";
    const TRACED t = *shown;
    int n = static_cast<int>(legend.size()), k = static_cast<int>(legend.find('\xFC'));
    int width = (t.x1 - t.x0) / n, height = t.y0 - t.y2;
    int x = t.vx + t.x0 + k * width, y = t.vy + t.y0;
    PIXELS cell = lit_in(img, BOX{x, y - height, x + width - 1, y});
    PIXELS want = drawn_alone("\xFC", x, y, height, width);
    EXPECT_GE(cell.size(), 3u) << "the cell of № is blank";
    EXPECT_EQ(cell, want);
}

// The thumbnails of the view-recall prompt: every digit as it is drawn alone, every
// axis label clear of every digit.
void expect_thumbnails_clear(const std::string &keys) {
    TEST_TMPDIR tmp("thumbs");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/PART.N33", "%\r\nN10 G0 X0 Y0\r\nN20 G1 X1000 Y500 Z-200 F450\r\nN30 M02\r\n");
    E2E_RUN r = E2E_TORVELINA(dir, keys, "--trace-text trace.txt --screenshot shot.png PART.N33");
    ASSERT_EQ(r.status, 3) << r.err;
    PNG_IMAGE_RGB img;
    ASSERT_TRUE(PNG_LOAD(dir + "/shot.png", img));
    std::vector<TRACED> trace = read_trace(dir + "/trace.txt");
    // only what was drawn after the prompt: the thumbnails of the last panel
    size_t from = 0;
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].text.find(CP866_FROM_UTF8("Вызвать")) == 0) from = i + 1;
    std::vector<std::pair<std::string, BOX>> digits, labels;
    for (size_t i = from; i < trace.size(); ++i) {
        const TRACED &t = trace[i];
        if (t.text.size() != 1) continue;
        int w = t.x1 - t.x0, h = t.y0 - t.y2;
        BOX b = box_of(drawn_alone(t.text, t.vx + t.x0, t.vy + t.y0, h, w));
        if (t.text[0] >= '1' && t.text[0] <= '9' && w == 14) digits.push_back({t.text, b});
        if (t.text == "X" || t.text == "Y" || t.text == "Z") labels.push_back({t.text, b});
    }
    ASSERT_EQ(digits.size(), 9u);
    ASSERT_EQ(labels.size(), 27u);
    for (const auto &[d, db] : digits)
        for (const auto &[l, lb] : labels) EXPECT_FALSE(db.meets(lb)) << "label " << l << " over digit " << d;
    // Nothing else (an axis line) crosses a digit's box either.
    for (size_t i = from; i < trace.size(); ++i) {
        const TRACED &t = trace[i];
        if (t.text.size() != 1 || t.text[0] < '1' || t.text[0] > '9' || t.x1 - t.x0 != 14) continue;
        int x = t.vx + t.x0, y = t.vy + t.y0, h = t.y0 - t.y2;
        PIXELS want = drawn_alone(t.text, x, y, h, 14);
        BOX b = box_of(want);
        EXPECT_EQ(lit_in(img, b), want) << "digit " << t.text;
    }
}

TEST(ViewRecallThumbnails, StandardViewsKeepTheirDigitsClear) { expect_thumbnails_clear("v0"); }

TEST(ViewRecallThumbnails, UserSlotsKeepTheirDigitsClear) { expect_thumbnails_clear("v"); }

}  // namespace
