// The real program headless: the toolpath picture after loading, its runs,
// the window layouts, the cursor readout, window zoom, BUF.TMP and short toolpaths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"

namespace {

const unsigned YELLOW = 0xFFFF00;   // colour 14 of the standard palette
const unsigned MAGENTA = 0xFF00FF;  // colour 13
const unsigned BLUE9 = 0x0000FF;    // colour 9: window frames
const unsigned WHITE = 0xFFFFFF;
const unsigned GREY8 = 0x616161;    // colour 8: the control plane (DAC level 24 of 63)

// 640 x 480: graphics area 639 wide, panel top 423.
const int MAX_X = 639, TOP = 423;
const float ASPECT = (172.0f / 639.0f) / (130.0f / 479.0f);

// A rectangle 100 x 50 and back along half its bottom: feeds 1000, 500, then 1000 to the end.
const char *RECT_CNC =
    "N10 G1 X0 Y0 F1000\r\nN20 X100\r\nN30 Y50 F500\r\nN40 X0 F1000\r\nN50 Y0\r\nN60 X50\r\n";

// A view as the fit leaves it: model units per pixel and the centre, for one window.
struct VIEW {
    double r[2][3];     // rows u and v
    float sx, sy, ou, ov;
    int x0, y0, w, h;   // the window
    // Screen pixel of a model point (inside the window's frame of one pixel).
    void pixel(float x, float y, float z, int &px, int &py) const {
        float u = static_cast<float>(r[0][0] * x + r[0][1] * y + r[0][2] * z);
        float v = static_cast<float>(r[1][0] * x + r[1][1] * y + r[1][2] * z);
        px = x0 + 1 + static_cast<int>(std::nearbyint((u - ou) / sx)) + (w / 2 - 1);
        py = y0 + 1 + (h / 2 - 1) - static_cast<int>(std::nearbyint((v - ov) / sy));
    }
};

// The picture holds the blank as loading sizes it: the toolpath's plan extents grown by
// cutter 1's diameter (20) and the default depth -50 .. 0; its corners join the frames,
// so fitting the picture fits the blank. A zoom window is fitted as picked, without it.
std::vector<KDR_REC> with_blank(const std::vector<KDR_REC> &f) {
    if (f.size() < 2) return f;
    float x0 = f[1].x, x1 = f[1].x, y0 = f[1].y, y1 = f[1].y;
    for (size_t n = 2; n < f.size(); ++n) {
        x0 = std::min(x0, f[n].x), x1 = std::max(x1, f[n].x);
        y0 = std::min(y0, f[n].y), y1 = std::max(y1, f[n].y);
    }
    std::vector<KDR_REC> all = f;
    for (int c = 0; c < 8; ++c) {
        KDR_REC k{};
        k.x = c & 1 ? x1 + 20 : x0 - 20;
        k.y = c & 2 ? y1 + 20 : y0 - 20;
        k.z = c & 4 ? 0.0f : -50.0f;
        all.push_back(k);
    }
    return all;
}

// The fit to the rectangle of the points f[1 ..], as the projection's rule has it.
VIEW fit_view(const double r[2][3], const std::vector<KDR_REC> &f, int x0, int y0, int w, int h) {
    VIEW vw{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) vw.r[i][j] = r[i][j];
    float umin = 0, umax = 0, vmin = 0, vmax = 0;
    for (size_t n = 1; n < f.size(); ++n) {
        float u = static_cast<float>(r[0][0] * f[n].x + r[0][1] * f[n].y + r[0][2] * f[n].z);
        float v = static_cast<float>(r[1][0] * f[n].x + r[1][1] * f[n].y + r[1][2] * f[n].z);
        if (n == 1 || u < umin) umin = u;
        if (n == 1 || u > umax) umax = u;
        if (n == 1 || v < vmin) vmin = v;
        if (n == 1 || v > vmax) vmax = v;
    }
    vw.sx = (umax - umin) / static_cast<float>(w - 7);
    vw.sy = (vmax - vmin) / static_cast<float>(h - 7);
    if (ASPECT * vw.sy < vw.sx) vw.sy = vw.sx / ASPECT;
    if (vw.sy == 0) vw.sy = 1;
    vw.sx = vw.sy * ASPECT;
    vw.ou = (umin + umax) / 2;
    vw.ov = (vmin + vmax) / 2;
    vw.x0 = x0;
    vw.y0 = y0;
    vw.w = w;
    vw.h = h;
    return vw;
}

const double PLAN[2][3] = {{1, 0, 0}, {0, 1, 0}};
const double VIEW8[2][3] = {{0.866025f, 0.5f, 0}, {-0.25f, 0.433013f, 0.866025f}};

struct ViewE2E : ::testing::Test {
    TEST_TMPDIR tmp{"view-e2e"};
    std::string dir = tmp.path.string();
    E2E_RUN run(const std::string &file, const std::string &text, const std::string &keys,
                const std::string &more = "") {
        E2E_WRITE(dir + "/" + file, text);
        return E2E_TORVELINA(dir, keys, more + " " + file);
    }
    PNG_IMAGE_RGB shot(const std::string &name) {
        PNG_IMAGE_RGB img;
        EXPECT_TRUE(PNG_LOAD(dir + "/" + name, img)) << name;
        return img;
    }
    std::vector<KDR_REC> frames() { return E2E_FRAMES(dir + "/KDR.TMP"); }
    static bool path_colour(unsigned c) { return c == YELLOW || c == MAGENTA; }
    static std::vector<std::vector<float>> rect_frames() {
        return {{0, 0, 1000}, {100, 0, 1000}, {100, 50, 500}, {0, 50, 1000}, {0, 0, 1000}, {50, 0, 1000}};
    }
    // The frames of RECT_CNC as the store holds them, record 0 first.
    static std::vector<KDR_REC> rect_recs() {
        std::vector<KDR_REC> f(1);
        for (const auto &p : rect_frames()) {
            KDR_REC k{};
            k.x = p[0];
            k.y = p[1];
            k.feed = static_cast<int16_t>(p[2]);
            f.push_back(k);
        }
        return f;
    }
    void expect_rect_frames(const std::vector<KDR_REC> &f) {
        auto want = rect_frames();
        ASSERT_EQ(f.size(), want.size() + 1);
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(f[i + 1].x, want[i][0]) << i + 1;
            ASSERT_EQ(f[i + 1].y, want[i][1]) << i + 1;
            ASSERT_EQ(f[i + 1].feed, want[i][2]) << i + 1;
        }
    }
};

