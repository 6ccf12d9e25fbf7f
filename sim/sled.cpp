// Trace and control level: the cutter footprints of every segment in the plane
// of a horizontal level, painted straight onto the screen on every redraw.
#include "sim/sled.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/zagbox.h"
#include "sim/freza.h"
#include "panel/dev.h"
#include "platform/raster.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/view.h"

SLED_STATE_T SLED_STATE = {1, 0, 0};
SLED_POLY_T SLED_POLY;
int64_t SLED_COVERED = 0;

namespace {

const double SLED_DEG = 57.29578;  // degrees per radian, as the cutter profile uses
const double SLED_PI = 3.14159265358979323846;

// Points of one arc: round(rho / 2p) kept to 9 .. 19, so small arcs stay round
// and big ones cost no more than 19 points. NaN and infinities end up in range.
int sled_arc_points(double rho, double p) {
    double q = p > 0 ? rho / (2 * p) : 19;
    if (!(q > 0)) q = 0;
    if (q > 100) q = 100;
    int n = static_cast<int>(std::nearbyint(q));
    return n < 9 ? 9 : n > 19 ? 19 : n;
}

// The single that every value within e of v rounds to, when there is one: then an
// approximation v of a value known to lie that close gives that value's single.
// Nothing not finite passes.
bool sled_single(double v, double e, float &out) {
    float lo = static_cast<float>(v - e), hi = static_cast<float>(v + e);
    out = lo;
    return e > 0 && lo == hi && std::bit_cast<uint32_t>(lo) == std::bit_cast<uint32_t>(hi);
}

// Appends an arc of n points around (cx, cy): angles alpha + phi0 + k * dphi.
void sled_arc(SLED_POLY_T &poly, double cx, double cy, double z, double rho, double alpha, double phi0, double dphi,
              int n) {
    float xs[SLED_ARC_MAX], ys[SLED_ARC_MAX];
    if (n > 40 - poly.n) n = 40 - poly.n;
    SLED_ARC_XY(cx, cy, rho, alpha, phi0, dphi, n, xs, ys);
    for (int k = 0; k < n; ++k) {
        int16_t sx, sy;
        WID_EKR(xs[k], ys[k], static_cast<float>(z), sx, sy);
        poly.x[poly.n] = sx;
        poly.y[poly.n] = sy;
        ++poly.n;
    }
}

void sled_paint(int colour) {
    DEV_POINT pts[40];
    for (int k = 0; k < SLED_POLY.n; ++k) pts[k] = DEV_POINT{SLED_POLY.x[k], SLED_POLY.y[k]};
    DEV_COLOR(colour);
    DEV_FILLPOLY(SLED_POLY.n, pts);
    DEV_MOVETO(pts[0].x, pts[0].y);
    for (int k = 1; k < SLED_POLY.n; ++k) DEV_LINETO(pts[k].x, pts[k].y);
    DEV_LINETO(pts[0].x, pts[0].y);
}

}  // namespace

void SLED_ARC_XY(double cx, double cy, double rho, double alpha, double phi0, double dphi, int n, float *x,
                 float *y) {
    if (n > SLED_ARC_MAX) n = SLED_ARC_MAX;
    // (c, s) is turned by dphi instead of asking the library twice per point. With the
    // angles below 16 (the trace's stay below 2 pi) it stays within about 1e-13 of the
    // library's values, the angles' own rounding included, so a margin of 1e-11 of the
    // magnitudes is ample. A coordinate near a rounding boundary of singles takes the
    // library's value after all, and so do all of them for larger angles.
    double a0 = alpha + phi0, c = std::cos(a0), s = std::sin(a0), cd = std::cos(dphi), sd = std::sin(dphi);
    bool near = std::fabs(a0) + n * std::fabs(dphi) < 16;
    double ex = near ? 1e-11 * (std::fabs(cx) + std::fabs(rho)) : 0;
    double ey = near ? 1e-11 * (std::fabs(cy) + std::fabs(rho)) : 0;
    for (int k = 0; k < n; ++k) {
        if (!sled_single(cx + rho * c, ex, x[k])) x[k] = static_cast<float>(cx + rho * std::cos(alpha + phi0 + k * dphi));
        if (!sled_single(cy + rho * s, ey, y[k])) y[k] = static_cast<float>(cy + rho * std::sin(alpha + phi0 + k * dphi));
        double turned = c * cd - s * sd;
        s = s * cd + c * sd;
        c = turned;
    }
}

void SLED_INIT() { SLED_STATE = SLED_STATE_T{1, 0, 0}; }

void SLED_MENU_ENTRY() {
    SLED_LEVELS_TO_TOP();
    SLED_STATE.type = 1;
}

void SLED_LEVELS_TO_TOP() { SLED_STATE.zc = SLED_STATE.zp = ZAG_BOX.zmax; }

