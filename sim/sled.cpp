// Trace and control level: the cutter footprints of every segment in the plane
// of a horizontal level, painted straight onto the screen on every redraw.
#include "sim/sled.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/zagbox.h"
#include "sim/freza.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/view.h"

SLED_STATE_T SLED_STATE = {1, 0, 0};
SLED_POLY_T SLED_POLY;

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
void sled_arc(double cx, double cy, double z, double rho, double alpha, double phi0, double dphi, int n) {
    float xs[SLED_ARC_MAX], ys[SLED_ARC_MAX];
    if (n > 40 - SLED_POLY.n) n = 40 - SLED_POLY.n;
    SLED_ARC_XY(cx, cy, rho, alpha, phi0, dphi, n, xs, ys);
    for (int k = 0; k < n; ++k) {
        int16_t sx, sy;
        WID_EKR(xs[k], ys[k], static_cast<float>(z), sx, sy);
        SLED_POLY.x[SLED_POLY.n] = sx;
        SLED_POLY.y[SLED_POLY.n] = sy;
        ++SLED_POLY.n;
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

float FREZA_SECH(float h, float D, float R, float A) {
    double s = std::sin(A / SLED_DEG), c = std::cos(A / SLED_DEG);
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

void SLED(int type, float zc, float D, float R, float A, float H, float x0, float y0, float z0, float x1,
          float y1, float z1) {
    SLED_POLY.n = SLED_POLY.n0 = 0;
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    if (z0 > zc && z1 > zc) return;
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
        // The two circles joined by their outer tangents; theta tilts the tangents
        // when the radii differ (len is the plan length before clipping).
        double alpha = std::atan2(dy, dx), s = (r1 - r0) / len, theta = 0;
        if (1 - s * s > 0) theta = std::atan(s / std::sqrt(1 - s * s));
        double rs = r0 > p ? r0 : p, re = r1 > p ? r1 : p;
        int n0 = sled_arc_points(rs, p), n1 = sled_arc_points(re, p);
        sled_arc(x0, y0, zs, rs, alpha, SLED_PI / 2 + theta, (SLED_PI - 2 * theta) / (n0 - 1), n0);
        SLED_POLY.n0 = SLED_POLY.n;
        sled_arc(x1, y1, ze, re, alpha, -SLED_PI / 2 - theta, (SLED_PI + 2 * theta) / (n1 - 1), n1);
    } else {
        // No plan movement, no direction: the cutter sweeps the circle of the deeper end.
        double rho = r0 > r1 ? r0 : r1;
        if (!(rho > p)) rho = p;
        double z = type == 2 ? (z0 < z1 ? z0 : z1) : zc;
        int n = sled_arc_points(rho, p);
        sled_arc(x1, y1, z, rho, 0, SLED_PI / 2, SLED_PI / (n - 1), n);
        SLED_POLY.n0 = SLED_POLY.n;
        sled_arc(x1, y1, z, rho, 0, -SLED_PI / 2, SLED_PI / (n - 1), n);
    }
    sled_paint(SLED_COLOUR(type));
    DEV_COLOR(15);
}

namespace {

// The footprints of the last whole trace, in screen points, and everything they were
// computed from: the type and level, the view, the cutters' geometry and every
// frame. A redraw with all of it unchanged (the picture after loading and the main
// menu's, a menu redraw) replays the same device calls instead of computing each
// footprint again. Very long toolpaths are not kept.
const size_t SLED_KEEP_FRAMES = size_t(1) << 18, SLED_KEEP_POINTS = size_t(1) << 22;

struct SLED_FRAME {
    uint32_t x, y, z;  // the singles' bits: equal bits give equal footprints, NaN included
    int32_t tool;
};

struct SLED_KEPT_T {
    bool valid = false;
    int type = 0;
    uint32_t zc = 0;
    VIEW_STATE_T view{};
    float cutters[FREZA_MAX + 1][4] = {};
    std::vector<SLED_FRAME> frames;  // frames 1 .. count
    std::vector<uint8_t> n, n0;      // per segment 2 .. count: SLED_POLY.n and .n0
    std::vector<DEV_POINT> pts;      // the points of all footprints in turn
};
SLED_KEPT_T SLED_KEPT;

SLED_FRAME sled_frame(int32_t k) {
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(k, x, y, z, feed, kind, tool);
    return SLED_FRAME{std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(z), tool};
}

bool sled_same_frame(const SLED_FRAME &a, const SLED_FRAME &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.tool == b.tool;
}

void sled_cutters(float (&c)[FREZA_MAX + 1][4]) {
    for (int t = 0; t <= FREZA_MAX; ++t) {
        const FREZA_REC &f = FREZA_TAB.cutter[t];
        c[t][0] = f.D;
        c[t][1] = f.R;
        c[t][2] = f.A;
        c[t][3] = f.H;
    }
}

// The inputs of the kept trace, all but the frames, are those of a trace of this type and level.
bool sled_same_setting(int type, float zc) {
    const SLED_KEPT_T &k = SLED_KEPT;
    float cutters[FREZA_MAX + 1][4];
    sled_cutters(cutters);
    return k.type == type && k.zc == std::bit_cast<uint32_t>(zc) &&
           std::memcmp(&k.view, &VIEW_STATE, sizeof VIEW_STATE) == 0 &&
           std::memcmp(k.cutters, cutters, sizeof cutters) == 0;
}

bool sled_kept_fits(int type, float zc) {
    const SLED_KEPT_T &k = SLED_KEPT;
    if (!k.valid || !sled_same_setting(type, zc) || k.frames.size() != size_t(KDR_COUNT)) return false;
    for (int32_t f = 1; f <= KDR_COUNT; ++f)
        if (!sled_same_frame(sled_frame(f), k.frames[size_t(f - 1)])) return false;
    return true;
}

// The kept trace painted again, call for call as the walk below painted it.
void sled_replay(int type) {
    const SLED_KEPT_T &k = SLED_KEPT;
    int colour = SLED_COLOUR(type);
    size_t at = 0;
    for (size_t seg = 0; seg < k.n.size(); ++seg) {
        DEV_COLOR(colour);
        SLED_POLY.n = k.n[seg];
        SLED_POLY.n0 = k.n0[seg];
        if (SLED_POLY.n > 0) {
            for (int p = 0; p < SLED_POLY.n; ++p, ++at) {
                SLED_POLY.x[p] = k.pts[at].x;
                SLED_POLY.y[p] = k.pts[at].y;
            }
            sled_paint(colour);
            DEV_COLOR(15);
        }
        if (DEV_KEYPRESSED()) break;
    }
    DEV_COLOR(15);
}

void sled_keep_start(int type, float zc) {
    SLED_KEPT_T &k = SLED_KEPT;
    k.valid = false;
    k.type = type;
    k.zc = std::bit_cast<uint32_t>(zc);
    k.view = VIEW_STATE;
    sled_cutters(k.cutters);
    k.frames.clear();
    k.n.clear();
    k.n0.clear();
    k.pts.clear();
    // Room for the whole trace at once: growing by doubling would copy it several times.
    const size_t frames = size_t(std::max(KDR_COUNT, 0));
    k.frames.reserve(frames);
    k.n.reserve(frames);
    k.n0.reserve(frames);
    k.pts.reserve(std::min(frames * std::size(SLED_POLY.x), SLED_KEEP_POINTS));
}

// Keeps the footprint SLED just painted; false once the trace is too long to keep.
bool sled_keep(int32_t frame, const SLED_FRAME &f) {
    SLED_KEPT_T &k = SLED_KEPT;
    if (frame > 1) {
        if (k.pts.size() + size_t(SLED_POLY.n) > SLED_KEEP_POINTS) return false;
        k.n.push_back(static_cast<uint8_t>(SLED_POLY.n));
        k.n0.push_back(static_cast<uint8_t>(SLED_POLY.n0));
        for (int p = 0; p < SLED_POLY.n; ++p) k.pts.push_back(DEV_POINT{SLED_POLY.x[p], SLED_POLY.y[p]});
    }
    k.frames.push_back(f);
    return true;
}

}  // namespace

void RIS_SLED(int type, float zc) {
    if (KDR_COUNT < 1) return;
    if (sled_kept_fits(type, zc)) {
        sled_replay(type);
        return;
    }
    bool keep = size_t(KDR_COUNT) <= SLED_KEEP_FRAMES;
    if (keep) sled_keep_start(type, zc);
    SLED_FRAME pf = sled_frame(1);
    if (keep) keep = sled_keep(1, pf);
    float px = std::bit_cast<float>(pf.x), py = std::bit_cast<float>(pf.y), pz = std::bit_cast<float>(pf.z);
    bool whole = true;
    for (int64_t k = 2; k <= KDR_COUNT; ++k) {
        SLED_FRAME f = sled_frame(static_cast<int32_t>(k));
        float x = std::bit_cast<float>(f.x), y = std::bit_cast<float>(f.y), z = std::bit_cast<float>(f.z);
        const FREZA_REC &c = FREZA_TAB.cutter[FREZA_TOOL_OF(f.tool)];
        DEV_COLOR(SLED_COLOUR(type));
        SLED(type, zc, c.D, c.R, c.A, c.H, px, py, pz, x, y, z);
        if (keep) keep = sled_keep(static_cast<int32_t>(k), f);
        if (DEV_KEYPRESSED()) {  // the key stays for whoever reads next
            whole = false;
            break;
        }
        px = x;
        py = y;
        pz = z;
    }
    // Only a whole trace is kept, and only when nothing it depends on moved under it.
    SLED_KEPT.valid = keep && whole && sled_same_setting(type, zc);
    DEV_COLOR(15);
}

void SLED_PLANE(float zc) {
    const ZAG_BOX_T &b = ZAG_BOX;
    const float xs[4] = {b.xmin, b.xmax, b.xmax, b.xmin}, ys[4] = {b.ymin, b.ymin, b.ymax, b.ymax};
    DEV_POINT pts[4];
    for (int k = 0; k < 4; ++k) WID_EKR(xs[k], ys[k], zc, pts[k].x, pts[k].y);
    DEV_COLOR(8);
    DEV_FILLPOLY(4, pts);
}