TEST_F(ViewE2E, AfterLoadingStandardViewEightIsFittedToThePicture) {
    E2E_RUN r = run("RECT.CNC", RECT_CNC, "{Shot load.png}");
    ASSERT_EQ(r.status, 3) << r.err;
    std::vector<KDR_REC> f = frames();
    expect_rect_frames(f);
    VIEW vw = fit_view(VIEW8, with_blank(f), 0, 0, MAX_X, TOP);
    PNG_IMAGE_RGB img = shot("load.png");
    // Every frame lies on the drawn path, and the lit path reaches exactly its projected corners.
    int xmin = 9999, xmax = -1, ymin = 9999, ymax = -1;
    for (size_t n = 1; n < f.size(); ++n) {
        int x, y;
        vw.pixel(f[n].x, f[n].y, f[n].z, x, y);
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) near = near || path_colour(img.at(x + dx, y + dy));
        EXPECT_TRUE(near) << "frame " << n << " at " << x << "," << y;
        xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    int lit_xmin = 9999, lit_xmax = -1, lit_ymin = 9999, lit_ymax = -1;
    for (int y = 0; y < TOP; ++y)
        for (int x = 0; x <= MAX_X; ++x)
            if (path_colour(img.at(x, y))) {
                lit_xmin = std::min(lit_xmin, x), lit_xmax = std::max(lit_xmax, x);
                lit_ymin = std::min(lit_ymin, y), lit_ymax = std::max(lit_ymax, y);
            }
    EXPECT_NEAR(lit_xmin, xmin, 1);
    EXPECT_NEAR(lit_xmax, xmax, 1);
    EXPECT_NEAR(lit_ymin, ymin, 1);
    EXPECT_NEAR(lit_ymax, ymax, 1);
    EXPECT_EQ(img.at(MAX_X - 2, 200), BLUE9);  // the picture's frame
}