void SLED_LEVEL_COMMAND() {
    if (SLED_STATE.type == 0) SLED_STATE.type = 1;
    if (ZAPROS(T866("Контрольная плоскость Z (Esc-убрать след)"), SLED_STATE.zc) < 0) SLED_STATE.type = 0;
    // The redraw still shows the old level in white; only then do both agree again.
    WID_REDRAW();
    SLED_STATE.zp = SLED_STATE.zc;
}

void SLED_NEXT_TYPE() {
    int16_t &t = SLED_STATE.type;
    t = t == 1 ? 2 : t == 2 ? 0 : 1;
    WID_REDRAW();
}

int SLED_COLOUR(int type) { return type == 1 ? 0 : 8; }

namespace {

// FREZA_SECH with the sine and cosine of the side angle given, as a trace keeps them per cutter.
float sled_sech(float h, float D, float R, double s, double c) {
    double r0 = D / 2.0 - R, z1 = R * (1 - s);
    if (h < 0) return 0;
    if (h < z1) {
        double q = static_cast<double>(R) * R - (R - h) * static_cast<double>(R - h);
        return static_cast<float>(2 * (r0 + (q > 0 ? std::sqrt(q) : 0)));
    }
    // A side at 90 degrees or more has no cone to follow: the section stops at the corner.
    if (c <= 1e-6) return static_cast<float>(2 * (r0 + R * c));
    return static_cast<float>(2 * (h * s / c + R * c + r0 - z1 * s / c));
}

}  // namespace

float FREZA_SECH(float h, float D, float R, float A) {
    return sled_sech(h, D, R, std::sin(A / SLED_DEG), std::cos(A / SLED_DEG));
}

namespace {

// A cutter as a trace uses it: its sizes and the sine and cosine of its side angle.
struct SLED_CUTTER {
    float D, R;
    double s, c;
};

SLED_CUTTER sled_cutter(const FREZA_REC &f) { return {f.D, f.R, std::sin(f.A / SLED_DEG), std::cos(f.A / SLED_DEG)}; }

// One segment cut at the level: its plan length before the cut, its ends, and the radii
// of the cutter's sections there.
struct SLED_ENDS {
    double len;
    float x0, y0, z0, x1, y1, z1;
    double r0, r1;
};

// False when the whole segment lies above the level (no footprint).
bool sled_ends(SLED_ENDS &e, float zc, const SLED_CUTTER &c, float x0, float y0, float z0, float x1, float y1,
               float z1) {
    double dx = x1 - x0, dy = y1 - y0;
    e.len = std::sqrt(dx * dx + dy * dy);
    if (z0 > zc && z1 > zc) return false;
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
    e.x0 = x0, e.y0 = y0, e.z0 = z0, e.x1 = x1, e.y1 = y1, e.z1 = z1;
    e.r0 = sled_sech(zc - z0, c.D, c.R, c.s, c.c) / 2;
    e.r1 = sled_sech(zc - z1, c.D, c.R, c.s, c.c) / 2;
    return true;
}

// The screen points of the footprint of one segment; nothing but the view is read, so
// several threads may compute footprints at once.
void sled_footprint(SLED_POLY_T &poly, int type, float zc, const SLED_CUTTER &c, float x0, float y0, float z0,
                    float x1, float y1, float z1) {
    poly.n = poly.n0 = 0;
    SLED_ENDS e;
    if (!sled_ends(e, zc, c, x0, y0, z0, x1, y1, z1)) return;
    double dx = x1 - x0, dy = y1 - y0, r0 = e.r0, r1 = e.r1, len = e.len;
    double p = VIEW_STATE.scale_x;
    double zs = type == 2 ? e.z0 : zc, ze = type == 2 ? e.z1 : zc;
    if (len > 0) {
        // The two circles joined by their outer tangents; theta tilts the tangents
        // when the radii differ (len is the plan length before clipping).
        double alpha = std::atan2(dy, dx), s = (r1 - r0) / len, theta = 0;
        if (1 - s * s > 0) theta = std::atan(s / std::sqrt(1 - s * s));
        double rs = r0 > p ? r0 : p, re = r1 > p ? r1 : p;
        int n0 = sled_arc_points(rs, p), n1 = sled_arc_points(re, p);
        sled_arc(poly, e.x0, e.y0, zs, rs, alpha, SLED_PI / 2 + theta, (SLED_PI - 2 * theta) / (n0 - 1), n0);
        poly.n0 = poly.n;
        sled_arc(poly, e.x1, e.y1, ze, re, alpha, -SLED_PI / 2 - theta, (SLED_PI + 2 * theta) / (n1 - 1), n1);
    } else {
        // No plan movement, no direction: the cutter sweeps the circle of the deeper end.
        double rho = r0 > r1 ? r0 : r1;
        if (!(rho > p)) rho = p;
        double z = type == 2 ? (e.z0 < e.z1 ? e.z0 : e.z1) : zc;
        int n = sled_arc_points(rho, p);
        sled_arc(poly, e.x1, e.y1, z, rho, 0, SLED_PI / 2, SLED_PI / (n - 1), n);
        poly.n0 = poly.n;
        sled_arc(poly, e.x1, e.y1, z, rho, 0, -SLED_PI / 2, SLED_PI / (n - 1), n);
    }
}

}  // namespace

