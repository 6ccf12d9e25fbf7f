// Trace and control level: the cutter footprints of every segment in the plane
// of a horizontal level, painted straight onto the screen on every redraw.
#include "sim/sled.h"

#include <cmath>

#include "shell/cp866.h"
#include "shell/kdr.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "ui/dev.h"
#include "ui/msg.h"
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

// Appends an arc of n points around (cx, cy): angles alpha + phi0 + k * dphi.
void sled_arc(double cx, double cy, double z, double rho, double alpha, double phi0, double dphi, int n) {
    for (int k = 0; k < n && SLED_POLY.n < 40; ++k) {
        double a = alpha + phi0 + k * dphi;
        int16_t sx, sy;
        WID_EKR(static_cast<float>(cx + rho * std::cos(a)), static_cast<float>(cy + rho * std::sin(a)),
                static_cast<float>(z), sx, sy);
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

void RIS_SLED(int type, float zc) {
    if (KDR_COUNT < 1) return;
    float px, py, pz, feed;
    int kind, tool;
    KDR_GET(1, px, py, pz, feed, kind, tool);
    for (int64_t k = 2; k <= KDR_COUNT; ++k) {
        float x, y, z;
        KDR_GET(static_cast<int32_t>(k), x, y, z, feed, kind, tool);
        const FREZA_REC &f = FREZA_TAB.cutter[FREZA_TOOL_OF(tool)];
        DEV_COLOR(SLED_COLOUR(type));
        SLED(type, zc, f.D, f.R, f.A, f.H, px, py, pz, x, y, z);
        if (DEV_KEYPRESSED()) break;  // the key stays for whoever reads next
        px = x;
        py = y;
        pz = z;
    }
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
