// Tests of the rasteriser: line pixels and clipping, styles, exclusive-or, fill, palette, PNG.
#include "platform/raster.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using i64 = long long;
using PIXEL = std::pair<i64, i64>;
using PIXSET = std::set<PIXEL>;

struct BOX {
    i64 x1, y1, x2, y2;
};

// Every lit pixel of the screen, absolute coordinates.
PIXSET lit_pixels() {
    PIXSET s;
    for (int y = 0; y < RAST.height; ++y)
        for (int x = 0; x < RAST.width; ++x)
            if (RAST_GET(x, y) != 0) s.insert({x, y});
    return s;
}

PIXSET shifted(const PIXSET &s, i64 dx, i64 dy) {
    PIXSET r;
    for (auto [x, y] : s) r.insert({x + dx, y + dy});
    return r;
}

PIXSET inside(const PIXSET &s, BOX b) {
    PIXSET r;
    for (auto [x, y] : s)
        if (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2) r.insert({x, y});
    return r;
}

// Textbook incremental Bresenham, walked from the end with the smaller major
// coordinate, stepping the minor axis when the decision value is positive.
std::vector<PIXEL> textbook_line(i64 x0, i64 y0, i64 x1, i64 y1) {
    bool xm = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    i64 a0 = xm ? x0 : y0, b0 = xm ? y0 : x0, a1 = xm ? x1 : y1, b1 = xm ? y1 : x1;
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    i64 da = a1 - a0, db = std::llabs(b1 - b0), s = b1 >= b0 ? 1 : -1;
    i64 d = 2 * db - da, b = b0;
    std::vector<PIXEL> out;
    for (i64 a = a0; a <= a1; ++a) {
        out.push_back(xm ? PIXEL{a, b} : PIXEL{b, a});
        if (d > 0) {
            b += s;
            d -= 2 * da;
        }
        d += 2 * db;
    }
    return out;
}

// The same line defined column by column: the pixel nearest the true line,
// a tie going to the start; thick adds the two minor-axis neighbours. Only
// columns of the box are visited, so any coordinates are cheap.
PIXSET nearest_line_in(i64 x0, i64 y0, i64 x1, i64 y1, bool thick, BOX box) {
    bool xm = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    i64 a0 = xm ? x0 : y0, b0 = xm ? y0 : x0, a1 = xm ? x1 : y1, b1 = xm ? y1 : x1;
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    __int128 da = a1 - a0, db = b1 >= b0 ? b1 - b0 : b0 - b1;
    i64 s = b1 >= b0 ? 1 : -1;
    PIXSET out;
    i64 amin = xm ? box.x1 : box.y1, amax = xm ? box.x2 : box.y2;
    for (i64 a = std::max(a0, amin); a <= std::min(a1, amax); ++a) {
        __int128 q = 0;
        if (da > 0) {
            __int128 num = __int128(a - a0) * db;
            q = num / da;
            if (2 * (num - q * da) > da) ++q;
        }
        i64 b = b0 + s * i64(q);
        for (i64 t = thick ? -1 : 0; t <= (thick ? 1 : 0); ++t) {
            PIXEL p = xm ? PIXEL{a, b + t} : PIXEL{b + t, a};
            if (p.first >= box.x1 && p.first <= box.x2 && p.second >= box.y1 && p.second <= box.y2)
                out.insert(p);
        }
    }
    return out;
}

