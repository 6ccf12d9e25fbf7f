// The quick trace against the plain one: the arc points bit for bit against the library
// formula, and whole traces (views, clipping at the level, footprints partly or wholly
// off the window, tiny and huge radii, both write modes, repeated and changed redraws)
// pixel for pixel against footprints computed and painted by the plain rules here.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/input.h"
#include "platform/raster.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/sled.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/view.h"

namespace {

using i64 = long long;
const double PI = 3.14159265358979323846;

// ---------------------------------------------------------------- arc points

float plain_x(double cx, double rho, double alpha, double phi0, double dphi, int k) {
    return static_cast<float>(cx + rho * std::cos(alpha + phi0 + k * dphi));
}

float plain_y(double cy, double rho, double alpha, double phi0, double dphi, int k) {
    return static_cast<float>(cy + rho * std::sin(alpha + phi0 + k * dphi));
}

struct ARC {
    double cx, cy, rho, alpha, phi0, dphi;
    int n;
};

// Compares every point of an arc bit for bit; returns the number of mismatches.
int arc_mismatches(const ARC &a) {
    float x[SLED_ARC_MAX], y[SLED_ARC_MAX];
    SLED_ARC_XY(a.cx, a.cy, a.rho, a.alpha, a.phi0, a.dphi, a.n, x, y);
    int bad = 0;
    for (int k = 0; k < a.n; ++k) {
        bad += std::bit_cast<uint32_t>(x[k]) != std::bit_cast<uint32_t>(plain_x(a.cx, a.rho, a.alpha, a.phi0, a.dphi, k));
        bad += std::bit_cast<uint32_t>(y[k]) != std::bit_cast<uint32_t>(plain_y(a.cy, a.rho, a.alpha, a.phi0, a.dphi, k));
    }
    return bad;
}

// Arcs as the trace lays them out: a start arc from pi/2 + theta in n steps over
// pi - 2 theta, an end arc from -pi/2 - theta over pi + 2 theta.
ARC trace_arc(double cx, double cy, double rho, double alpha, double theta, int n, bool start) {
    if (start) return ARC{cx, cy, rho, alpha, PI / 2 + theta, (PI - 2 * theta) / (n - 1), n};
    return ARC{cx, cy, rho, alpha, -PI / 2 - theta, (PI + 2 * theta) / (n - 1), n};
}

TEST(FastSledArc, HandPickedArcsMatchTheLibraryFormulaBitForBit) {
    const double inf = INFINITY, nan = NAN;
    const ARC arcs[] = {
        trace_arc(0, 0, 1, 0, 0, 9, true),              // quarter points land on exact axes
        trace_arc(0, 0, 10, PI / 2, 0, 19, false),
        trace_arc(0.75, 12.5, 5, -PI, 0.3, 11, true),
        trace_arc(150.25, -0.8, 0.5, 2.5, -0.7, 9, false),
        trace_arc(1e5, -1e5, 1e-3, 1.0, 0.1, 19, true),  // a tiny radius far out
        trace_arc(-3, 4, 1e6, -0.5, 1.2, 19, false),     // a radius far beyond the screen
        trace_arc(0, 0, 0, 0.3, 0, 9, true),             // nothing at all
        trace_arc(-0.0, -0.0, 1e-30, 1.0, 0.0, 9, true),  // signed zeros and underflow
        trace_arc(1, 2, nan, 0, 0, 9, true),
        trace_arc(1, 2, inf, 0, 0, 9, false),
        trace_arc(1, 2, 3, nan, 0, 9, true),
        trace_arc(inf, 2, 3, 0, 0.2, 9, true),
        ARC{5, 5, 50, 1e9, 0.5, 0.3, 19},   // angles far beyond a turn
        ARC{5, 5, 50, -40, 0.5, 2.1, 40},  // the most points, many turns
    };
    for (const ARC &a : arcs) EXPECT_EQ(arc_mismatches(a), 0) << a.cx << " " << a.cy << " " << a.rho;
}

TEST(FastSledArc, RandomArcsMatchTheLibraryFormulaBitForBit) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> unit(0, 1);
    int bad = 0;
    for (int i = 0; i < 200000; ++i) {
        double scale = std::pow(10.0, -3 + 7 * unit(rng));  // 1e-3 .. 1e4 model units
        double cx = (unit(rng) * 2 - 1) * scale, cy = (unit(rng) * 2 - 1) * scale;
        if (i % 7 == 0) cx = std::round(cx * 4) / 4;  // points on a coarse grid, as programs have
        if (i % 11 == 0) cy = 0;
        double rho = std::pow(10.0, -4 + 6 * unit(rng));
        double alpha = (unit(rng) * 2 - 1) * PI, theta = (unit(rng) * 2 - 1) * (PI / 2);
        if (i % 5 == 0) theta = 0;  // level segments: the most common case
        int n = 9 + int(unit(rng) * 11);
        bad += arc_mismatches(trace_arc(cx, cy, rho, alpha, theta, n, i % 2 == 0));
    }
    EXPECT_EQ(bad, 0);
}

