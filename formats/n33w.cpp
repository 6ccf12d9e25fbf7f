// N33 writer: incremental blocks in hundredths of a millimetre with three-digit feed codes; runs of
// points on a circle written as circular blocks cut at the quadrant boundaries.
#include "formats/n33w.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "formats/gcode.h"
#include "formats/postust.h"
#include "base/kdr.h"
#include "base/numfmt.h"

int32_t N33_BLOCK = 0;

namespace {

const double N33_PI = 3.14159265358979323846;
const double N33_QUADRANT = N33_PI / 2;
const int32_t N33_BLOCK_WRAP = 990;  // linear and circular blocks are numbered 1 .. 990

// Arc fitting limits, relative to the squared radius R² where they are areas.
const double N33_Z_TOL = 0.001;       // mm: all points of a run at one height
const double N33_RADIUS_TOL = 0.001;  // | |P - C|² - R² | of an inner point, times R²
const double N33_CHORD_MAX = 0.2;     // squared chord, times R²: chords up to about 0.447 R
const double N33_QUARTER = 2.0;       // squared distance first to last, times R²: a quarter circle
// The quarter test meets an exact quarter circle with equality; single-precision frames put it a
// hair either side, so it gets this much room (far below any of the tolerances above).
const double N33_QUARTER_ROOM = 1e-5;
const int32_t N33_MIN_FIT = 5;  // points an arc must cover
// An arc's chord, first point to last, in output units at least this: below it the rounding of
// the start to whole units can turn the arc's direction round, and lines lose nothing there.
const double N33_ARC_MIN_CHORD = 10;
// An arc's radius in output units at most this, the largest magnitude a word's 6 digits hold:
// points on a line, or points closer together than a unit, fit circles of any centre.
const double N33_ARC_MAX_RADIUS = 999999;

struct N33_PT {
    double x, y, z;
    float feed;
};

N33_PT n33_get(int64_t n) {
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(static_cast<int32_t>(n), x, y, z, feed, kind, tool);
    return {x, y, z, feed};
}

double n33_d2(double ax, double ay, double bx, double by) {
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// Circumcentre in the XY plane; q itself when the three points are collinear.
void n33_centre(const N33_PT &p, const N33_PT &q, const N33_PT &r, double &cx, double &cy) {
    double d = 2 * ((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y));
    if (d == 0) {
        cx = q.x;
        cy = q.y;
        return;
    }
    double h = q.x * q.x - p.x * p.x + q.y * q.y - p.y * p.y;
    double w = r.x * r.x - p.x * p.x + r.y * r.y - p.y * p.y;
    cx = ((r.y - p.y) * h - (q.y - p.y) * w) / d;
    cy = ((q.x - p.x) * w - (r.x - p.x) * h) / d;
}

// Output position: the machine's position after the blocks written so far, in output units.
// Every increment is taken against it, so rounding never accumulates.
struct N33_OUT {
    TXT_FILE *file;
    double factor;  // output units per millimetre
    int64_t at[3];
};

int64_t n33_units(const N33_OUT &o, double mm, int axis) { return NUM_ROUND(mm * o.factor - o.at[axis]); }

// A word of the block text: letter, sign and the magnitude in 6 characters (spaces become 0s).
std::string n33_word(char letter, int64_t value, bool signed_word) {
    std::string s(1, letter);
    s += signed_word && value < 0 ? '-' : '+';
    s += NUM_INT(value < 0 ? -value : value, 6);
    return s;
}

int32_t n33_next_block() {
    if (++N33_BLOCK > N33_BLOCK_WRAP) N33_BLOCK = 1;
    return N33_BLOCK;
}

// Every field is zero-padded: the block is built with spaces and each one becomes a 0.
void n33_emit(N33_OUT &o, std::string text) {
    for (char &c : text)
        if (c == ' ') c = '0';
    TXT_WRITELN(*o.file, text);
}

// Linear block to t; f0 is the feed of the stored point the move starts from.
void n33_linear(N33_OUT &o, const N33_PT &t, float f0) {
    static const char LETTERS[3] = {'X', 'Y', 'Z'};
    const double target[3] = {t.x, t.y, t.z};
    std::string s = "N" + NUM_INT(n33_next_block(), 3);
    for (int axis = 0; axis < 3; ++axis) {
        int64_t inc = n33_units(o, target[axis], axis);
        if (inc == 0) continue;
        s += n33_word(LETTERS[axis], inc, true);
        o.at[axis] += inc;
    }
    if (t.feed != f0) s += "F" + NUM_INT(N33_F_KOD(t.feed), 4);
    n33_emit(o, s);
}

// One circular piece to (qx, qy) about (cx, cy), then its G01 block. A piece whose written move
// would be nothing is left out: a circular block without X and Y is a full circle.
void n33_piece(N33_OUT &o, bool ccw, double qx, double qy, double cx, double cy) {
    int64_t dx = n33_units(o, qx, 0), dy = n33_units(o, qy, 1);
    if (dx == 0 && dy == 0) return;
    int64_t ci = NUM_ROUND(std::fabs(cx * o.factor - o.at[0]));
    int64_t cj = NUM_ROUND(std::fabs(cy * o.factor - o.at[1]));
    std::string s = "N" + NUM_INT(n33_next_block(), 3) + (ccw ? "G03" : "G02");
    if (dx != 0) s += n33_word('X', dx, true);
    if (dy != 0) s += n33_word('Y', dy, true);
    if (ci != 0) s += n33_word('I', ci, false);
    if (cj != 0) s += n33_word('J', cj, false);
    n33_emit(o, s);
    o.at[0] += dx;
    o.at[1] += dy;
    // The G01 that follows takes the next number unchecked, so 991 can appear.
    n33_emit(o, "N" + NUM_INT(++N33_BLOCK, 3) + "G01");
}

// The arc from the output position through m to e about (cx, cy), cut at the quadrant boundaries.
void n33_arc(N33_OUT &o, const N33_PT &m, const N33_PT &e, double cx, double cy) {
    const double sx = o.at[0] / o.factor, sy = o.at[1] / o.factor;
    const double rho = std::sqrt(n33_d2(m.x, m.y, cx, cy));
    const double a0 = UGOL(sx - cx, sy - cy);
    double a1 = UGOL(e.x - cx, e.y - cy);
    const bool ccw = (m.x - sx) * (e.y - sy) - (m.y - sy) * (e.x - sx) > 0;
    // Ends of the pieces: the quadrant boundaries strictly between a0 and a1, then a1.
    double ends[8];
    int n = 0;
    if (ccw) {
        if (a1 <= a0) a1 += 2 * N33_PI;
        for (double q = std::floor(a0 / N33_QUADRANT) + 1; q * N33_QUADRANT < a1 && n < 7; ++q)
            ends[n++] = q * N33_QUADRANT;
    } else {
        if (a1 >= a0) a1 -= 2 * N33_PI;
        for (double q = std::ceil(a0 / N33_QUADRANT) - 1; q * N33_QUADRANT > a1 && n < 7; --q)
            ends[n++] = q * N33_QUADRANT;
    }
    ends[n++] = a1;
    for (int p = 0; p < n; ++p)
        n33_piece(o, ccw, cx + rho * std::cos(ends[p]), cy + rho * std::sin(ends[p]), cx, cy);
}

// Whether P(i) .. P(k) lie on one arc of at most a quarter circle, at one height and one feed.
// The feed test keeps the feed right: circular blocks carry no F word, so a run whose moves change
// feed is not fitted. A zero radius (points that coincide) is no arc either, nor a radius beyond
// what a word holds in output units (factor per millimetre).
bool n33_fits(int64_t i, int64_t k, double factor) {
    const N33_PT pi = n33_get(i), pk = n33_get(k), pm = n33_get((i + k) / 2), pl = n33_get(k - 1);
    if (std::fabs(pk.z - pi.z) > N33_Z_TOL || pk.feed != pi.feed) return false;
    double cx, cy;
    n33_centre(pi, pm, pk, cx, cy);
    const double r2 = n33_d2(pm.x, pm.y, cx, cy);
    if (!(r2 > 0)) return false;
    if (!(r2 * factor * factor <= N33_ARC_MAX_RADIUS * N33_ARC_MAX_RADIUS)) return false;
    if (n33_d2(pk.x, pk.y, pi.x, pi.y) > N33_QUARTER * r2 * (1 + N33_QUARTER_ROOM)) return false;
    if (n33_d2(pk.x, pk.y, pl.x, pl.y) > N33_CHORD_MAX * r2) return false;
    for (int64_t m = i + 1; m < k; ++m) {
        const N33_PT p = n33_get(m);
        if (std::fabs(n33_d2(p.x, p.y, cx, cy) - r2) > N33_RADIUS_TOL * r2) return false;
        if (std::fabs(p.z - pi.z) > N33_Z_TOL || p.feed != pi.feed) return false;
    }
    return true;
}

}  // namespace

int N33_F_KOD(float feed) {
    // Decades of the code: below the limit, base + round(feed * scale). A mantissa that rounds up
    // to 100 belongs to the next decade (999 is 710, not 700, which would read back as 0).
    static const struct {
        double limit, scale;
        int base;
    } DECADES[] = {{10, 10, 400}, {100, 1, 500}, {1000, 0.1, 600}, {10000, 0.01, 700}};
    if (!(feed > 0)) return 400;  // no feed below 0 has a code; 400 reads back as 0
    for (const auto &d : DECADES) {
        if (feed >= d.limit) continue;
        int mantissa = NUM_ROUND(feed * d.scale);
        if (mantissa < 100) return d.base + mantissa;
    }
    return 799;
}

void WYWOD_N33(TXT_FILE &out, int arcs) {
    const int64_t n = KDR_COUNT;
    if (n < 1) return;  // nothing to write; record 1 would be an earlier program's
    N33_OUT o{&out, POST_UST.n33_factor > 0 ? POST_UST.n33_factor : 100.0, {0, 0, 0}};
    const N33_PT first = n33_get(1);
    o.at[0] = NUM_ROUND(first.x * o.factor);
    o.at[1] = NUM_ROUND(first.y * o.factor);
    o.at[2] = NUM_ROUND(first.z * o.factor);
    n33_linear(o, first, first.feed);  // moves nothing: the block number alone
    int64_t i = 1;
    while (i < n) {
        const bool try_arc = arcs && i + 3 <= n;
        int64_t k = i + 2;
        if (try_arc)
            while (k <= n && n33_fits(i, k, o.factor)) ++k;
        if (try_arc && k >= i + N33_MIN_FIT) {  // the run fitted: P(i) .. P(k - 1)
            const N33_PT pi = n33_get(i), pl = n33_get(k - 1);
            if (!(n33_d2(pi.x, pi.y, pl.x, pl.y) * o.factor * o.factor >= N33_ARC_MIN_CHORD * N33_ARC_MIN_CHORD))
                k = i;  // too short to be written as an arc
        }
        if (!try_arc || k < i + N33_MIN_FIT) {
            n33_linear(o, n33_get(i + 1), n33_get(i).feed);
            ++i;
            continue;
        }
        --k;  // the last point that fitted
        const N33_PT pi = n33_get(i), pm = n33_get((i + k) / 2), pk = n33_get(k);
        double cx, cy;
        n33_centre(pi, pm, pk, cx, cy);
        n33_arc(o, pm, pk, cx, cy);
        if (k < n) n33_linear(o, n33_get(k + 1), pk.feed);
        i = k + 1;
    }
}