void SLED(int type, float zc, float D, float R, float A, float H, float x0, float y0, float z0, float x1,
          float y1, float z1) {
    (void)H;  // the section continues above the cutting height
    const SLED_CUTTER c{D, R, std::sin(A / SLED_DEG), std::cos(A / SLED_DEG)};
    sled_footprint(SLED_POLY, type, zc, c, x0, y0, z0, x1, y1, z1);
    if (SLED_POLY.n == 0) return;
    sled_paint(SLED_COLOUR(type));
    DEV_COLOR(15);
}

namespace {

// ---------------------------------------------------------------- the trace on the screen

// Every footprint is painted in the one colour of the type, the screen's lines solid
// and copied: the trace then changes exactly the pixels of the union of the
// footprints, whatever their order. On the screen that union is found by several
// threads in a mask (each footprint rasterised as the screen would paint it), then
// painted row by row as spans, and kept: a redraw with nothing changed paints the
// kept spans again. Other devices, and exclusive-or, get every footprint in turn.

struct SLED_FRAME {
    uint32_t x, y, z;  // the singles' bits: equal bits give equal footprints, NaN included
    int32_t tool;
};

SLED_FRAME sled_frame(int32_t k) {
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(k, x, y, z, feed, kind, tool);
    return SLED_FRAME{std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(z), tool};
}

float sled_f(uint32_t bits) { return std::bit_cast<float>(bits); }

// The footprint of the segment a -> b as RIS_SLED paints it, by the cutter the frame b names.
void sled_segment(SLED_POLY_T &poly, int type, float zc, const SLED_CUTTER &c, const SLED_FRAME &a,
                  const SLED_FRAME &b) {
    sled_footprint(poly, type, zc, c, sled_f(a.x), sled_f(a.y), sled_f(a.z), sled_f(b.x), sled_f(b.y), sled_f(b.z));
}

void sled_segment(SLED_POLY_T &poly, int type, float zc, const SLED_FRAME &a, const SLED_FRAME &b) {
    sled_segment(poly, type, zc, sled_cutter(FREZA_TAB.cutter[FREZA_TOOL_OF(b.tool)]), a, b);
}

// Every footprint in turn, as the rules say; stops when a key arrives.
void sled_each(int type, float zc) {
    SLED_FRAME prev = sled_frame(1);
    for (int64_t k = 2; k <= KDR_COUNT; ++k) {
        SLED_FRAME f = sled_frame(static_cast<int32_t>(k));
        const FREZA_REC &c = FREZA_TAB.cutter[FREZA_TOOL_OF(f.tool)];
        DEV_COLOR(SLED_COLOUR(type));
        SLED(type, zc, c.D, c.R, c.A, c.H, sled_f(prev.x), sled_f(prev.y), sled_f(prev.z), sled_f(f.x), sled_f(f.y),
             sled_f(f.z));
        if (DEV_KEYPRESSED()) break;  // the key stays for whoever reads next
        prev = f;
    }
    DEV_COLOR(15);
}

// One span of the union, absolute screen pixels.
struct SLED_SPAN {
    int16_t y, x1, x2;
};

// What the last whole trace on the screen was computed from, and its spans; the frames
// by their count and the frame store's generation.
struct SLED_KEPT_T {
    bool valid = false;
    int type = 0;
    uint32_t zc = 0;
    VIEW_STATE_T view{};
    float cutters[FREZA_MAX + 1][4] = {};
    int screen[6] = {};              // width, height and the viewport
    int32_t count = 0;
    uint64_t generation = 0;
    std::vector<SLED_SPAN> spans;
};
SLED_KEPT_T SLED_KEPT;

void sled_cutters(float (&c)[FREZA_MAX + 1][4]) {
    for (int t = 0; t <= FREZA_MAX; ++t) {
        const FREZA_REC &f = FREZA_TAB.cutter[t];
        c[t][0] = f.D;
        c[t][1] = f.R;
        c[t][2] = f.A;
        c[t][3] = f.H;
    }
}

void sled_screen(int (&s)[6]) {
    const int now[6] = {RAST.width, RAST.height, RAST.vp_x1, RAST.vp_y1, RAST.vp_x2, RAST.vp_y2};
    std::copy(now, now + 6, s);
}

// The inputs of the kept trace, all but the frames, are those of a trace of this type and level.
bool sled_same_setting(int type, float zc) {
    const SLED_KEPT_T &k = SLED_KEPT;
    float cutters[FREZA_MAX + 1][4];
    sled_cutters(cutters);
    int screen[6];
    sled_screen(screen);
    return k.type == type && k.zc == std::bit_cast<uint32_t>(zc) &&
           std::memcmp(&k.view, &VIEW_STATE, sizeof VIEW_STATE) == 0 &&
           std::memcmp(k.cutters, cutters, sizeof cutters) == 0 && std::memcmp(k.screen, screen, sizeof screen) == 0;
}

bool sled_kept_fits(int type, float zc) {
    const SLED_KEPT_T &k = SLED_KEPT;
    return k.valid && k.count == KDR_COUNT && k.generation == KDR_GENERATION && sled_same_setting(type, zc);
}

void sled_paint_spans(int type, const std::vector<SLED_SPAN> &spans) {
    DEV_COLOR(SLED_COLOUR(type));
    int ox = RAST.vp_x1, oy = RAST.vp_y1;
    for (const SLED_SPAN &s : spans) DEV_LINE(s.x1 - ox, s.y - oy, s.x2 - ox, s.y - oy);
    DEV_COLOR(15);
}

// The set pixels of the mask's rows y1 .. y2 as spans, the mask cleared again.
void sled_take_spans(std::vector<uint8_t> &mask, int y1, int y2, std::vector<SLED_SPAN> &spans) {
    const int w = RAST.width;
    for (int y = y1; y <= y2; ++y) {
        uint8_t *row = mask.data() + size_t(y) * size_t(w);
        int x = 0;
        while (x < w) {
            // Eight bytes at a time over the empty stretches.
            while (x + 8 <= w) {
                uint64_t word;
                std::memcpy(&word, row + x, 8);
                if (word) break;
                x += 8;
            }
            while (x < w && !row[x]) ++x;
            if (x >= w) break;
            int x1 = x;
            while (x < w && row[x]) ++x;
            spans.push_back(SLED_SPAN{int16_t(y), int16_t(x1), int16_t(x - 1)});
            std::memset(row + x1, 0, size_t(x - x1));
        }
    }
}

// A chunk of frames at a time, read and then shared out. Each thread takes runs of the chunk's segments in turn, computes their
// footprints and rasterises them into a mask of its own; the masks are merged at the
// end. (Footprints follow the toolpath, so a chunk's lie close together: shared out
// by rows of the screen, one thread would get them all.)
//
// Most footprints of a long program fall where others have painted already. So the
// frames are walked twice: first every SLED_STRIDE-th segment is rasterised, spread over
// the whole program, and their union taken as the ground covered; then each other
// segment is first bounded on the screen by a region that holds every pixel its
// footprint could set, and when the ground covers that region wholly it is passed over
// (it could change nothing), else it is rasterised as before. The union, and so the
// picture, is the same pixel for pixel.
const int SLED_CHUNK = 65536, SLED_RUN = 256;
const size_t SLED_MASKS_BYTES = size_t(8) << 20;  // all the threads' masks together, at most
const int64_t SLED_STRIDE = 16;                    // one segment in this many in the first walk
const size_t SLED_UNSET_BYTES = size_t(8) << 20;   // the counts of unset ground pixels, at most

// Where a model point lands on the screen before rounding, and the shape a circle of the
// plan takes there: the ellipse of the points p with p' G^-1 p <= rho^2.
struct SLED_MAP {
    bool ok = false;             // false: every footprint is rasterised
    double r[2][3];              // rows of the view: model to view coordinates u, v
    double off_x, off_y, scale_x, scale_y, cx, cy;
    double g00, g01, g11, det;   // G of a circle of radius 1
    double min_scale;
    int x1, x2, y1, y2;          // the clip box, absolute pixels
};

struct SLED_WORK {
    int type = 0;
    float zc = 0;
    int threads = 1;
    int pass = 0;                            // 0 every segment; 1 the samples; 2 the others
    int row1 = 0, row2 = -1;                 // the viewport's rows, absolute
    // Frames, the last one of the chunk before first, and the frame number of the first;
    // each chunk on lines of its own, as one is read while the threads work on the other.
    struct alignas(64) {
        std::vector<SLED_FRAME> f;
        int64_t base = 0;
    } chunk[2];
    int cur = 0;                             // the chunk being worked on
    // Its next run of segments, and the footprints passed over as covered: on lines of
    // their own, since every thread writes them.
    alignas(64) std::atomic<size_t> next{0};
    alignas(64) std::atomic<int64_t> covered{0};
    alignas(64) std::vector<std::vector<uint8_t>> mask;  // one per thread, screen-sized
    std::vector<uint64_t> ground;            // the first walk's union, a bit a pixel, rows row1 .. row2
    size_t words = 0;                        // words of ground a row
    // Pixels the ground leaves unset in rows row1 .. row1 + i - 1, columns 0 .. j - 1, at
    // i * (width + 1) + j, so that a box is tested in four reads; empty where the screen
    // is too large for it, and the rows are then tested one by one.
    std::vector<uint32_t> unset;
    SLED_MAP map;
    SLED_CUTTER cutters[FREZA_MAX + 1];
};

void sled_map(SLED_WORK &w) {
    SLED_MAP &m = w.map;
    const VIEW_STATE_T &v = VIEW_STATE;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) m.r[i][j] = v.r[i][j];
    m.off_x = v.off_x, m.off_y = v.off_y, m.scale_x = v.scale_x, m.scale_y = v.scale_y;
    m.cx = double(v.cx) + RAST.vp_x1, m.cy = double(v.cy) + RAST.vp_y1;
    const double a00 = m.r[0][0] / m.scale_x, a01 = m.r[0][1] / m.scale_x;
    const double a10 = -m.r[1][0] / m.scale_y, a11 = -m.r[1][1] / m.scale_y;
    m.g00 = a00 * a00 + a01 * a01;
    m.g01 = a00 * a10 + a01 * a11;
    m.g11 = a10 * a10 + a11 * a11;
    m.det = (a00 * a11 - a01 * a10) * (a00 * a11 - a01 * a10);
    m.min_scale = std::min(m.scale_x, m.scale_y);
    m.x1 = std::max(RAST.vp_x1, 0), m.x2 = std::min(RAST.vp_x2, RAST.width - 1);
    m.y1 = w.row1, m.y2 = w.row2;
    // A circle seen edge-on (or nearly) has no height to test rows by: such views rasterise.
    m.ok = m.scale_x > 0 && m.scale_y > 0 && std::isfinite(m.g00 + m.g01 + m.g11 + m.det) && m.g11 > 1e-12 &&
           m.det > 1e-12 * m.g00 * m.g11 && m.x1 <= m.x2;
}

