// The checks of a program against its machine: rapid moves that cut, cuts below the blank's
// bottom, a cutter entering a clamp, and tools the cutter table does not define.
#include "sim/check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/kdr.h"
#include "base/ngcmach.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sled.h"
#include "sim/sweep.h"
#include "sim/zagbox.h"

namespace {

// What the sweep of one move did to the map, seen through HMAP_MIN.
struct CHECK_MOVE_T {
    int64_t lowered = 0;  // cells it lowered
    int32_t hmin = 0;     // the lowest height it left
    bool below = false;   // it removed material below the blank's bottom
};
CHECK_MOVE_T move;

void check_min(int32_t n, int16_t h) {
    int16_t old = HMAP_PLAIN_GET(n);
    if (h >= old) return;
    HMAP_PLAIN_SET(n, h);
    if (h < 0) move.below = true;
    if (move.lowered == 0 || h < move.hmin) move.hmin = h;
    ++move.lowered;
}

struct CHECK_FRAME {
    float p[3];
    int kind, tool;
};

CHECK_FRAME frame_at(int32_t k) {
    CHECK_FRAME f;
    float feed;
    KDR_GET(k, f.p[0], f.p[1], f.p[2], feed, f.kind, f.tool);
    return f;
}

CHECK_FINDING finding(int kind, int32_t k, const CHECK_FRAME &from, const CHECK_FRAME &to) {
    CHECK_FINDING f{};
    f.kind = kind;
    f.frame = f.last_frame = k;
    std::memcpy(f.from, from.p, sizeof f.from);
    std::memcpy(f.to, to.p, sizeof f.to);
    f.tool = to.tool;
    return f;
}

// ---- clamps: plan geometry

double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

double seg_point_d2(double ax, double ay, double bx, double by, double px, double py) {
    double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
    double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return qx * qx + qy * qy;
}

struct CHECK_QUAD {
    float x[4], y[4];
};

bool quad_inside(const CHECK_QUAD &q, double px, double py) {
    bool pos = false, neg = false;
    for (int k = 0; k < 4; ++k) {
        int n = (k + 1) % 4;
        double c = cross2(q.x[n] - q.x[k], q.y[n] - q.y[k], px - q.x[k], py - q.y[k]);
        pos = pos || c > 0;
        neg = neg || c < 0;
    }
    return pos != neg;  // all on one side; a quad of no area holds no inside
}

double quad_d2(const CHECK_QUAD &q, double px, double py) {
    if (quad_inside(q, px, py)) return 0;
    double best = INFINITY;
    for (int k = 0; k < 4; ++k) {
        int n = (k + 1) % 4;
        best = std::min(best, seg_point_d2(q.x[k], q.y[k], q.x[n], q.y[n], px, py));
    }
    return best;
}

bool segments_cross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    double d1 = cross2(bx - ax, by - ay, cx - ax, cy - ay), d2 = cross2(bx - ax, by - ay, dx - ax, dy - ay);
    double d3 = cross2(dx - cx, dy - cy, ax - cx, ay - cy), d4 = cross2(dx - cx, dy - cy, bx - cx, by - cy);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Plan distance between a move and a clamp's outline (0 when they overlap).
double move_quad_d2(const CHECK_QUAD &q, const float a[3], const float b[3]) {
    double best = std::min(quad_d2(q, a[0], a[1]), quad_d2(q, b[0], b[1]));
    for (int k = 0; k < 4 && best > 0; ++k) {
        int n = (k + 1) % 4;
        if (segments_cross(a[0], a[1], b[0], b[1], q.x[k], q.y[k], q.x[n], q.y[n])) return 0;
        best = std::min({best, seg_point_d2(a[0], a[1], b[0], b[1], q.x[k], q.y[k])});
    }
    return best;
}

// Radius of the cutter at height h above its tip; above a conical cutting part the
// cutter is taken as wide as the cone's top.
double cutter_radius(const FREZA_REC &c, float h) {
    if (c.A > 0 && c.H > 0 && h > c.H) h = c.H;
    return FREZA_SECH(h, c.D, c.R, c.A) / 2;
}

constexpr double CHECK_CLAMP_STEP = 0.05;     // model units between the points tried along a move
constexpr int64_t CHECK_CLAMP_POINTS = 100000;  // at most this many per move and clamp

// The first point of the move at which the cutter (reaching upward from its tip without end)
// is inside the clamp's box; false when it never is.
bool clamp_hit(const PRIZH_REC &c, const FREZA_REC &cut, const float a[3], const float b[3], float hit[3]) {
    float ztop = ZAG_BOX.zmax + c.h;
    float zlow = std::min(a[2], b[2]);
    if (!(c.h > 0) || !(zlow < ztop)) return false;
    CHECK_QUAD q;
    PRIZH_CORNERS(c, q.x, q.y);
    double reach = cutter_radius(cut, ztop - zlow);
    if (move_quad_d2(q, a, b) >= reach * reach) return false;
    double len = std::sqrt(double(b[0] - a[0]) * (b[0] - a[0]) + double(b[1] - a[1]) * (b[1] - a[1]) +
                           double(b[2] - a[2]) * (b[2] - a[2]));
    // Bounded as a double: the length of a move between far-away frames is beyond any integer.
    double steps = std::ceil(len / CHECK_CLAMP_STEP);
    int64_t n = steps >= CHECK_CLAMP_POINTS ? CHECK_CLAMP_POINTS : steps >= 1 ? static_cast<int64_t>(steps) : 1;
    for (int64_t k = 0; k <= n; ++k) {
        double t = static_cast<double>(k) / n;
        // Weighted so that the last point is the move's end exactly, however far its start.
        for (int i = 0; i < 3; ++i) hit[i] = static_cast<float>(double(a[i]) * (1 - t) + double(b[i]) * t);
        if (!(hit[2] < ztop)) continue;
        double r = cutter_radius(cut, ztop - hit[2]);
        if (quad_d2(q, hit[0], hit[1]) < r * r) return true;
    }
    return false;
}

void check_clamps(int32_t k, const CHECK_FRAME &from, const CHECK_FRAME &to, std::vector<CHECK_FINDING> &out) {
    int n = std::min<int>(PRIZH_TAB.count, PRIZH_MAX);
    const FREZA_REC &cut = FREZA_TAB.cutter[FREZA_TOOL_OF(to.tool)];
    for (int c = 1; c <= n; ++c) {
        float hit[3];
        if (!clamp_hit(PRIZH_TAB.clamp[c], cut, from.p, to.p, hit)) continue;
        CHECK_FINDING f = finding(FIND_CLAMP, k, from, to);
        f.clamp = c;
        f.at[0] = hit[0];
        f.at[1] = hit[1];
        f.z = hit[2];
        out.push_back(f);
    }
}

// One move swept as RASCH_OBR sweeps it, with what it did to the map noted. Only rapids and
// moves whose tip goes below the bottom can be findings; the others take the sweep's fast path.
void check_move(int32_t k, const CHECK_FRAME &from, const CHECK_FRAME &to, std::vector<CHECK_FINDING> &out) {
    move = CHECK_MOVE_T{};
    if (NGC_RETRACT_AT(k)) {  // a G53 retract, whose true height is above anything here
        HMAP_MIN = HMAP_PLAIN_MIN;
        FREZA_HOD(from.p[0], from.p[1], from.p[2], to.p[0], to.p[1], to.p[2]);
        return;
    }
    bool watch = to.kind == 0 || std::min(from.p[2], to.p[2]) < HMAP_GRID.Zmin;
    HMAP_MIN = watch ? check_min : HMAP_PLAIN_MIN;
    FREZA_HOD(from.p[0], from.p[1], from.p[2], to.p[0], to.p[1], to.p[2]);
    if (to.kind == 0 && move.lowered > 0) {
        CHECK_FINDING f = finding(FIND_RAPID_CUT, k, from, to);
        f.cells = move.lowered;
        float x, y;
        HMAP_FROM_CELL(1, 1, move.hmin, x, y, f.z);
        out.push_back(f);
    }
    if (move.below) {
        CHECK_FINDING f = finding(FIND_BELOW_BOTTOM, k, from, to);
        f.z = std::min(from.p[2], to.p[2]);
        out.push_back(f);
    }
    check_clamps(k, from, to, out);
}

void check_sweep(std::vector<CHECK_FINDING> &out, void (*progress)(int64_t done, int64_t total)) {
    if (KDR_COUNT < 2) return;
    auto saved = HMAP_MIN;
    CHECK_FRAME prev = frame_at(1);
    int current = -1;
    const int64_t moves = KDR_COUNT - 1;
    if (progress) progress(0, moves);
    for (int32_t k = 2; k <= KDR_COUNT; ++k) {
        CHECK_FRAME f = frame_at(k);
        int t = FREZA_TOOL_OF(f.tool);
        if (t != current) {
            current = t;
            const FREZA_REC &c = FREZA_TAB.cutter[t];
            FREZA_UST(c.D, c.R, c.A, c.H);
        }
        check_move(k, prev, f, out);
        prev = f;
        if (progress && (k & 1023) == 0 && k - 1 < moves) progress(k - 1, moves);
    }
    if (progress) progress(moves, moves);
    HMAP_MIN = saved;
}

// Runs of frames whose tool number (0 meaning the first cutter) the table does not define.
void check_tools(std::vector<CHECK_FINDING> &out) {
    CHECK_FINDING *run = nullptr;
    std::vector<CHECK_FINDING> runs;
    for (int32_t k = 1; k <= KDR_COUNT; ++k) {
        CHECK_FRAME f = frame_at(k);
        int t = f.tool == 0 ? 1 : f.tool;
        if (FREZA_DEFINED(t)) {
            run = nullptr;
            continue;
        }
        if (run && run->tool == f.tool && run->last_frame == k - 1) {
            run->last_frame = k;
            continue;
        }
        runs.push_back(finding(FIND_NO_TOOL, k, f, f));
        run = &runs.back();
    }
    out.insert(out.end(), runs.begin(), runs.end());
}

}  // namespace

void CHECK_FINDINGS(std::vector<CHECK_FINDING> &out, void (*progress)(int64_t done, int64_t total)) {
    out.clear();
    check_sweep(out, progress);
    check_tools(out);
    std::stable_sort(out.begin(), out.end(),
                     [](const CHECK_FINDING &a, const CHECK_FINDING &b) { return a.frame < b.frame; });
}