// ---------------------------------------------------------------- plain trace

// The footprint of one segment by the plain rules: the two circles at the level
// joined by their tangents, every point by the library's sine and cosine.
struct FOOTPRINT {
    int n = 0, n0 = 0;
    int16_t x[40], y[40];
};

void plain_arc(FOOTPRINT &f, double cx, double cy, double z, double rho, double alpha, double phi0, double dphi, int n) {
    for (int k = 0; k < n && f.n < 40; ++k) {
        double a = alpha + phi0 + k * dphi;
        WID_EKR(static_cast<float>(cx + rho * std::cos(a)), static_cast<float>(cy + rho * std::sin(a)),
                static_cast<float>(z), f.x[f.n], f.y[f.n]);
        ++f.n;
    }
}

int plain_points(double rho, double p) {
    double q = p > 0 ? rho / (2 * p) : 19;
    if (!(q > 0)) q = 0;
    if (q > 100) q = 100;
    int n = static_cast<int>(std::nearbyint(q));
    return n < 9 ? 9 : n > 19 ? 19 : n;
}

FOOTPRINT plain_footprint(int type, float zc, float D, float R, float A, float x0, float y0, float z0, float x1,
                          float y1, float z1) {
    FOOTPRINT f;
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    if (z0 > zc && z1 > zc) return f;
    if (z0 > zc) {
        float t = (zc - z0) / (z1 - z0);
        x0 += t * (x1 - x0);
        y0 += t * (y1 - y0);
        z0 = zc;
    }
    if (z1 > zc) {
        float t = (zc - z0) / (z1 - z0);
        x1 = x0 + t * (x1 - x0);
        y1 = y0 + t * (y1 - y0);
        z1 = zc;
    }
    double r0 = FREZA_SECH(zc - z0, D, R, A) / 2, r1 = FREZA_SECH(zc - z1, D, R, A) / 2;
    double p = VIEW_STATE.scale_x;
    double zs = type == 2 ? z0 : zc, ze = type == 2 ? z1 : zc;
    if (len > 0) {
        double alpha = std::atan2(dy, dx), s = (r1 - r0) / len, theta = 0;
        if (1 - s * s > 0) theta = std::atan(s / std::sqrt(1 - s * s));
        double rs = r0 > p ? r0 : p, re = r1 > p ? r1 : p;
        int n0 = plain_points(rs, p), n1 = plain_points(re, p);
        plain_arc(f, x0, y0, zs, rs, alpha, PI / 2 + theta, (PI - 2 * theta) / (n0 - 1), n0);
        f.n0 = f.n;
        plain_arc(f, x1, y1, ze, re, alpha, -PI / 2 - theta, (PI + 2 * theta) / (n1 - 1), n1);
    } else {
        double rho = r0 > r1 ? r0 : r1;
        if (!(rho > p)) rho = p;
        double z = type == 2 ? (z0 < z1 ? z0 : z1) : zc;
        int n = plain_points(rho, p);
        plain_arc(f, x1, y1, z, rho, 0, PI / 2, PI / (n - 1), n);
        f.n0 = f.n;
        plain_arc(f, x1, y1, z, rho, 0, -PI / 2, PI / (n - 1), n);
    }
    return f;
}