// Unrounded absolute screen position of a model point.
void sled_screen_at(const SLED_MAP &m, double x, double y, double z, double &sx, double &sy) {
    double u = m.r[0][0] * x + m.r[0][1] * y + m.r[0][2] * z, v = m.r[1][0] * x + m.r[1][1] * y + m.r[1][2] * z;
    sx = (u - m.off_x) / m.scale_x + m.cx;
    sy = m.cy - (v - m.off_y) / m.scale_y;
}

// Every pixel of the row y from x1 to x2 (inside the clip box) set in the ground.
bool sled_ground_row(const SLED_WORK &w, int y, int x1, int x2) {
    const uint64_t *row = w.ground.data() + size_t(y - w.row1) * w.words;
    size_t a = size_t(x1) / 64, b = size_t(x2) / 64;
    uint64_t lo = ~uint64_t(0) << (x1 % 64), hi = ~uint64_t(0) >> (63 - x2 % 64);
    if (a == b) return (row[a] & lo & hi) == (lo & hi);
    if ((row[a] & lo) != lo || (row[b] & hi) != hi) return false;
    for (size_t k = a + 1; k < b; ++k)
        if (row[k] != ~uint64_t(0)) return false;
    return true;
}

// A box of pixels, absolute, corners included.
struct SLED_BOX {
    int x1, y1, x2, y2;
};