// Even-odd point-in-polygon by counting edge crossings of a ray to the right.
bool centre_inside(const std::vector<int16_t> &xy, double px, double py) {
    size_t n = xy.size() / 2;
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

PIXSET reference_fill(const std::vector<int16_t> &xy, i64 ox, i64 oy) {
    PIXSET s;
    for (int y = 0; y < RAST.height; ++y)
        for (int x = 0; x < RAST.width; ++x)
            if (centre_inside(xy, x - ox + 0.5, y - oy + 0.5)) s.insert({x, y});
    return s;
}

class Raster : public ::testing::Test {
protected:
    void SetUp() override { RAST_INIT(96, 72); }
};

// ---------------------------------------------------------------- lines

TEST_F(Raster, TextbookAndNearestReferencesAgree) {
    // The two references are written differently; they must describe the same lines.
    BOX all{-100, -100, 100, 100};
    for (int dx = -13; dx <= 13; ++dx)
        for (int dy = -13; dy <= 13; ++dy) {
            std::vector<PIXEL> t = textbook_line(0, 0, dx, dy);
            EXPECT_EQ(PIXSET(t.begin(), t.end()), nearest_line_in(0, 0, dx, dy, false, all))
                << dx << "," << dy;
        }
}

TEST_F(Raster, HandListedLines) {
    struct CASE {
        int x0, y0, x1, y1;
        PIXSET want;
    } cases[] = {
        {10, 10, 14, 12, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}}},
        {14, 12, 10, 10, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}}},
        {10, 10, 9, 7, {{9, 7}, {9, 8}, {10, 9}, {10, 10}}},
        {5, 5, 5, 5, {{5, 5}}},
        {3, 4, 6, 1, {{3, 4}, {4, 3}, {5, 2}, {6, 1}}},
    };
    for (const CASE &c : cases) {
        RAST_INIT(32, 32);
        RAST_LINE(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(lit_pixels(), c.want) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(Raster, EightOctantsMatchBresenham) {
    const int ends[][2] = {{20, 7}, {7, 20}, {-7, 20}, {-20, 7}, {-20, -7}, {-7, -20}, {7, -20},
                           {20, -7}, {20, 0}, {0, 20}, {-20, 0}, {0, -20}, {15, 15}, {-15, 15},
                           {-15, -15}, {15, -15}, {20, 10}, {-10, -20}};
    for (auto &e : ends) {
        int x1 = 40 + e[0], y1 = 30 + e[1];
        std::vector<PIXEL> ref = textbook_line(40, 30, x1, y1);
        PIXSET want(ref.begin(), ref.end());
        RAST_INIT(96, 72);
        RAST_MOVETO(40, 30);
        RAST_LINETO(x1, y1);
        PIXSET got = lit_pixels();
        EXPECT_EQ(got, want) << e[0] << "," << e[1];
        EXPECT_EQ(got.size(), size_t(std::max(std::abs(e[0]), std::abs(e[1])) + 1));
        EXPECT_TRUE(got.count({40, 30}) && got.count({x1, y1}));
        EXPECT_EQ(RAST.cur_x, x1);
        EXPECT_EQ(RAST.cur_y, y1);
        RAST_INIT(96, 72);  // the reverse line covers the same pixels
        RAST_LINE(x1, y1, 40, 30);
        EXPECT_EQ(lit_pixels(), want) << "reversed " << e[0] << "," << e[1];
    }
}

TEST_F(Raster, ThickLinesWidenAcrossTheMajorAxis) {
    RAST_LINESTYLE(0, 0, 3);
    RAST_LINE(10, 10, 14, 10);
    PIXSET want;
    for (int x = 10; x <= 14; ++x)
        for (int y = 9; y <= 11; ++y) want.insert({x, y});
    EXPECT_EQ(lit_pixels(), want);

    RAST_INIT(96, 72);
    RAST_LINESTYLE(0, 0, 3);
    RAST_LINE(30, 5, 31, 12);  // y-major: x - 1 .. x + 1
    BOX all{0, 0, 95, 71};
    EXPECT_EQ(lit_pixels(), nearest_line_in(30, 5, 31, 12, true, all));
    EXPECT_TRUE(lit_pixels().count({29, 5}) && lit_pixels().count({32, 12}));
}

// ---------------------------------------------------------------- clipping

struct CLIP_CASE {
    const char *name;
    int x0, y0, x1, y1;
};

const CLIP_CASE CLIP_CASES[] = {
    {"inside", 3, 4, 20, 11},
    {"corner to corner", -5, -5, 100, 60},
    {"steep through", 12, -40, 19, 70},
    {"shallow tie slopes", -7, 0, 60, 33},
    {"point inside", 20, 10, 20, 10},
    {"point outside", -1, 10, -1, 10},
    {"all outside", -100, -100, -50, -90},
    {"million wide", -1000000, 3, 1000000, 7},
    {"million steep", 3, -1000000, 30, 1000000},
    {"int diagonal", INT_MIN + 1, INT_MIN + 1, INT_MAX - 1, INT_MAX - 1},
    {"int anti-diagonal", INT_MAX - 1, INT_MIN + 21, INT_MIN + 1, INT_MAX - 1},
    {"int shallow", INT_MIN + 1, 10, INT_MAX - 1, 12},
    {"int vertical", 10, INT_MIN + 1, 10, INT_MAX - 1},
    {"int horizontal", INT_MAX - 1, 5, INT_MIN + 1, 5},
    {"int far away", INT_MIN + 1, INT_MIN + 1, INT_MIN + 5, INT_MAX - 1},
    {"end at int max", 0, 0, INT_MAX - 1, 17},
};

class RasterClip : public ::testing::TestWithParam<int> {};

TEST_P(RasterClip, ViewportKeepsExactlyTheUnclippedPixels) {
    const BOX vp{5, 7, 40, 30};
    bool thick = GetParam() == 3;
    for (const CLIP_CASE &c : CLIP_CASES) {
        RAST_INIT(64, 48);
        RAST_VIEWPORT(int(vp.x1), int(vp.y1), int(vp.x2), int(vp.y2));
        RAST_LINESTYLE(0, 0, thick ? 3 : 1);
        RAST_LINE(c.x0, c.y0, c.x1, c.y1);
        PIXSET want = nearest_line_in(c.x0 + vp.x1, c.y0 + vp.y1, i64(c.x1) + vp.x1,
                                      i64(c.y1) + vp.y1, thick, vp);
        EXPECT_EQ(lit_pixels(), want) << c.name;
        EXPECT_EQ(RAST.cur_x, c.x1) << c.name;
    }
}

TEST_P(RasterClip, SmallLinesMatchTheSameLineDrawnUnclipped) {
    const BOX vp{50, 60, 90, 85};  // 40 x 25, the lines cross it from all sides
    bool thick = GetParam() == 3;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-40, 80);
    for (int n = 0; n < 2000; ++n) {
        int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        RAST_INIT(180, 180);  // room for the whole line, shifted by 60
        RAST_LINESTYLE(0, 0, thick ? 3 : 1);
        RAST_LINE(x0 + 60, y0 + 60, x1 + 60, y1 + 60);
        PIXSET whole = shifted(lit_pixels(), -60, -60);
        RAST_INIT(128, 128);
        RAST_VIEWPORT(int(vp.x1), int(vp.y1), int(vp.x2), int(vp.y2));
        RAST_LINESTYLE(0, 0, thick ? 3 : 1);
        RAST_LINE(x0, y0, x1, y1);
        ASSERT_EQ(lit_pixels(), inside(shifted(whole, vp.x1, vp.y1), vp))
            << x0 << "," << y0 << " - " << x1 << "," << y1;
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, RasterClip, ::testing::Values(1, 3));

TEST_F(Raster, ViewportIsRelativeAndClamped) {
    RAST_VIEWPORT(10, 20, 50, 60);
    RAST_PUTPIXEL(0, 0, 3);
    RAST_PUTPIXEL(40, 40, 4);
    RAST_PUTPIXEL(41, 40, 5);
    RAST_PUTPIXEL(-1, 0, 6);
    RAST_LINE(2, 1, 5, 1);
    EXPECT_EQ(RAST_GET(10, 20), 3);
    EXPECT_EQ(RAST_GET(50, 60), 4);
    EXPECT_EQ(lit_pixels(), (PIXSET{{10, 20}, {50, 60}, {12, 21}, {13, 21}, {14, 21}, {15, 21}}));

    RAST_INIT(96, 72);
    RAST_VIEWPORT(-10, -10, 5, 500);  // cut to the screen: origin at its corner
    RAST_LINE(0, 70, 50, 70);
    EXPECT_EQ(lit_pixels(), (PIXSET{{0, 70}, {1, 70}, {2, 70}, {3, 70}, {4, 70}, {5, 70}}));

    const int empty_viewports[][4] = {{100, 0, 200, 10}, {20, 20, 10, 30}, {0, 80, 95, 90}};
    for (auto &v : empty_viewports) {
        RAST_INIT(96, 72);
        RAST_VIEWPORT(v[0], v[1], v[2], v[3]);
        RAST_LINE(-1000, -1000, 1000, 1000);
        RAST_PUTPIXEL(0, 0, 1);
        RAST_BKCOLOR(2);
        RAST_CLEAR();
        EXPECT_TRUE(lit_pixels().empty()) << v[0] << "," << v[1] << "," << v[2] << "," << v[3];
    }
}

TEST_F(Raster, ViewportAndClearMoveTheCurrentPoint) {
    RAST_MOVETO(30, 30);
    RAST_VIEWPORT(10, 10, 40, 40);
    RAST_LINETO(2, 0);
    EXPECT_EQ(lit_pixels(), (PIXSET{{10, 10}, {11, 10}, {12, 10}}));

    RAST_BKCOLOR(6);
    RAST_MOVETO(20, 20);
    RAST_CLEAR();
    EXPECT_EQ(RAST.cur_x, 0);
    EXPECT_EQ(RAST.cur_y, 0);
    EXPECT_EQ(RAST_GET(10, 10), 6);
    EXPECT_EQ(RAST_GET(40, 40), 6);
    EXPECT_EQ(RAST_GET(9, 10), 0);
    EXPECT_EQ(RAST_GET(41, 40), 0);
    EXPECT_EQ(lit_pixels().size(), size_t(31 * 31));
}

// ---------------------------------------------------------------- styles and write mode

TEST_F(Raster, LineStylesWalkTheirPatternFromTheStart) {
    struct CASE {
        int style;
        unsigned pattern;
        int x0, y0, x1, y1;
        std::vector<int> lit;  // positions along the major axis, from the line's start
    } cases[] = {
        {1, 0, 0, 5, 15, 5, {0, 1, 4, 5, 8, 9, 12, 13}},
        {1, 0, 15, 5, 0, 5, {0, 1, 4, 5, 8, 9, 12, 13}},
        {3, 0, 0, 5, 19, 5, {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 16, 17, 18, 19}},
        {2, 0, 0, 5, 17, 5, {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 16, 17}},
        {4, 0x8001, 0, 5, 17, 5, {0, 15, 16}},
        {1, 0, 7, 20, 7, 8, {0, 1, 4, 5, 8, 9, 12}},
        {4, 0x0000, 0, 5, 30, 5, {}},
    };
    for (const CASE &c : cases) {
        RAST_INIT(64, 32);
        RAST_LINESTYLE(c.style, c.pattern, 1);
        RAST_LINE(c.x0, c.y0, c.x1, c.y1);
        std::vector<PIXEL> path = textbook_line(c.x0, c.y0, c.x1, c.y1);
        if (path.front() != PIXEL{c.x0, c.y0}) std::reverse(path.begin(), path.end());
        PIXSET want;
        for (int k : c.lit) want.insert(path[size_t(k)]);
        EXPECT_EQ(lit_pixels(), want) << "style " << c.style << " from " << c.x0 << "," << c.y0;
    }
}

TEST_F(Raster, BadLineStyleLeavesTheStyleAlone) {
    RAST_LINESTYLE(1, 0, 3);
    RAST_LINESTYLE(7, 0, 1);
    RAST_LINESTYLE(0, 0, 2);
    EXPECT_EQ(RAST.line_style, 1);
    EXPECT_EQ(RAST.thickness, 3);
}

void scatter_screen() {
    std::mt19937 rng(11);
    for (int y = 0; y < RAST.height; ++y)
        for (int x = 0; x < RAST.width; ++x) RAST_PUTPIXEL(x, y, int(rng() % 16));
}

void draw_polyline() {
    static const int pts[][2] = {{-10, 5}, {40, 30}, {42, -3}, {10, 60},
                                 {90, 60}, {60, 2},  {5, 20}};
    RAST_MOVETO(pts[0][0], pts[0][1]);
    for (auto &p : pts) RAST_LINETO(p[0], p[1]);
}

TEST_F(Raster, ExclusiveOrTwiceRestoresTheScreen) {
    RAST_VIEWPORT(3, 4, 80, 60);
    scatter_screen();
    std::vector<uint8_t> before = RAST.pix;
    RAST_WRITEMODE(1);
    RAST_COLOR(9);
    RAST_LINESTYLE(2, 0, 3);
    draw_polyline();
    EXPECT_NE(RAST.pix, before);
    draw_polyline();
    EXPECT_EQ(RAST.pix, before);
}

TEST_F(Raster, ExclusiveOrTouchesEachPixelOfALineOnce) {
    const int lines[][4] = {{5, 5, 60, 5}, {5, 5, 60, 40}, {5, 5, 40, 40}, {50, 2, 40, 60}};
    for (int thickness : {1, 3})
        for (auto &l : lines) {
            RAST_INIT(96, 72);
            RAST_LINESTYLE(3, 0, thickness);
            RAST_LINE(l[0], l[1], l[2], l[3]);
            PIXSET copied = lit_pixels();
            RAST_INIT(96, 72);
            RAST_LINESTYLE(3, 0, thickness);
            RAST_WRITEMODE(1);
            RAST_COLOR(5);
            RAST_LINE(l[0], l[1], l[2], l[3]);
            EXPECT_EQ(lit_pixels(), copied);
            for (auto [x, y] : copied) ASSERT_EQ(RAST_GET(int(x), int(y)), 5);
        }
}

TEST_F(Raster, PutPixelIgnoresTheWriteModeAndMasksColours) {
    RAST_PUTPIXEL(4, 4, 12);
    RAST_WRITEMODE(1);
    RAST_PUTPIXEL(4, 4, 3);
    EXPECT_EQ(RAST_GET(4, 4), 3);
    RAST_PUTPIXEL(5, 4, 16 + 7);
    EXPECT_EQ(RAST_GET(5, 4), 7);
    RAST_COLOR(18);
    EXPECT_EQ(RAST.colour, 2);
    EXPECT_EQ(RAST_GET(-1, 0), 0);
    EXPECT_EQ(RAST_GET(0, 72), 0);
}

TEST_F(Raster, EveryDrawingCallCounts) {
    int16_t tri[] = {1, 1, 9, 1, 5, 7};
    void (*calls[])() = {
        [] { RAST_CLEAR(); }, [] { RAST_LINETO(4, 4); }, [] { RAST_LINE(0, 0, 9, 9); },
        [] { RAST_PUTPIXEL(1, 1, 1); }, [] { RAST_PALREG(3, 3); }, [] { RAST_DAC(3, 1, 2, 3); },
    };
    for (auto call : calls) {
        uint64_t ops = RAST.ops;
        call();
        EXPECT_EQ(RAST.ops, ops + 1);
    }
    uint64_t ops = RAST.ops;
    RAST_FILLPOLY(3, tri);
    EXPECT_EQ(RAST.ops, ops + 1);
}

// ---------------------------------------------------------------- polygon fill

void hide_outline() { RAST_LINESTYLE(4, 0, 1); }

TEST_F(Raster, FilledRectangleCoversExactlyItsPixels) {
    std::vector<int16_t> rect = {2, 3, 12, 3, 12, 8, 2, 8};
    RAST_VIEWPORT(10, 20, 90, 70);
    hide_outline();
    RAST_FILLPOLY(4, rect.data());
    PIXSET fill;
    for (int x = 2; x <= 11; ++x)
        for (int y = 3; y <= 7; ++y) fill.insert({x + 10, y + 20});
    EXPECT_EQ(lit_pixels(), fill);

    RAST_LINESTYLE(0, 0, 1);  // with its outline it covers the closed rectangle
    RAST_COLOR(4);
    RAST_FILLPOLY(4, rect.data());
    PIXSET closed;
    for (int x = 2; x <= 12; ++x)
        for (int y = 3; y <= 8; ++y) closed.insert({x + 10, y + 20});
    EXPECT_EQ(lit_pixels(), closed);
    for (auto [x, y] : closed) ASSERT_EQ(RAST_GET(int(x), int(y)), 4);
}

TEST_F(Raster, TrianglesFillTheirPixelCentres) {
    const std::vector<int16_t> tris[] = {
        {5, 5, 80, 20, 30, 65},
        {30, 65, 80, 20, 5, 5},
        {0, 0, 95, 1, 47, 71},
        {10, 60, 11, 2, 90, 40},
    };
    for (const auto &t : tris) {
        RAST_INIT(96, 72);
        hide_outline();
        RAST_FILLPOLY(3, t.data());
        PIXSET got = lit_pixels();
        EXPECT_EQ(got, reference_fill(t, 0, 0));
        double area = std::fabs((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) / 2;
        int width = std::max({t[0], t[2], t[4]}) - std::min({t[0], t[2], t[4]});
        EXPECT_NEAR(double(got.size()), area, width) << t[0] << "," << t[1];
    }
}

TEST_F(Raster, ConcaveAndCrossedPolygonsFillEvenOdd) {
    const std::vector<int16_t> polys[] = {
        {10, 10, 30, 10, 30, 50, 60, 50, 60, 10, 80, 10, 80, 65, 10, 65},  // a U
        {48, 2, 62, 60, 14, 24, 82, 24, 34, 60},                           // a pentagram
        {5, 5, 90, 5, 5, 60, 90, 60},                                      // a bow tie
    };
    for (const auto &p : polys) {
        RAST_INIT(96, 72);
        hide_outline();
        RAST_FILLPOLY(int(p.size() / 2), p.data());
        EXPECT_EQ(lit_pixels(), reference_fill(p, 0, 0)) << p.size() / 2 << " points";
    }
    RAST_INIT(96, 72);
    RAST_FILLPOLY(5, polys[1].data());
    EXPECT_EQ(RAST_GET(48, 33), 0);  // the pentagram's centre is covered twice: outside
    EXPECT_NE(RAST_GET(48, 10), 0);
}

TEST_F(Raster, HugePolygonIsClippedToTheViewport) {
    const std::vector<int16_t> p = {-30000, -32000, 32000, -20000, 100, 32000, -32768, 32767};
    RAST_VIEWPORT(20, 10, 70, 50);
    hide_outline();
    RAST_FILLPOLY(4, p.data());
    EXPECT_EQ(lit_pixels(), inside(reference_fill(p, 20, 10), {20, 10, 70, 50}));
    EXPECT_FALSE(lit_pixels().empty());
}

TEST_F(Raster, FillCopiesThenOutlineUsesTheWriteMode) {
    std::vector<int16_t> rect = {2, 2, 6, 2, 6, 5, 2, 5};
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) RAST_PUTPIXEL(x, y, 3);
    RAST_COLOR(5);
    RAST_WRITEMODE(1);
    RAST_FILLPOLY(4, rect.data());
    EXPECT_EQ(RAST_GET(3, 3), 5);      // inside: copied
    EXPECT_EQ(RAST_GET(4, 2), 5 ^ 5);  // fill then the outline's exclusive-or
    EXPECT_EQ(RAST_GET(6, 4), 3 ^ 5);  // outline only
    EXPECT_EQ(RAST_GET(7, 4), 3);
}

TEST_F(Raster, DegenerateAndTinyPolygons) {
    std::vector<int16_t> flat = {2, 2, 20, 11, 10, 6};
    RAST_FILLPOLY(3, flat.data());
    PIXSET outline;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        auto edge = textbook_line(flat[2 * i], flat[2 * i + 1], flat[2 * j], flat[2 * j + 1]);
        outline.insert(edge.begin(), edge.end());
    }
    EXPECT_EQ(lit_pixels(), outline);

    RAST_INIT(96, 72);
    int16_t one[] = {7, 9};
    RAST_FILLPOLY(1, one);
    EXPECT_EQ(lit_pixels(), (PIXSET{{7, 9}}));
    RAST_INIT(96, 72);
    int16_t same[] = {7, 9, 7, 9, 7, 9};  // three points in one: still that pixel
    RAST_FILLPOLY(3, same);
    EXPECT_EQ(lit_pixels(), (PIXSET{{7, 9}}));
    RAST_INIT(96, 72);
    RAST_FILLPOLY(0, one);
    RAST_FILLPOLY(-3, one);
    RAST_FILLPOLY(3, nullptr);
    EXPECT_TRUE(lit_pixels().empty());
    RAST_MOVETO(1, 2);
    RAST_FILLPOLY(3, flat.data());
    EXPECT_EQ(RAST.cur_x, 1);  // the current point stays
    EXPECT_EQ(RAST.cur_y, 2);
}

// Random polygons of up to 40 points, convex (every row one span) and not (rows of
// many crossings), partly off the viewport, in every line style and thickness: the
// fill is the even-odd pixel centres, the outline the clipped lines of its edges.
std::vector<int16_t> random_polygon(std::mt19937 &rng, bool convex) {
    std::uniform_int_distribution<int> count(3, 40), coord(-30, 125);
    std::uniform_real_distribution<double> unit(0, 1);
    int n = count(rng);
    std::vector<int16_t> xy;
    if (convex) {  // points around an ellipse, rounded: nearly convex, as footprints are
        double cx = coord(rng), cy = coord(rng), rx = 1 + unit(rng) * 60, ry = 1 + unit(rng) * 40;
        for (int k = 0; k < n; ++k) {
            double a = 6.283185307179586 * k / n;
            xy.push_back(int16_t(std::lround(cx + rx * std::cos(a))));
            xy.push_back(int16_t(std::lround(cy + ry * std::sin(a))));
        }
    } else {
        for (int k = 0; k < 2 * n; ++k) xy.push_back(int16_t(coord(rng)));
    }
    return xy;
}

TEST_F(Raster, RandomPolygonsFillAndOutlineByTheRules) {
    std::mt19937 rng(11);
    const BOX vp{8, 6, 90, 66};
    const int styles[][2] = {{0, 1}, {0, 3}, {1, 1}, {4, 1}};
    for (int t = 0; t < 600; ++t) {
        std::vector<int16_t> p = random_polygon(rng, t % 2 == 0);
        const int *st = styles[t % 4];
        RAST_INIT(96, 72);
        RAST_VIEWPORT(int(vp.x1), int(vp.y1), int(vp.x2), int(vp.y2));
        RAST_LINESTYLE(st[0], st[0] == 4 ? 0 : 0xFFFF, st[1]);
        RAST_FILLPOLY(int(p.size() / 2), p.data());
        PIXSET want = inside(reference_fill(p, vp.x1, vp.y1), vp);
        if (st[0] == 0) {
            for (size_t i = 0; i < p.size() / 2; ++i) {
                size_t j = (i + 1) % (p.size() / 2);
                PIXSET e = nearest_line_in(p[2 * i] + vp.x1, p[2 * i + 1] + vp.y1, p[2 * j] + vp.x1,
                                           p[2 * j + 1] + vp.y1, st[1] == 3, vp);
                want.insert(e.begin(), e.end());
            }
        }
        if (st[0] == 1) continue;  // dotted: the outline is checked by the line tests
        ASSERT_EQ(lit_pixels(), want) << "polygon " << t << " of " << p.size() / 2 << " points, style "
                                      << st[0] << " thickness " << st[1];
    }
}

TEST_F(Raster, PolygonsOfVeryManyEdgesFillByTheRules) {
    // 20 000 teeth across the screen: more crossings than are bucketed at a time.
    std::vector<int16_t> p;
    for (int k = 0; k < 20000; ++k) {
        p.push_back(int16_t((k * 37) % 101 - 3));
        p.push_back(int16_t(k % 2 ? 75 : -2));
    }
    hide_outline();
    RAST_FILLPOLY(int(p.size() / 2), p.data());
    EXPECT_EQ(lit_pixels(), reference_fill(p, 0, 0));
}

// A polygon outlined once more with lines, as the trace does: the same picture as the
// polygon alone in copy mode, the outline undone in exclusive-or, and never a line
// lost when something else drew or a setting changed in between.
void retrace(const std::vector<int16_t> &p) {
    size_t n = p.size() / 2;
    RAST_MOVETO(p[0], p[1]);
    for (size_t k = 1; k <= n; ++k) RAST_LINETO(p[2 * (k % n)], p[2 * (k % n) + 1]);
}

TEST_F(Raster, OutliningAPolygonAgainChangesNothingInCopyMode) {
    std::mt19937 rng(5);
    for (int t = 0; t < 200; ++t) {
        std::vector<int16_t> p = random_polygon(rng, t % 2 == 0);
        RAST_INIT(96, 72);
        scatter_screen();
        RAST_COLOR(t % 15 + 1);
        RAST_FILLPOLY(int(p.size() / 2), p.data());
        std::vector<uint8_t> once = RAST.pix;
        uint64_t ops = RAST.ops;
        retrace(p);
        ASSERT_EQ(RAST.pix, once) << "polygon " << t;
        EXPECT_EQ(RAST.ops, ops + p.size() / 2);  // each line still counts as drawing
        EXPECT_EQ(RAST.cur_x, p[0]);
    }
}

TEST_F(Raster, OutliningAgainInExclusiveOrUndoesTheOutline) {
    std::vector<int16_t> p = {10, 10, 60, 14, 70, 50, 30, 60, 12, 40};
    scatter_screen();
    RAST_COLOR(6);
    hide_outline();
    RAST_FILLPOLY(5, p.data());  // the fill alone, copied
    std::vector<uint8_t> filled = RAST.pix;
    RAST_INIT(96, 72);
    scatter_screen();
    RAST_COLOR(6);
    RAST_WRITEMODE(1);
    RAST_FILLPOLY(5, p.data());
    retrace(p);
    EXPECT_EQ(RAST.pix, filled);
}

TEST_F(Raster, AnOutlineDrawnAgainAfterOtherDrawingIsDrawn) {
    std::vector<int16_t> p = {10, 10, 60, 14, 70, 50, 30, 60, 12, 40};
    auto expect_outline = [&](int colour, const char *what) {
        for (size_t i = 0; i < 5; ++i) {
            size_t j = (i + 1) % 5;
            for (auto [x, y] : textbook_line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]))
                ASSERT_EQ(RAST_GET(int(x), int(y)), colour) << what << " at " << x << "," << y;
        }
    };
    RAST_COLOR(4);
    RAST_FILLPOLY(5, p.data());
    RAST_PUTPIXEL(60, 14, 0);  // a vertex wiped out
    retrace(p);
    expect_outline(4, "after a pixel");

    RAST_FILLPOLY(5, p.data());
    RAST_COLOR(9);
    retrace(p);
    expect_outline(9, "in another colour");

    RAST_FILLPOLY(5, p.data());
    RAST_LINE(0, 30, 95, 30);  // crosses the outline in colour 9
    RAST_COLOR(9);
    RAST_COLOR(4);
    retrace(p);
    expect_outline(4, "after a line and two colour changes");

    RAST_COLOR(2);
    RAST_FILLPOLY(5, p.data());
    RAST_MOVETO(p[0], p[1]);
    RAST_LINETO(p[2], p[3]);
    RAST_CLEAR();
    RAST_MOVETO(p[2], p[3]);
    RAST_LINETO(p[4], p[5]);  // the second edge after a clear: it must show
    for (auto [x, y] : textbook_line(p[2], p[3], p[4], p[5])) ASSERT_EQ(RAST_GET(int(x), int(y)), 2);
}