TEST_F(ViewE2E, RunsAreYellowBeforeADropAndMagentaBeforeARise) {
    // The plan view, fitted by a click on the pad's B button (3 columns in, top row).
    int col = (MAX_X - 56) / 3;
    std::string click_b = "{Click " + std::to_string(3 * col + 6) + " " + std::to_string(TOP + 8) + "}";
    E2E_RUN r = run("RECT.CNC", RECT_CNC, "V01" + click_b + "{Shot plan.png}");
    ASSERT_EQ(r.status, 3) << r.err;
    std::vector<KDR_REC> f = frames();
    expect_rect_frames(f);
    VIEW vw = fit_view(PLAN, with_blank(f), 0, 0, MAX_X, TOP);
    PNG_IMAGE_RGB img = shot("plan.png");
    // Run 1..3 ends with a drop (yellow), run 3..4 with a rise (magenta), and the last
    // run 4..6 keeps the colour of the last change; the way back over the bottom is magenta.
    const struct {
        float x, y;
        unsigned colour;
    } points[] = {{75, 0, YELLOW}, {100, 25, YELLOW}, {45, 50, MAGENTA}, {0, 25, MAGENTA}, {25, 0, MAGENTA}};
    // (Points off the 10-unit grid, whose dots would cover the path.)
    for (const auto &p : points) {
        int x, y;
        vw.pixel(p.x, p.y, 0, x, y);
        EXPECT_EQ(img.at(x, y), p.colour) << p.x << "," << p.y << " at " << x << "," << y;
    }
}

TEST_F(ViewE2E, TwoAndFourWindowLayoutsFrameEveryWindowAndShowItsSlot) {
    E2E_RUN r = run("RECT.CNC", RECT_CNC, "V01B@{Shot two.png}${Shot four.png}");
    ASSERT_EQ(r.status, 3) << r.err;
    PNG_IMAGE_RGB two = shot("two.png");
    int w2 = 5 * MAX_X / 8 - 2, x3 = 5 * MAX_X / 8, w3 = 3 * MAX_X / 8;
    EXPECT_EQ(two.at(w2 - 2, 200), BLUE9);  // window 2's right frame
    EXPECT_EQ(two.at(w2 + 1, 200), 0u);     // the gap between the windows
    EXPECT_EQ(two.at(x3, 200), BLUE9);      // window 3's left frame
    // Window 3 keeps its start-up slot (plan, one unit a pixel, origin at the centre), so
    // the blank (-20, -20) - (120, 70) runs out past its right edge: there the grey control
    // plane covers the frame's inner pixels, which lie inside the drawing viewport.
    VIEW v3{{{1, 0, 0}, {0, 1, 0}}, 1, 1, 0, 0, x3, 0, w3, TOP - 1};
    int bx, btop, bbottom;
    v3.pixel(120, 70, 0, bx, btop);
    v3.pixel(120, -20, 0, bx, bbottom);
    ASSERT_GT(bx, x3 + w3 - 2);
    EXPECT_EQ(two.at(x3 + w3 - 2, (btop + bbottom) / 2), GREY8);
    EXPECT_EQ(two.at(x3 + w3 - 2, btop / 2), BLUE9);  // the right frame above the blank
    EXPECT_EQ(two.at(x3 + w3 - 2, (bbottom + TOP) / 2), BLUE9);  // and below it
    EXPECT_EQ(two.at(5, 5), WHITE);  // the corner box marks window 2, the current one
    EXPECT_EQ(two.at(x3 + 6, 5), 0u);

    PNG_IMAGE_RGB four = shot("four.png");
    int half = MAX_X / 2, t2 = TOP / 2;
    EXPECT_EQ(four.at(half - 4, 100), BLUE9);  // windows 4 and 5 side by side
    EXPECT_EQ(four.at(half, 100), BLUE9);
    EXPECT_EQ(four.at(100, t2 - 5), BLUE9);  // window 4's bottom frame and window 6's top
    EXPECT_EQ(four.at(100, t2), BLUE9);
    EXPECT_EQ(four.at(5, 5), WHITE);
    // Window 5 shows the side view (Z right, Y up) and window 6 the front view (X right,
    // Z up), both at the slots' start-up scale of one unit a pixel: the flat path is a
    // vertical line in 5 and a horizontal one in 6.
    const double side[2][3] = {{0, 0, 1}, {0, 1, 0}}, front[2][3] = {{1, 0, 0}, {0, 0, 1}};
    VIEW v5{{{side[0][0], side[0][1], side[0][2]}, {side[1][0], side[1][1], side[1][2]}}, 1, 1, 0, 0,
            half, 0, half, t2 - 2};
    VIEW v6{{{front[0][0], front[0][1], front[0][2]}, {front[1][0], front[1][1], front[1][2]}}, 1, 1, 0, 0,
            0, t2, half - 2, t2};
    int x, y;
    v5.pixel(100, 25, 0, x, y);  // seen from the side, the later (magenta) left edge covers the right one
    EXPECT_EQ(four.at(x, y), MAGENTA) << x << "," << y;
    v6.pixel(75, 0, 0, x, y);
    EXPECT_TRUE(path_colour(four.at(x, y))) << x << "," << y;
    v6.pixel(75, 0, 30, x, y);
    EXPECT_EQ(four.at(x, y), 0u);
}