// Every pixel of the box (inside the clip box) set in the ground.
bool sled_ground_box(const SLED_WORK &w, const SLED_BOX &b) {
    if (w.unset.empty()) {
        for (int y = b.y1; y <= b.y2; ++y)
            if (!sled_ground_row(w, y, b.x1, b.x2)) return false;
        return true;
    }
    const size_t pitch = size_t(RAST.width) + 1, i1 = size_t(b.y1 - w.row1), i2 = size_t(b.y2 - w.row1) + 1;
    const uint32_t *u = w.unset.data();
    // The sums wrap around alike, and no box holds 2^32 pixels: the difference is exact.
    return u[i2 * pitch + size_t(b.x2) + 1] - u[i2 * pitch + size_t(b.x1)] - u[i1 * pitch + size_t(b.x2) + 1] +
               u[i1 * pitch + size_t(b.x1)] ==
           0;
}

// True when the footprint of a -> b can set no pixel that the ground has not set. Its
// points are those of two arcs of radius at most rho around the ends s0, s1 on the
// screen, rounded to pixels; fill and outline stay within a pixel and a half of them. So
// every pixel it sets lies in the ellipse of rho about the midpoint grown by half the
// ends' distance and a margin, the rounding of singles included.
bool sled_covered(const SLED_WORK &w, const SLED_FRAME &a, const SLED_FRAME &b, SLED_BOX &box) {
    const SLED_MAP &m = w.map;
    SLED_ENDS e;
    if (!sled_ends(e, w.zc, w.cutters[FREZA_TOOL_OF(b.tool)], sled_f(a.x), sled_f(a.y), sled_f(a.z), sled_f(b.x),
                   sled_f(b.y), sled_f(b.z)))
        return true;  // above the level: no footprint
    const double p = VIEW_STATE.scale_x;
    double rho, s0x, s0y, s1x, s1y;
    if (e.len > 0) {
        rho = std::max({e.r0, e.r1, p});
        sled_screen_at(m, e.x0, e.y0, w.type == 2 ? e.z0 : w.zc, s0x, s0y);
        sled_screen_at(m, e.x1, e.y1, w.type == 2 ? e.z1 : w.zc, s1x, s1y);
    } else {
        rho = std::max({e.r0, e.r1, p});
        sled_screen_at(m, e.x1, e.y1, w.type == 2 ? std::min(e.z0, e.z1) : w.zc, s0x, s0y);
        s1x = s0x, s1y = s0y;
    }
    const double big = std::fabs(e.x0) + std::fabs(e.y0) + std::fabs(e.z0) + std::fabs(e.x1) + std::fabs(e.y1) +
                       std::fabs(e.z1) + rho + std::fabs(m.off_x) + std::fabs(m.off_y);
    const double cx = (s0x + s1x) / 2, cy = (s0y + s1y) / 2;
    const double grow = std::sqrt((s1x - s0x) * (s1x - s0x) + (s1y - s0y) * (s1y - s0y)) / 2 + 3.5 + (big / m.min_scale + 70000) * 0x1p-20;
    const double ry = rho * std::sqrt(m.g11);  // the ellipse's half height
    const double rx = rho * std::sqrt(m.g00);
    if (!std::isfinite(cx + cy + grow + ry + rx)) return false;
    // Far off the screen the pixels saturate at the 16-bit limits: no promise there.
    const double reach = 30000;
    if (std::fabs(cx - m.cx) + rx + grow > reach || std::fabs(cy - m.cy) + ry + grow > reach) return false;
    const int ya = std::max<int>(m.y1, int(std::ceil(cy - ry - grow))), yb = std::min<int>(m.y2, int(std::floor(cy + ry + grow)));
    const int xa = std::max<int>(m.x1, int(std::ceil(cx - rx - grow))), xb = std::min<int>(m.x2, int(std::floor(cx + rx + grow)));
    if (xa > xb || ya > yb) return true;
    // The ground does not change during the second walk: a box found wholly painted stays
    // so, and the footprints after, which lie close, mostly fall inside it. A box somewhat
    // larger than the region is tried, so that the next ones find it.
    if (xa >= box.x1 && xb <= box.x2 && ya >= box.y1 && yb <= box.y2) return true;
    const SLED_BOX wide{std::max(m.x1, xa - 24), std::max(m.y1, ya - 12), std::min(m.x2, xb + 24), std::min(m.y2, yb + 12)};
    if (sled_ground_box(w, wide)) {
        box = wide;
        return true;
    }
    const SLED_BOX region{xa, ya, xb, yb};
    if (sled_ground_box(w, region)) {
        box = region;
        return true;
    }
    const double k01 = m.g01 / m.g11, kw = std::sqrt(m.det) / m.g11, r2 = rho * rho * m.g11;
    for (int y = ya; y <= yb; ++y) {
        // Rows h - grow .. h + grow of the ellipse about its centre: its widest chord there,
        // the centre of the chords at either end, and the margin either side.
        const double h = y - cy, lo = h - grow, hi = h + grow;
        const double hs = lo > 0 ? lo : hi < 0 ? hi : 0;
        const double q = r2 - hs * hs;
        const double half = q > 0 ? std::sqrt(q) * kw : 0;
        const double c1 = k01 * lo, c2 = k01 * hi;
        const int x1 = std::max<int>(m.x1, int(std::ceil(cx + std::min(c1, c2) - half - grow)));
        const int x2 = std::min<int>(m.x2, int(std::floor(cx + std::max(c1, c2) + half + grow)));
        if (x1 <= x2 && !sled_ground_box(w, SLED_BOX{x1, y, x2, y})) return false;
    }
    return true;
}