// A screen painted by the textbook rules: pixel centres inside by the even-odd rule
// (exactly, in integers), lines by incremental Bresenham from the end with the smaller
// major coordinate, everything clipped to the viewport.
struct PLAIN_SCREEN {
    std::vector<uint8_t> pix;
    int w = 0, h = 0, vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;

    void take() {
        pix = RAST.pix;
        w = RAST.width;
        h = RAST.height;
        vx1 = RAST.vp_x1;
        vy1 = RAST.vp_y1;
        vx2 = RAST.vp_x2;
        vy2 = RAST.vp_y2;
    }
    bool visible(i64 x, i64 y) const { return x >= vx1 && x <= vx2 && y >= vy1 && y <= vy2; }

    static bool inside(const FOOTPRINT &f, i64 x, i64 y) {  // relative pixel (x, y)
        bool in = false;
        i64 px = 2 * x + 1, py = 2 * y + 1;  // doubled centre
        for (int i = 0, j = f.n - 1; i < f.n; j = i++) {
            i64 xi = 2 * i64(f.x[i]), yi = 2 * i64(f.y[i]), xj = 2 * i64(f.x[j]), yj = 2 * i64(f.y[j]);
            if ((yi > py) == (yj > py)) continue;
            // centre left of the crossing: px < xi + (xj - xi)(py - yi) / (yj - yi)
            i64 lhs = (px - xi) * (yj - yi), rhs = (xj - xi) * (py - yi);
            if (yj > yi ? lhs < rhs : lhs > rhs) in = !in;
        }
        return in;
    }
    void fill(const FOOTPRINT &f, int colour) {
        i64 xmin = f.x[0], xmax = f.x[0], ymin = f.y[0], ymax = f.y[0];
        for (int k = 1; k < f.n; ++k) {
            xmin = std::min<i64>(xmin, f.x[k]);
            xmax = std::max<i64>(xmax, f.x[k]);
            ymin = std::min<i64>(ymin, f.y[k]);
            ymax = std::max<i64>(ymax, f.y[k]);
        }
        for (i64 y = std::max<i64>(ymin, -vy1); y <= std::min<i64>(ymax, vy2 - vy1); ++y)
            for (i64 x = std::max<i64>(xmin, -vx1); x <= std::min<i64>(xmax, vx2 - vx1); ++x)
                if (visible(x + vx1, y + vy1) && inside(f, x, y)) pix[size_t((y + vy1) * w + x + vx1)] = uint8_t(colour);
    }
    void line(i64 x0, i64 y0, i64 x1, i64 y1, int colour, bool exclusive) {
        x0 += vx1, x1 += vx1, y0 += vy1, y1 += vy1;
        bool xm = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
        i64 a0 = xm ? x0 : y0, b0 = xm ? y0 : x0, a1 = xm ? x1 : y1, b1 = xm ? y1 : x1;
        if (a1 < a0) {
            std::swap(a0, a1);
            std::swap(b0, b1);
        }
        i64 da = a1 - a0, db = std::llabs(b1 - b0), s = b1 >= b0 ? 1 : -1, d = 2 * db - da, b = b0;
        for (i64 a = a0; a <= a1; ++a) {
            i64 x = xm ? a : b, y = xm ? b : a;
            if (visible(x, y)) {
                uint8_t &p = pix[size_t(y * w + x)];
                p = exclusive ? uint8_t((p ^ colour) & 15) : uint8_t(colour);
            }
            if (d > 0) {
                b += s;
                d -= 2 * da;
            }
            d += 2 * db;
        }
    }
    void outline(const FOOTPRINT &f, int colour, bool exclusive) {
        for (int i = 0; i < f.n; ++i) {
            int j = i + 1 == f.n ? 0 : i + 1;
            line(f.x[i], f.y[i], f.x[j], f.y[j], colour, exclusive);
        }
    }
    // As the trace paints a footprint: the polygon fill with its outline, then the
    // outline once more with lines.
    void footprint(const FOOTPRINT &f, int colour, bool exclusive) {
        fill(f, colour);
        outline(f, colour, exclusive);
        outline(f, colour, exclusive);
    }
};

