// Cutter radius compensation in the XY plane.
//
// Every move is offset by the radius to the side (a straight move sideways, an arc to a larger or
// smaller radius about its centre) and waits until the next move shows the corner at its end: a
// convex corner gets an arc about the programmed corner point, a concave one moves the end of the
// waiting move and the start of the next to where their offset paths cross. The entry move runs
// from where the cutter stands to the offset end of the programmed move.
#include "toolpath/ccomp.h"

#include <cmath>
#include <string_view>

#include "base/cp866.h"

namespace {

const double CC_PI = 3.14159265358979323846;
const double CC_TANGENT = 1e-7;  // radians: a corner this small is no corner
const double CC_EPS = 1e-9;      // mm

double cc_cross(const double a[2], const double b[2]) { return a[0] * b[1] - a[1] * b[0]; }
double cc_dot(const double a[2], const double b[2]) { return a[0] * b[0] + a[1] * b[1]; }

// Unit normal of direction d on the side of the cutter.
void cc_normal(int side, const double d[2], double n[2]) {
    n[0] = side == CCOMP_LEFT ? -d[1] : d[1];
    n[1] = side == CCOMP_LEFT ? d[0] : -d[0];
}

// Direction of travel of an arc at point p on it.
void cc_arc_tangent(const CCOMP_MOVE &m, const double p[2], double t[2]) {
    double rx = p[0] - m.centre[0], ry = p[1] - m.centre[1], len = std::hypot(rx, ry);
    if (len < CC_EPS) len = 1;
    t[0] = (m.cw ? ry : -ry) / len;
    t[1] = (m.cw ? -rx : rx) / len;
}

// Angle swept turning from a to b about the arc's centre in its own direction, in [0, 2pi).
double cc_swept(const CCOMP_MOVE &m, const double a[2], const double b[2]) {
    double a0 = std::atan2(a[1] - m.centre[1], a[0] - m.centre[0]);
    double a1 = std::atan2(b[1] - m.centre[1], b[0] - m.centre[0]);
    double s = m.cw ? a0 - a1 : a1 - a0;
    while (s < 0) s += 2 * CC_PI;
    while (s >= 2 * CC_PI) s -= 2 * CC_PI;
    return s;
}

// The cutter goes round the inside of an arc when the arc turns toward the cutter's side.
bool cc_inside(int side, const CCOMP_MOVE &m) { return (side == CCOMP_LEFT) != m.cw; }

bool cc_fail(CCOMP_T &c, std::string_view text) {
    c.error = std::string(text);
    c.wait.clear();
    return false;
}

void cc_give(CCOMP_T &c, const CCOMP_MOVE &m) {
    if (c.emit) c.emit(m, c.pos, c.ctx);
    for (int a = 0; a < 3; ++a) c.pos[a] = m.end[a];
}

// The offset path of a programmed move from start: its wait record, the tangent at its start.
bool cc_offset(CCOMP_T &c, const CCOMP_MOVE &m, const double start[3], CCOMP_WAIT &w, double t0[2]) {
    w = CCOMP_WAIT{};
    w.m = m;
    w.corner[0] = m.end[0];
    w.corner[1] = m.end[1];
    double r = c.radius;
    if (!m.arc) {
        double dx = m.end[0] - start[0], dy = m.end[1] - start[1], len = std::hypot(dx, dy);
        w.dir[0] = dx / len;
        w.dir[1] = dy / len;
        double n[2];
        cc_normal(c.side, w.dir, n);
        w.from[0] = start[0] + r * n[0];
        w.from[1] = start[1] + r * n[1];
        w.m.end[0] = m.end[0] + r * n[0];
        w.m.end[1] = m.end[1] + r * n[1];
        t0[0] = w.dir[0];
        t0[1] = w.dir[1];
        return true;
    }
    double rs = std::hypot(start[0] - m.centre[0], start[1] - m.centre[1]);
    double re = std::hypot(m.end[0] - m.centre[0], m.end[1] - m.centre[1]);
    double grow = cc_inside(c.side, m) ? -r : r;
    if (rs < CC_EPS || re < CC_EPS || rs + grow < CC_EPS || re + grow < CC_EPS)
        return cc_fail(c, T866("Коррекция на радиус: радиус фрезы не меньше радиуса дуги"));
    w.rho = re + grow;
    for (int a = 0; a < 2; ++a) {
        w.from[a] = m.centre[a] + (start[a] - m.centre[a]) * (rs + grow) / rs;
        w.m.end[a] = m.centre[a] + (m.end[a] - m.centre[a]) * (re + grow) / re;
    }
    cc_arc_tangent(m, w.from, t0);
    return true;
}

// Tangent of the waiting move at its end.
void cc_end_tangent(const CCOMP_WAIT &w, double t[2]) {
    if (w.m.arc) return cc_arc_tangent(w.m, w.m.end, t);
    t[0] = w.dir[0];
    t[1] = w.dir[1];
}

// Points where a line (p, d) meets the circle (k, rho): count, into out.
int cc_line_circle(const double p[2], const double d[2], const double k[2], double rho, double out[2][2]) {
    double f[2] = {p[0] - k[0], p[1] - k[1]};
    double b = cc_dot(f, d), q = cc_dot(f, f) - rho * rho, disc = b * b - q;
    if (disc < 0) return 0;
    double root = std::sqrt(disc), ts[2] = {-b - root, -b + root};
    for (int i = 0; i < 2; ++i)
        for (int a = 0; a < 2; ++a) out[i][a] = p[a] + ts[i] * d[a];
    return 2;
}

int cc_circle_circle(const double k0[2], double r0, const double k1[2], double r1, double out[2][2]) {
    double dx = k1[0] - k0[0], dy = k1[1] - k0[1], dist = std::hypot(dx, dy);
    if (dist < CC_EPS || dist > r0 + r1 || dist < std::fabs(r0 - r1)) return 0;
    double along = (dist * dist + r0 * r0 - r1 * r1) / (2 * dist);
    double h2 = r0 * r0 - along * along, h = h2 > 0 ? std::sqrt(h2) : 0;
    double mx = k0[0] + along * dx / dist, my = k0[1] + along * dy / dist;
    out[0][0] = mx - h * dy / dist;
    out[0][1] = my + h * dx / dist;
    out[1][0] = mx + h * dy / dist;
    out[1][1] = my - h * dx / dist;
    return 2;
}

// Where the offset paths of the waiting move a and the next move b cross, nearest the end of a.
bool cc_meet(const CCOMP_WAIT &a, const CCOMP_WAIT &b, double x[2]) {
    double pts[2][2];
    int n = 0;
    if (!a.m.arc && !b.m.arc) {
        double den = cc_cross(a.dir, b.dir);
        if (std::fabs(den) < CC_EPS) return false;
        double w[2] = {b.from[0] - a.m.end[0], b.from[1] - a.m.end[1]};
        double t = cc_cross(w, b.dir) / den;
        x[0] = a.m.end[0] + t * a.dir[0];
        x[1] = a.m.end[1] + t * a.dir[1];
        return true;
    }
    if (!a.m.arc) n = cc_line_circle(a.m.end, a.dir, b.m.centre, b.rho, pts);
    else if (!b.m.arc) n = cc_line_circle(b.from, b.dir, a.m.centre, a.rho, pts);
    else n = cc_circle_circle(a.m.centre, a.rho, b.m.centre, b.rho, pts);
    if (n == 0) return false;
    double d0 = std::hypot(pts[0][0] - a.m.end[0], pts[0][1] - a.m.end[1]);
    double d1 = std::hypot(pts[1][0] - a.m.end[0], pts[1][1] - a.m.end[1]);
    const double *best = d0 <= d1 ? pts[0] : pts[1];
    x[0] = best[0];
    x[1] = best[1];
    return true;
}

// Whether the waiting move, ending at x, still runs forward from its start.
bool cc_forward(const CCOMP_WAIT &w, const double x[2]) {
    if (!w.m.arc) {
        double v[2] = {x[0] - w.from[0], x[1] - w.from[1]};
        return cc_dot(v, w.dir) > -CC_EPS;
    }
    double want = cc_swept(w.m, w.from, w.m.end), got = cc_swept(w.m, w.from, x);
    if (want < CC_EPS) want = 2 * CC_PI;  // a whole circle
    return got <= want + 1e-9 || got > 2 * CC_PI - 1e-9;
}

std::string_view cc_gouge_text(const CCOMP_WAIT &w) {
    if (w.m.arc) return T866("Коррекция на радиус: фреза не войдет в вогнутый угол после дуги без зареза");
    return T866("Коррекция на радиус: фреза не войдет в вогнутый угол без зареза");
}

// Gives out the waiting move ending at x (and the Z moves after it, there).
bool cc_release(CCOMP_T &c, const double x[2]) {
    if (c.wait.empty()) return true;
    if (!cc_forward(c.wait[0], x)) return cc_fail(c, cc_gouge_text(c.wait[0]));
    for (CCOMP_WAIT &w : c.wait) {
        w.m.end[0] = x[0];
        w.m.end[1] = x[1];
        cc_give(c, w.m);
    }
    c.wait.clear();
    return true;
}

// The corner between the waiting move and the next one (w, starting with tangent t1 at the
// programmed point p): the waiting move goes out, ending where the corner puts it.
bool cc_corner(CCOMP_T &c, CCOMP_WAIT &w, const double t1[2], const double p[2]) {
    CCOMP_WAIT &a = c.wait[0];
    double t0[2];
    cc_end_tangent(a, t0);
    double turn = std::atan2(cc_cross(t0, t1), cc_dot(t0, t1));
    double toward = c.side == CCOMP_LEFT ? turn : -turn;  // > 0: turning toward the cutter's side
    if (std::fabs(turn) < CC_TANGENT) {
        double end[2] = {a.m.end[0], a.m.end[1]};
        return cc_release(c, end);
    }
    if (toward > 0 && toward < CC_PI - CC_TANGENT) {  // concave: cut both where they cross
        double x[2];
        if (!cc_meet(a, w, x)) return cc_fail(c, cc_gouge_text(a));
        if (!cc_release(c, x)) return false;
        w.from[0] = x[0];
        w.from[1] = x[1];
        return true;
    }
    double end[2] = {a.m.end[0], a.m.end[1]};
    if (!cc_release(c, end)) return false;
    CCOMP_MOVE round = w.m;  // convex: round the corner point at the radius
    round.arc = true;
    round.cw = c.side == CCOMP_LEFT;
    round.centre[0] = p[0];
    round.centre[1] = p[1];
    round.end[0] = w.from[0];
    round.end[1] = w.from[1];
    round.end[2] = c.pos[2];
    cc_give(c, round);
    return true;
}

// The first move in XY after G41/G42: from where the cutter stands to the offset end.
bool cc_entry(CCOMP_T &c, const CCOMP_MOVE &m, CCOMP_WAIT &w) {
    double here[3] = {c.pos[0], c.pos[1], c.pos[2]}, t0[2];
    if (!m.arc && std::hypot(m.end[0] - here[0], m.end[1] - here[1]) <= c.radius)
        return cc_fail(c, T866("Коррекция на радиус: подход не длиннее радиуса фрезы"));
    if (!cc_offset(c, m, here, w, t0)) return false;
    c.entry = false;
    if (!m.arc) return true;
    // An arc entry ends on the offset circle and stays a circle: its centre moves along the radius
    // through the end until it is as far from the start as from the offset end.
    double u[2] = {m.end[0] - m.centre[0], m.end[1] - m.centre[1]}, len = std::hypot(u[0], u[1]);
    u[0] /= len;
    u[1] /= len;
    double cs[2] = {m.centre[0] - here[0], m.centre[1] - here[1]};
    double den = 2 * (cc_dot(u, cs) + w.rho);
    if (std::fabs(den) < CC_EPS) return cc_fail(c, T866("Коррекция на радиус: подход не длиннее радиуса фрезы"));
    double t = (w.rho * w.rho - cc_dot(cs, cs)) / den;
    w.m.centre[0] = m.centre[0] + t * u[0];
    w.m.centre[1] = m.centre[1] + t * u[1];
    w.rho -= t;
    w.from[0] = here[0];
    w.from[1] = here[1];
    return true;
}

}  // namespace