void sled_runs(SLED_WORK &w, int t) {
    const SLED_FRAME *f = w.chunk[w.cur].f.data();
    const int64_t base = w.chunk[w.cur].base;
    const int pass = w.pass;
    size_t segs = w.chunk[w.cur].f.size() - 1;
    SLED_POLY_T p;
    int16_t xy[80], last[80];
    int last_n = 0;
    int64_t covered = 0;
    SLED_BOX ground_box{0, 0, -1, -1};  // painted wholly in the ground
    uint8_t *mask = w.mask[size_t(t)].data();
    for (size_t lo; (lo = w.next.fetch_add(SLED_RUN)) < segs;)
        for (size_t s = lo; s < std::min(segs, lo + SLED_RUN); ++s) {
            const bool sample = (base + int64_t(s)) % SLED_STRIDE == 0;
            if ((pass == 1 && !sample) || (pass == 2 && sample)) continue;
            if (pass == 2 && sled_covered(w, f[s], f[s + 1], ground_box)) {
                ++covered;
                continue;
            }
            sled_segment(p, w.type, w.zc, w.cutters[FREZA_TOOL_OF(f[s + 1].tool)], f[s], f[s + 1]);
            if (p.n == 0) continue;
            // A point repeating the one before adds an edge of no length: it crosses no
            // row and its one pixel is its neighbours' end, so it is left out.
            int n = 0;
            for (int k = 0; k < p.n; ++k)
                if (n == 0 || p.x[k] != xy[2 * n - 2] || p.y[k] != xy[2 * n - 1]) {
                    xy[2 * n] = p.x[k];
                    xy[2 * n + 1] = p.y[k];
                    ++n;
                }
            while (n > 1 && xy[2 * n - 2] == xy[0] && xy[2 * n - 1] == xy[1]) --n;
            // Short chords of arcs give the same footprint again and again: once is enough.
            if (n == last_n && std::memcmp(xy, last, sizeof(int16_t) * 2 * size_t(n)) == 0) continue;
            RAST_MASK_POLY(mask, w.row1, w.row2, n, xy);
            std::memcpy(last, xy, sizeof(int16_t) * 2 * size_t(n));
            last_n = n;
        }
    w.covered += covered;
}