// The whole trace by the plain rules; returns the last footprint.
FOOTPRINT plain_trace(PLAIN_SCREEN &scr, int type, float zc, bool exclusive, int32_t last = -1) {
    FOOTPRINT f;
    if (KDR_COUNT < 1) return f;
    if (last < 0) last = KDR_COUNT;
    float px, py, pz, feed;
    int kind, tool;
    KDR_GET(1, px, py, pz, feed, kind, tool);
    for (int32_t k = 2; k <= last; ++k) {
        float x, y, z;
        KDR_GET(k, x, y, z, feed, kind, tool);
        const FREZA_REC &c = FREZA_TAB.cutter[FREZA_TOOL_OF(tool)];
        f = plain_footprint(type, zc, c.D, c.R, c.A, px, py, pz, x, y, z);
        if (f.n > 0) scr.footprint(f, SLED_COLOUR(type), exclusive);
        px = x;
        py = y;
        pz = z;
    }
    return f;
}

// ---------------------------------------------------------------- whole traces

struct FastSled : UI_FIXTURE {
    TEST_TMPDIR dir{"fastsled"};
    void SetUp() override {
        UI_FIXTURE::SetUp();
        VIEW_INNER();
        SLED_INIT();
        FREZA_INIT();
        KDR_INIT();
        clear();
    }
    void TearDown() override {
        DEV_WRITEMODE(0);
        KDR_DONE();
        UI_FIXTURE::TearDown();
    }
    // The window in a pattern of colours, so that exclusive-or shows what it does.
    void clear() {
        DEV_BKCOLOR(0);
        DEV_CLEAR();
        for (int y = 0; y < RAST.height; y += 3)
            for (int x = 0; x < RAST.width; ++x) RAST_PUTPIXEL(x - RAST.vp_x1, y - RAST.vp_y1, (x / 8 + y) % 16);
    }
    void frame(float x, float y, float z, int tool = 1) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, 100, 1, tool);
    }
    // A finishing raster over 800 x 500 model units about the origin whose depth
    // crosses the level, with a plunge, a repeated point and a tool change.
    void raster_path() {
        frame(-400, -250, 30);
        frame(-400, -250, -4);  // plunge through the level
        for (int row = 0; row < 6; ++row) {
            float y = -250 + 100.0f * row;
            for (int k = 0; k <= 8; ++k) {
                float x = row % 2 ? 400 - 100.0f * k : -400 + 100.0f * k;
                frame(x, y, -5 + 9 * std::sin(x / 90.0f) * std::cos(y / 70.0f), row == 4 ? 2 : 1);
                if (k == 4) frame(x, y, -5 + 9 * std::sin(x / 90.0f) * std::cos(y / 70.0f), 1);  // no plan move
            }
        }
        frame(400, 250, 40);
    }
    // Pixels that differ between the screen and the plain one.
    static int differences(const PLAIN_SCREEN &scr) {
        int bad = 0;
        for (size_t i = 0; i < RAST.pix.size(); ++i) bad += RAST.pix[i] != scr.pix[i];
        return bad;
    }
    static int painted(const PLAIN_SCREEN &before) {
        int n = 0;
        for (size_t i = 0; i < RAST.pix.size(); ++i) n += RAST.pix[i] != before.pix[i];
        return n;
    }
    // Traces and compares with the plain trace; the last footprint must agree too.
    void expect_plain_trace(int type, float zc, bool exclusive, const char *what) {
        clear();
        PLAIN_SCREEN scr, before;
        scr.take();
        before.take();
        FOOTPRINT last = plain_trace(scr, type, zc, exclusive);
        RIS_SLED(type, zc);
        EXPECT_EQ(differences(scr), 0) << what;
        EXPECT_GT(painted(before), 0) << what << ": the case must paint something";
        ASSERT_EQ(SLED_POLY.n, last.n) << what;
        EXPECT_EQ(SLED_POLY.n0, last.n0) << what;
        for (int k = 0; k < last.n; ++k) {
            EXPECT_EQ(SLED_POLY.x[k], last.x[k]) << what << " point " << k;
            EXPECT_EQ(SLED_POLY.y[k], last.y[k]) << what << " point " << k;
        }
    }
};

