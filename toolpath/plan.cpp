// Cycle-time planner: the toolpath of the frame store timed as a motion controller with
// look-ahead runs it.
//
// The backward pass needs the whole program, but only as far ahead as a move could still be
// slowed by what follows. Moves are planned in blocks: the backward pass over the unsettled
// moves treats the end of the block as a stop. The entry limit it finds for a junction is exact
// as soon as, somewhere between that junction and the block's end, a junction's own limit
// (corner or nominal speed) was the binding one: the true limit is the smaller of what lies
// before that junction and what lies beyond it, and what lies beyond can only be reached
// through it. Everything up to the last such junction is settled and planned forward; the rest
// is carried into the next block. So memory holds the moves of one braking distance and a
// block, not the program, and the result is that of planning the whole program at once.
#include "toolpath/plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/kdr.h"

STANOK_T PLAN_MACHINE;
bool PLAN_HAVE_MACHINE = false;

namespace {

const double PLAN_INF = std::numeric_limits<double>::infinity();

// One move waiting for its speeds; speeds kept squared, as the passes use them.
struct PLAN_SEG {
    double len, acc;   // mm, mm/s²
    double vnom2;      // nominal speed squared
    double cap2;       // largest entry speed squared: the junction with the move before
    double b2;         // entry speed squared after the backward pass
    double feed;       // the speed the program asks, mm/s
    int32_t frame;
    uint8_t kind, tool;
};

// A frame that goes nowhere, waiting to be handed over after the move before it.
struct PLAN_STILL {
    int32_t frame;
    uint8_t kind, tool;
};

struct PLAN_STATE {
    const STANOK_T *m;
    PLAN_EACH each;
    void *ctx;
    bool stopped;
    std::vector<PLAN_SEG> seg;  // seg[head ..] wait; earlier ones are planned
    size_t head;
    size_t next_pass;           // plan again when this many wait
    double entry2;              // settled entry speed squared of seg[head]
    double u_prev[3];           // direction of the last move taken
    std::vector<PLAN_STILL> still;  // still[still_head ..] wait, in frame order
    size_t still_head;
};

// The move's time as a trapezoid: accelerate at a from vi, cruise at vnom if reached,
// decelerate to vo; the peak is what the length allows.
void trapezoid(double len, double a, double vnom2, double vi2, double vo2, double &t, double &vp) {
    double vp2 = std::min(vnom2, (2 * a * len + vi2 + vo2) / 2);
    vp = std::sqrt(vp2);
    double vi = std::sqrt(vi2), vo = std::sqrt(vo2);
    double cruise = len - (2 * vp2 - vi2 - vo2) / (2 * a);
    t = std::max(0.0, vp - vi) / a + std::max(0.0, vp - vo) / a + std::max(0.0, cruise) / vp;
}

bool hand(PLAN_STATE &s, const PLAN_MOVE_T &mv) {
    if (!s.each(mv, s.ctx)) s.stopped = true;
    return !s.stopped;
}

// The waiting frames up to last that go nowhere: the machine stands or passes there at speed v.
void hand_still(PLAN_STATE &s, int32_t last, double v) {
    for (; !s.stopped && s.still_head < s.still.size() && s.still[s.still_head].frame <= last; ++s.still_head) {
        const PLAN_STILL &p = s.still[s.still_head];
        PLAN_MOVE_T mv{};
        mv.frame = p.frame;
        mv.kind = p.kind;
        mv.tool = p.tool;
        mv.v_entry = mv.v_exit = mv.v_peak = v;
        hand(s, mv);
    }
    if (s.still_head == s.still.size()) {
        s.still.clear();
        s.still_head = 0;
    }
}

// Backward pass over the waiting moves, then forward over the settled ones, handing them over.
void plan_pass(PLAN_STATE &s, bool at_end) {
    const size_t n = s.seg.size();
    if (s.head >= n) return;
    double next2 = 0;                      // the block's end taken as a stop
    size_t settled = at_end ? n : s.head;  // junctions below this are exact
    bool through_end = !at_end;            // the limit found so far comes from the block's end
    for (size_t i = n; i-- > s.head;) {
        PLAN_SEG &g = s.seg[i];
        double chain = next2 + 2 * g.acc * g.len;
        if (g.cap2 <= chain) {
            g.b2 = g.cap2;
            if (through_end) settled = i;
            through_end = false;
        } else {
            g.b2 = chain;
        }
        next2 = g.b2;
    }
    size_t i = s.head;
    for (; i < settled && !s.stopped; ++i) {
        const PLAN_SEG &g = s.seg[i];
        double reach = s.entry2 + 2 * g.acc * g.len;
        double exit2 = i + 1 < n ? std::min(s.seg[i + 1].b2, reach) : 0.0;  // the program ends at rest
        PLAN_MOVE_T mv{};
        mv.frame = g.frame;
        mv.kind = g.kind;
        mv.tool = g.tool;
        mv.length = g.len;
        mv.accel = g.acc;
        mv.v_nominal = std::sqrt(g.vnom2);
        mv.feed = g.feed;
        mv.v_entry = std::sqrt(s.entry2);
        mv.v_exit = std::sqrt(exit2);
        trapezoid(g.len, g.acc, g.vnom2, s.entry2, exit2, mv.time, mv.v_peak);
        s.entry2 = exit2;
        if (!hand(s, mv)) break;
        hand_still(s, i + 1 < n ? s.seg[i + 1].frame - 1 : KDR_COUNT, mv.v_exit);
    }
    s.head = i;
    if (s.head * 2 > s.seg.size()) {  // keep the buffer to the waiting moves
        s.seg.erase(s.seg.begin(), s.seg.begin() + static_cast<std::ptrdiff_t>(s.head));
        s.head = 0;
    }
    // A long run still unsettled is passed over again only once it has doubled, so a
    // program of tiny moves costs a few passes per move, not one per block.
    s.next_pass = std::max<size_t>(PLAN_BLOCK, 2 * (s.seg.size() - s.head));
}

// Largest entry speed squared of a move with direction u after one with direction p: the
// junction-deviation model, sin(θ/2) from cos θ = −p·u.
double junction2(const double p[3], const double u[3], double a_min, double jd) {
    double cos_theta = -(p[0] * u[0] + p[1] * u[1] + p[2] * u[2]);
    // Unit vectors of opposite or equal moves can miss ±1 in the last bits: those are still a
    // reversal (a stop) and straight on (no limit).
    const double PLAN_EXACT = 1e-12;
    if (1 - cos_theta < PLAN_EXACT) return 0;
    if (1 + cos_theta < PLAN_EXACT) return PLAN_INF;
    double sin_half = std::sqrt((1 - cos_theta) / 2);
    return a_min * jd * sin_half / (1 - sin_half);
}

// Adds the move from frame k - 1 at p0 to frame k at p1.
void take_move(PLAN_STATE &s, int32_t k, const double p0[3], const double p1[3], double feed_mm_s, int kind,
               int tool) {
    const STANOK_T &m = *s.m;
    double d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 0)) {  // goes nowhere: handed over after the move before it
        s.still.push_back({k, static_cast<uint8_t>(kind), static_cast<uint8_t>(tool)});
        return;
    }
    double u[3], v = std::min(kind == 0 ? m.rapid : feed_mm_s, m.vlin), a = m.alin;
    for (int i = 0; i < 3; ++i) {
        u[i] = d[i] / len;
        double c = std::fabs(u[i]);
        if (c == 0) continue;
        v = std::min(v, m.vmax[i] / c);
        a = std::min(a, m.amax[i] / c);
    }
    PLAN_SEG g;
    g.len = len;
    g.acc = a;
    g.vnom2 = v * v;
    // A feed of 0 on a machine without a rapid rate of its own asks for the axes' rates.
    g.feed = kind == 0 || !std::isfinite(feed_mm_s) ? v : feed_mm_s;
    g.frame = k;
    g.kind = static_cast<uint8_t>(kind);
    g.tool = static_cast<uint8_t>(tool);
    g.b2 = 0;
    if (s.seg.size() == s.head) {
        // The first move that goes somewhere: the program starts at rest, and the frames before
        // it stand. (Later a move always waits: the last one's end is a block's end, never settled.)
        hand_still(s, k - 1, 0.0);
        g.cap2 = 0;
    } else {
        const PLAN_SEG &q = s.seg.back();
        g.cap2 = std::min({junction2(s.u_prev, u, std::min(q.acc, a), m.jd), q.vnom2, g.vnom2});
    }
    for (int i = 0; i < 3; ++i) s.u_prev[i] = u[i];
    s.seg.push_back(g);
    if (s.seg.size() - s.head >= s.next_pass) plan_pass(s, false);
}