TEST_F(ViewE2E, TheCursorReadoutShowsSnappedCoordinatesAndZoomFitsThePickedWindow) {
    E2E_RUN r = run("RECT.CNC", RECT_CNC, "V01BZ{Right}{Right}{Up} {Left}{Down}{Shot pick.png} {Shot zoom.png}",
                    "--trace-text trace.txt");
    ASSERT_EQ(r.status, 3) << r.err;
    std::string t = E2E_READ(dir + "/trace.txt");
    EXPECT_NE(t.find("\tОкно. Укажите угол\n"), std::string::npos);
    EXPECT_NE(t.find("\tОкно. Укажите другой угол\n"), std::string::npos);
    for (const char *s : {"\tX=   20.0000\n", "\tY=   10.0000\n", "\tX=   10.0000\n", "\tY=    0.0000\n",
                          "\tZ=    0.0000\n"})
        EXPECT_NE(t.find(s), std::string::npos) << s;
    // The readout box is drawn at the right end of the panel: its viewport's left is maxX - 96.
    EXPECT_NE(t.find(std::to_string(MAX_X - 96) + "\t" + std::to_string(TOP) + "\t1\t13\t"), std::string::npos);
    // The window (10, 0) - (20, 10) filled the view: the bottom edge y = 0 runs across it.
    std::vector<KDR_REC> zoom_rect(3);
    zoom_rect[1].x = 10, zoom_rect[1].y = 0, zoom_rect[2].x = 20, zoom_rect[2].y = 10;
    VIEW vw = fit_view(PLAN, zoom_rect, 0, 0, MAX_X, TOP);
    PNG_IMAGE_RGB img = shot("zoom.png");
    int x, y;
    for (float u : {11.0f, 15.0f, 19.0f}) {
        vw.pixel(u, 0, 0, x, y);
        EXPECT_TRUE(path_colour(img.at(x, y))) << u << " at " << x << "," << y;
    }
    vw.pixel(15, 5, 0, x, y);
    EXPECT_FALSE(path_colour(img.at(x, y)));
}