// Reads the frames after `last` into chunk c, led by the last frame read; false when none are left.
bool sled_read(SLED_WORK &w, int c, int64_t &last) {
    if (last >= KDR_COUNT) return false;
    std::vector<SLED_FRAME> &f = w.chunk[c].f;
    if (last == 0) last = 1;
    SLED_FRAME lead = last == 1 ? sled_frame(1) : w.chunk[c ^ 1].f.back();
    f.clear();
    f.push_back(lead);
    w.chunk[c].base = last;
    // The first walk needs the frames of its samples alone: the others stay unread.
    for (int64_t k = last + 1; k <= std::min<int64_t>(KDR_COUNT, last + SLED_CHUNK); ++k)
        f.push_back(w.pass != 1 || k % SLED_STRIDE <= 1 ? sled_frame(static_cast<int32_t>(k)) : SLED_FRAME{});
    last = std::min<int64_t>(KDR_COUNT, last + SLED_CHUNK);
    return true;
}

int sled_threads(int64_t segments) {
    if (segments < 32768) return 1;  // fewer are done sooner than threads start
    int n = static_cast<int>(std::thread::hardware_concurrency());
    size_t screen = std::max<size_t>(1, size_t(RAST.width) * size_t(RAST.height));
    n = static_cast<int>(std::min<int64_t>(n, int64_t(SLED_MASKS_BYTES / screen)));
    return std::clamp(n, 1, 8);
}

// The masks' union so far as the ground, a bit a pixel.
void sled_take_ground(SLED_WORK &w) {
    const size_t width = size_t(RAST.width);
    w.words = (width + 63) / 64;
    w.ground.assign(size_t(w.row2 - w.row1 + 1) * w.words, 0);
    for (int y = w.row1; y <= w.row2; ++y) {
        uint64_t *g = w.ground.data() + size_t(y - w.row1) * w.words;
        for (const std::vector<uint8_t> &m : w.mask) {
            const uint8_t *row = m.data() + size_t(y) * width;
            for (size_t x = 0; x < width; ++x) g[x / 64] |= uint64_t(row[x] != 0) << (x % 64);
        }
    }
    const size_t rows = size_t(w.row2 - w.row1 + 1), pitch = width + 1;
    w.unset.clear();
    if ((rows + 1) * pitch * sizeof(uint32_t) > SLED_UNSET_BYTES) return;
    w.unset.assign((rows + 1) * pitch, 0);
    for (size_t i = 0; i < rows; ++i) {
        const uint64_t *g = w.ground.data() + i * w.words;
        const uint32_t *above = w.unset.data() + i * pitch;
        uint32_t *u = w.unset.data() + (i + 1) * pitch, in_row = 0;
        for (size_t x = 0; x < width; ++x) {
            in_row += uint32_t(~g[x / 64] >> (x % 64) & 1);
            u[x + 1] = above[x + 1] + in_row;
        }
    }
}