struct TRACE_CASE {
    const char *name;
    int view;        // standard view, 0 keeps the plan view
    double turn;     // extra turn about the screen's vertical, radians
    float scale;     // model units per pixel
    float D, R, A;   // cutter 1
    int type;
    float zc;
    bool exclusive;  // the trace drawn in exclusive-or mode
    bool on_path;    // the window centred on a point of the path, not on the origin
};

const TRACE_CASE TRACE_CASES[] = {
    {"plan, ball, at the tips' height", 0, 0, 1.5f, 20, 10, 0, 2, 0, false, false},
    {"plan, flat, level cuts the path", 0, 0, 1.5f, 10, 0, 0, 2, -3, false, false},
    {"iso, bull nose, on the plane", 8, 0, 1.0f, 16, 3, 0, 1, 0, false, false},
    {"iso turned, cone", 8, 0.6, 2.0f, 4, 0, 30, 2, 1, false, false},
    {"front view, ball", 3, 0, 1.2f, 20, 10, 0, 2, 0, false, false},
    {"zoomed in, most footprints off the window", 8, 0, 0.1f, 20, 10, 0, 1, 0, false, true},
    {"zoomed far in, coordinates at their limits", 1, 0, 0.002f, 20, 10, 0, 2, 0, false, true},
    {"tiny cutter: one-pixel circles", 0, 0, 1.0f, 0.01f, 0, 0, 2, 0, false, false},
    {"huge cutter: footprints beyond the screen", 8, 0, 1.5f, 3000, 0, 0, 2, 0, false, false},
    {"zoomed out: the whole path in a few pixels", 8, 0, 40.0f, 20, 10, 0, 2, 0, false, false},
    {"exclusive-or, plan", 0, 0, 1.5f, 20, 10, 0, 2, 0, true, false},
    {"exclusive-or, iso, on the plane", 8, 0.3, 1.0f, 10, 0, 0, 1, 0, true, false},
};

TEST_F(FastSled, TracesMatchThePlainTracePixelForPixel) {
    raster_path();
    for (const TRACE_CASE &c : TRACE_CASES) {
        WID_STD(c.view == 0 ? 1 : c.view);
        if (c.turn != 0) WID_POV(2, std::sin(c.turn), std::cos(c.turn));
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = c.scale;
        VIEW_STATE.off_x = VIEW_STATE.off_y = 0;
        if (c.on_path) WID_UV(-50, -50, -5, VIEW_STATE.off_x, VIEW_STATE.off_y);
        FREZA_TAB.cutter[1].D = c.D;
        FREZA_TAB.cutter[1].R = c.R;
        FREZA_TAB.cutter[1].A = c.A;
        DEV_WRITEMODE(c.exclusive ? 1 : 0);
        expect_plain_trace(c.type, c.zc, c.exclusive, c.name);
        // The same redraw again, nothing changed: the same picture.
        expect_plain_trace(c.type, c.zc, c.exclusive, c.name);
        DEV_WRITEMODE(0);
    }
}

// Every input of the trace changed between two redraws: the second must follow it.
struct CHANGE_CASE {
    const char *name;
    void (*change)();
    int type;
    float zc;
};

void move_a_frame() { KDR_PUT(5, -120, -180, -9, 100, 1, 1); }
void widen_the_cutter() { FREZA_TAB.cutter[1].D = 26; }
void change_tool_two() { FREZA_TAB.cutter[2].A = 20; }
void pan_the_view() { VIEW_STATE.off_x += 37; }
void zoom_the_view() { VIEW_STATE.scale_x = VIEW_STATE.scale_y = 1.1f; }
void turn_the_view() { WID_POV(1, std::sin(0.2), std::cos(0.2)); }
void drop_the_last_frame() { --KDR_COUNT; }
void add_a_frame() {
    ++KDR_COUNT;
    KDR_PUT(KDR_COUNT, -300, 200, -6, 100, 1, 1);
}
void nothing() {}