TEST_F(ViewE2E, MouseClicksPickTheCornersOfTheZoomWindow) {
    E2E_WRITE(dir + "/RECT.CNC", RECT_CNC);
    VIEW vw = fit_view(PLAN, with_blank(rect_recs()), 0, 0, MAX_X, TOP);
    int ax, ay, bx, by;
    vw.pixel(43, -5, 0, ax, ay);
    vw.pixel(61, 20, 0, bx, by);
    std::ostringstream keys;
    keys << "V01BZ{Click " << ax << " " << ay << "}{Click " << bx << " " << by << "}{Shot zoom.png}";
    E2E_RUN r = E2E_TORVELINA(dir, keys.str(), "--trace-text trace.txt RECT.CNC");
    ASSERT_EQ(r.status, 3) << r.err;
    // The points under the clicks, unsnapped: pixel back to view coordinates.
    auto u_of = [&](int px) { return (px - 1 - (vw.w / 2 - 1)) * vw.sx + vw.ou; };
    auto v_of = [&](int py) { return vw.ov - (py - 1 - (vw.h / 2 - 1)) * vw.sy; };
    float u0 = u_of(ax), v0 = v_of(ay), u1 = u_of(bx), v1 = v_of(by);
    // The second pick starts where the first ended, so the readout shows the first corner.
    std::string t = E2E_READ(dir + "/trace.txt");
    auto last_value = [&](const std::string &name) {
        size_t at = t.rfind("\t" + name + "=");
        return at == std::string::npos ? -1e9 : std::stod(t.substr(at + name.size() + 2));
    };
    EXPECT_NEAR(last_value("X"), u0, 1e-3);
    EXPECT_NEAR(last_value("Y"), v0, 1e-3);
    EXPECT_NE(std::fmod(u0, 10.0f), 0);  // not on a step
    // The zoomed view: the bottom edge y = 0 crosses it at the row the fit gives.
    std::vector<KDR_REC> corners(3);
    corners[1].x = u0, corners[1].y = v0, corners[2].x = u1, corners[2].y = v1;
    VIEW zv = fit_view(PLAN, corners, 0, 0, MAX_X, TOP);
    PNG_IMAGE_RGB img = shot("zoom.png");
    for (float u : {45.0f, 52.0f, 59.0f}) {
        int x, y;
        zv.pixel(u, 0, 0, x, y);
        EXPECT_TRUE(path_colour(img.at(x, y)) || path_colour(img.at(x, y - 1)) || path_colour(img.at(x, y + 1)))
            << u << " at " << x << "," << y;
        zv.pixel(u, 3, 0, x, y);
        EXPECT_FALSE(path_colour(img.at(x, y))) << u;
    }
}

TEST_F(ViewE2E, ALongRunSpillsIntoBufTmpInItsRecordLayout) {
    std::string text = "N1 G1 X0 Y0 F700\r\n";
    const int n = 20000;
    for (int i = 1; i < n; ++i)
        text += "X" + std::to_string(i % 100) + " Y" + std::to_string(i / 100) + "\r\n";
    E2E_RUN r = run("LONG.CNC", text, "R");
    ASSERT_EQ(r.status, 3) << r.err;
    std::vector<KDR_REC> f = frames();
    ASSERT_EQ(f.size(), static_cast<size_t>(n + 1));
    std::string b = E2E_READ(dir + "/BUF.TMP");
    // One run holds every frame: point k is frame k, points past 1400 in the file.
    ASSERT_EQ(b.size(), static_cast<size_t>(12 * (n - 1400) + 16));
    for (int k : {1401, 5000, 12322, 12323, n}) {
        float rec[3];
        std::memcpy(rec, b.data() + 4 * (3 * (k - 1400) + 1), 12);
        EXPECT_EQ(rec[0], f[k].x) << k;
        EXPECT_EQ(rec[1], f[k].y) << k;
        EXPECT_EQ(rec[2], f[k].z) << k;
    }
}

TEST_F(ViewE2E, ShortToolpathsDrawWithoutReadingMissingFrames) {
    const struct {
        const char *text;
        int yellow_min;
    } cases[] = {{"", 0}, {"N1 G1 X10 Y10 F100\r\n", 4}, {"N1 G1 X0 Y0 F100\r\nN2 X100 Y50\r\n", 50}};
    for (const auto &c : cases) {
        E2E_RUN r = run("SHORT.CNC", c.text, "R{Shot short.png}");
        ASSERT_EQ(r.status, 3) << c.text << r.err;
        EXPECT_EQ(r.err.find("Runtime error"), std::string::npos) << r.err;
        PNG_IMAGE_RGB img = shot("short.png");
        int yellow = 0;
        for (int y = 0; y < TOP; ++y)
            for (int x = 0; x <= MAX_X; ++x) yellow += img.at(x, y) == YELLOW;
        EXPECT_GE(yellow, c.yellow_min) << c.text;
        if (c.yellow_min == 0) {
            EXPECT_EQ(yellow, 0);
        }
    }
}

}  // namespace