bool add_totals(const PLAN_MOVE_T &mv, void *ctx) {
    PLAN_TOTALS_T &t = *static_cast<PLAN_TOTALS_T *>(ctx);
    t.time += mv.time;
    if (mv.kind == 0) t.rapid_time += mv.time;
    t.by_tool[mv.tool] += mv.time;
    return true;
}

struct PLAN_UPTO {
    int32_t n;
    double time;
};

bool add_upto(const PLAN_MOVE_T &mv, void *ctx) {
    PLAN_UPTO &u = *static_cast<PLAN_UPTO *>(ctx);
    if (mv.frame > u.n) return false;
    u.time += mv.time;
    return mv.frame < u.n;
}

}  // namespace

void PLAN_RUN(const STANOK_T &m, PLAN_EACH each, void *ctx) {
    PLAN_STATE s{&m, each, ctx, false, {}, 0, PLAN_BLOCK, 0, {0, 0, 0}, {}, 0};
    s.seg.reserve(PLAN_BLOCK * 2);
    if (KDR_COUNT < 2) return;
    float x, y, z, f;
    int kind, tool;
    KDR_GET(1, x, y, z, f, kind, tool);
    double prev[3] = {x, y, z};
    double feed = -1;  // last feed above 0 of a feed move, mm/s; none yet
    for (int32_t k = 2; k <= KDR_COUNT && !s.stopped; ++k) {
        KDR_GET(k, x, y, z, f, kind, tool);
        double p[3] = {x, y, z};
        if (kind != 0 && f > 0) feed = f / 60.0;
        // A feed of 0 before any other feed: the machine moves at its rapid rate.
        take_move(s, k, prev, p, feed > 0 ? feed : m.rapid, kind, tool);
        prev[0] = p[0];
        prev[1] = p[1];
        prev[2] = p[2];
    }
    if (!s.stopped) plan_pass(s, true);
    if (!s.stopped) hand_still(s, KDR_COUNT, 0.0);
}

void PLAN_TOTALS(const STANOK_T &m, PLAN_TOTALS_T &t) {
    t = PLAN_TOTALS_T{};
    PLAN_RUN(m, add_totals, &t);
}

double PLAN_TIME_TO(const STANOK_T &m, int32_t n) {
    PLAN_UPTO u{n, 0};
    if (n >= 2) PLAN_RUN(m, add_upto, &u);
    return u.time;
}