// The union of all footprints in spans; false when a key stopped it (spans then hold
// the footprints worked out so far, which is what the screen shows).
bool sled_union(int type, float zc, std::vector<SLED_SPAN> &spans, int64_t &covered) {
    SLED_WORK w;
    w.type = type;
    w.zc = zc;
    w.row1 = std::max(RAST.vp_y1, 0);
    w.row2 = std::min(RAST.vp_y2, RAST.height - 1);
    if (w.row1 > w.row2) return true;
    for (int t = 0; t <= FREZA_MAX; ++t) w.cutters[t] = sled_cutter(FREZA_TAB.cutter[t]);
    sled_map(w);
    w.threads = sled_threads(int64_t(KDR_COUNT) - 1);
    w.mask.resize(size_t(w.threads));
    for (std::vector<uint8_t> &m : w.mask) m.assign(size_t(RAST.width) * size_t(RAST.height), 0);
    std::barrier sync(w.threads);
    bool done = false;
    std::vector<std::thread> helpers;
    for (int t = 1; t < w.threads; ++t)
        helpers.emplace_back([&, t] {
            for (;;) {
                sync.arrive_and_wait();  // a chunk is ready, or the trace is over
                if (done) return;
                sled_runs(w, t);
                sync.arrive_and_wait();
            }
        });
    // Two walks only where there are enough footprints for the samples to cover ground.
    const bool two = w.map.ok && int64_t(KDR_COUNT) - 1 >= 4 * SLED_STRIDE;
    bool whole = true;
    for (int pass = two ? 1 : 0; pass <= (two ? 2 : 0) && whole; ++pass) {
        w.pass = pass;
        if (pass == 2) sled_take_ground(w);
        int64_t last = 0;
        w.cur = 0;
        // While the helpers work a chunk out, this thread reads the next one into the other
        // half and then joins them: a walk that passes most footprints over is mostly the
        // reading, which would otherwise keep every helper waiting.
        for (bool more = sled_read(w, 0, last); more;) {
            w.next = 0;
            sync.arrive_and_wait();
            more = sled_read(w, w.cur ^ 1, last);
            sled_runs(w, 0);
            sync.arrive_and_wait();
            w.cur ^= 1;
            if (DEV_KEYPRESSED()) {  // the key stays for whoever reads next
                whole = false;
                break;
            }
        }
    }
    done = true;
    sync.arrive_and_wait();
    for (std::thread &h : helpers) h.join();
    uint8_t *all = w.mask[0].data();
    for (size_t t = 1; t < w.mask.size(); ++t) {
        const uint8_t *m = w.mask[t].data();
        for (size_t i = 0; i < w.mask[t].size(); ++i) all[i] |= m[i];
    }
    sled_take_spans(w.mask[0], w.row1, w.row2, spans);
    covered = w.covered;
    return whole;
}

// The trace on the screen through the mask; the last footprint is left in SLED_POLY.
void sled_masked(int type, float zc) {
    SLED_KEPT_T &k = SLED_KEPT;
    k.valid = false;
    k.spans.clear();
    k.generation = KDR_GENERATION;
    bool whole = sled_union(type, zc, k.spans, SLED_COVERED);
    sled_paint_spans(type, k.spans);
    sled_segment(SLED_POLY, type, zc, sled_frame(KDR_COUNT - 1), sled_frame(KDR_COUNT));
    if (!whole) return;
    k.type = type;
    k.zc = std::bit_cast<uint32_t>(zc);
    k.view = VIEW_STATE;
    sled_cutters(k.cutters);
    sled_screen(k.screen);
    k.count = KDR_COUNT;
    k.valid = true;
}

}  // namespace

void RIS_SLED(int type, float zc) {
    if (KDR_COUNT < 1) return;
    // A key already waiting stops the trace after its first footprint, as painting them in
    // turn does; so does exclusive-or, and any device but the screen, which see them all.
    if (!DEV_ON_SCREEN() || !RAST_MASK_READY() || DEV_KEYPRESSED() || KDR_COUNT < 2) {
        sled_each(type, zc);
        return;
    }
    if (sled_kept_fits(type, zc)) {
        sled_paint_spans(type, SLED_KEPT.spans);
        sled_segment(SLED_POLY, type, zc, sled_frame(KDR_COUNT - 1), sled_frame(KDR_COUNT));
        return;
    }
    sled_masked(type, zc);
}

void SLED_PLANE(float zc) {
    const ZAG_BOX_T &b = ZAG_BOX;
    const float xs[4] = {b.xmin, b.xmax, b.xmax, b.xmin}, ys[4] = {b.ymin, b.ymin, b.ymax, b.ymax};
    DEV_POINT pts[4];
    for (int k = 0; k < 4; ++k) WID_EKR(xs[k], ys[k], zc, pts[k].x, pts[k].y);
    DEV_COLOR(8);
    DEV_FILLPOLY(4, pts);
}