const CHANGE_CASE CHANGE_CASES[] = {
    {"a frame moved", move_a_frame, 2, 0},   {"cutter 1 wider", widen_the_cutter, 2, 0},
    {"cutter 2 coned", change_tool_two, 2, 0}, {"view panned", pan_the_view, 2, 0},
    {"view zoomed", zoom_the_view, 2, 0},     {"view turned", turn_the_view, 2, 0},
    {"one frame fewer", drop_the_last_frame, 2, 0}, {"one frame more", add_a_frame, 2, 0},
    {"another level", nothing, 2, -2.5f},     {"another type", nothing, 1, 0},
};

TEST_F(FastSled, ARedrawFollowsEveryChangeOfWhatTheTraceShows) {
    for (const CHANGE_CASE &c : CHANGE_CASES) {
        KDR_COUNT = 0;
        raster_path();
        WID_STD(8);
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = 1.5f;
        VIEW_STATE.off_x = VIEW_STATE.off_y = 0;
        FREZA_INIT();
        expect_plain_trace(2, 0, false, c.name);
        c.change();
        expect_plain_trace(c.type, c.zc, false, c.name);
    }
}

TEST_F(FastSled, AKeyStopsARepeatedTraceWhereTheFirstWouldStop) {
    raster_path();
    WID_STD(1);
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = 1.5f;
    expect_plain_trace(2, 0, false, "first redraw");
    clear();
    PLAIN_SCREEN scr;
    scr.take();
    plain_trace(scr, 2, 0, false, 2);  // only the segment in hand when the key is seen
    INPUT_PUSH_KEY('x', 0);
    RIS_SLED(2, 0);
    EXPECT_EQ(differences(scr), 0);
    EXPECT_TRUE(INPUT_HAS_KEY());  // left for the menu
    INPUT_RESET();
    // With the key gone the whole trace is painted again.
    expect_plain_trace(2, 0, false, "after the key");
}

}  // namespace

// Pocket passes over the same ground, back and forth, the depth crossing the level now
// and then: most footprints fall where others have painted, the trace passes them over,
// and the picture must still be that of painting every one.
struct GROUND_CASE {
    const char *name;
    int view;
    double turn;
    float scale;
    int type;
    bool on_path;
};

const GROUND_CASE GROUND_CASES[] = {
    {"plan, footprints at the level", 1, 0, 1.0f, 1, false},
    {"iso, footprints at their heights", 8, 0, 1.2f, 2, false},
    {"iso turned, zoomed in, the window on the path", 8, 0.7, 0.4f, 2, true},
    {"side view: circles edge-on", 3, 0, 1.0f, 2, false},
};

TEST_F(FastSled, FootprintsOnPaintedGroundArePassedOverWithTheSamePicture) {
    frame(-100, -60, 20);
    for (int layer = 0; layer < 2; ++layer)
        for (int row = 0; row < 20; ++row) {
            float y = -60 + 6.0f * row + 2.5f * layer;
            for (int k = 0; k <= 200; ++k) {
                float x = (row + layer) % 2 ? 100 - 1.0f * k : -100 + 1.0f * k;
                frame(x, y, -2 + 3 * std::sin(x / 17.0f + layer) * std::cos(y / 11.0f), k > 90 && k < 110 && row == 7 ? 2 : 1);
            }
        }
    FREZA_TAB.cutter[1].D = 16;
    FREZA_TAB.cutter[1].R = 0;
    FREZA_TAB.cutter[2].D = 10;
    FREZA_TAB.cutter[2].R = 5;
    for (const GROUND_CASE &c : GROUND_CASES) {
        WID_STD(c.view);
        if (c.turn != 0) WID_POV(2, std::sin(c.turn), std::cos(c.turn));
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = c.scale;
        VIEW_STATE.off_x = VIEW_STATE.off_y = 0;
        if (c.on_path) WID_UV(30, 10, -2, VIEW_STATE.off_x, VIEW_STATE.off_y);
        SLED_COVERED = 0;
        expect_plain_trace(c.type, 0, false, c.name);
        // Where circles have a height the samples cover ground; edge-on every footprint is rasterised.
        if (c.view == 3) EXPECT_EQ(SLED_COVERED, 0) << c.name;
        else EXPECT_GT(SLED_COVERED, KDR_COUNT / 2) << c.name;
    }
}