void CCOMP_START(CCOMP_T &c, const double pos[3], CCOMP_EMIT_FN emit, void *ctx) {
    c = CCOMP_T{};
    for (int a = 0; a < 3; ++a) c.pos[a] = pos[a];
    c.emit = emit;
    c.ctx = ctx;
}

bool CCOMP_SET(CCOMP_T &c, int side, double radius, const double here[3]) {
    c.error.clear();
    if (side == CCOMP_OFF) {
        bool ok = CCOMP_FLUSH(c);
        c.side = CCOMP_OFF;
        c.entry = false;
        return ok;
    }
    if (c.side != CCOMP_OFF) {
        c.error = std::string(T866("Коррекция на радиус уже включена"));
        return false;
    }
    c.side = side;
    c.radius = std::fabs(radius);
    c.entry = true;
    c.wait.clear();
    for (int a = 0; a < 3; ++a) c.pos[a] = here[a];
    return true;
}

bool CCOMP_ADD(CCOMP_T &c, const CCOMP_MOVE &m, const double start[3]) {
    c.error.clear();
    bool moves_xy = m.arc || std::hypot(m.end[0] - start[0], m.end[1] - start[1]) > CC_EPS;
    if (c.side == CCOMP_OFF || c.radius < CC_EPS) {
        if (!CCOMP_FLUSH(c)) return false;
        cc_give(c, m);
        return true;
    }
    if (!moves_xy) {  // along Z only: it stays behind the move before it, wherever that ends
        if (c.wait.empty()) {
            CCOMP_MOVE z = m;
            z.end[0] = c.pos[0];
            z.end[1] = c.pos[1];
            cc_give(c, z);
            return true;
        }
        CCOMP_WAIT w;
        w.m = m;
        w.zonly = true;
        c.wait.push_back(w);
        return true;
    }
    CCOMP_WAIT w;
    double t1[2];
    if (c.entry) {
        if (!cc_entry(c, m, w)) return false;
    } else {
        if (!cc_offset(c, m, start, w, t1)) return false;
        if (!c.wait.empty() && !cc_corner(c, w, t1, start)) return false;
    }
    c.wait.push_back(w);
    return true;
}

bool CCOMP_FLUSH(CCOMP_T &c) {
    if (c.wait.empty()) return true;
    double end[2] = {c.wait[0].m.end[0], c.wait[0].m.end[1]};
    return cc_release(c, end);
}