TEST(RasterRobust, DrawingWithoutAScreenDoesNothing) {
    RAST = RAST_STATE{};  // fields say 640 x 480 but no buffer exists yet
    int16_t tri[] = {1, 1, 500, 1, 5, 400};
    RAST_LINE(0, 0, 600, 400);
    RAST_PUTPIXEL(1, 1, 1);
    RAST_FILLPOLY(3, tri);
    RAST_CLEAR();
    EXPECT_EQ(RAST_GET(1, 1), 0);
    RAST_INIT(-5, 0);
    RAST_LINE(0, 0, 10, 10);
    EXPECT_TRUE(RAST.pix.empty());
    EXPECT_FALSE(RAST_PNG((std::filesystem::temp_directory_path() / "rast_empty.png").string()));
}

// ---------------------------------------------------------------- palette

TEST_F(Raster, DefaultPaletteIsTheEgaSixteen) {
    const uint8_t ega[16][3] = {{0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                                {170, 0, 0},    {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                                {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                                {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
    for (int i = 0; i < 16; ++i) {
        uint8_t rgb[3];
        RAST_RGB(i, rgb);
        EXPECT_EQ(rgb[0], ega[i][0]) << i;
        EXPECT_EQ(rgb[1], ega[i][1]) << i;
        EXPECT_EQ(rgb[2], ega[i][2]) << i;
    }
    for (int r = 64; r < 256; ++r) ASSERT_EQ(RAST.dac[r][0] + RAST.dac[r][1] + RAST.dac[r][2], 0);
}

TEST_F(Raster, PaletteRegistersAndDacGiveTheRgb) {
    for (int v = 0; v < 64; ++v) {
        RAST_DAC(0, v, 63 - v, v);
        uint8_t rgb[3];
        RAST_RGB(0, rgb);
        ASSERT_EQ(rgb[0], std::lround(v * 255.0 / 63)) << v;
        ASSERT_EQ(rgb[1], std::lround((63 - v) * 255.0 / 63)) << v;
    }
    RAST_DAC(200, 63, 32, 64 + 1);  // levels keep six bits
    RAST_PALREG(200, 3);
    uint8_t rgb[3];
    RAST_RGB(16 + 3, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 130);
    EXPECT_EQ(rgb[2], 4);

    RAST_PALREG(9, 16);
    RAST_PALREG(9, -1);
    RAST_DAC(256, 1, 1, 1);
    RAST_DAC(-1, 1, 1, 1);
    EXPECT_EQ(RAST.palreg[15], 63);
    EXPECT_EQ(RAST.palreg[0], 0);
    RAST_PALREG(256 + 7, 2);
    EXPECT_EQ(RAST.palreg[2], 7);
}

// ---------------------------------------------------------------- PNG

std::filesystem::path fresh_dir() {
    static int serial = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("rast_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(dir);
    return dir;
}

TEST_F(Raster, PngReadsBackAsTheScreen) {
    RAST_INIT(7, 5);
    RAST_PUTPIXEL(0, 0, 15);
    RAST_PUTPIXEL(6, 4, 6);
    RAST_PUTPIXEL(3, 2, 9);
    RAST_DAC(30, 10, 20, 30);
    RAST_PALREG(30, 9);
    auto dir = fresh_dir();
    std::string path = (dir / "SHOT.PNG").string();
    ASSERT_TRUE(RAST_PNG(path));

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    img.format = PNG_FORMAT_RGB;
    EXPECT_EQ(img.width, 7u);
    EXPECT_EQ(img.height, 5u);
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
    auto at = [&](int x, int y) {
        const uint8_t *p = &rgb[size_t(y * 7 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(at(6, 4), (std::vector<int>{170, 85, 0}));
    EXPECT_EQ(at(3, 2), (std::vector<int>{40, 81, 121}));
    EXPECT_EQ(at(1, 1), (std::vector<int>{0, 0, 0}));
    std::filesystem::remove_all(dir);
}

TEST_F(Raster, PngFailuresAreReported) {
    auto dir = fresh_dir();
    std::FILE *f = std::fopen((dir / "plain").string().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(RAST_PNG((dir / "plain" / "SHOT.PNG").string()));
    EXPECT_FALSE(RAST_PNG((dir / "no_such_dir" / "SHOT.PNG").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "no_such_dir"));
    std::filesystem::remove_all(dir);

    struct stat st{};
    if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(RAST_PNG("/dev/full"));  // the write itself fails
    EXPECT_EQ(::stat("/dev/full", &st), 0);
}

}  // namespace
