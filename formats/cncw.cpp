// CNC-family writer WYWOD_CNC: the driver with its Z and smallest-axis staircases, and the
// CNC and HDN block formatters.
//
// Where the words have taken each axis (CNC_STATE_T::out) is kept apart from the last target
// (CNC_STATE_T::last). In absolute output out is the value last written for the axis, so an
// axis that creeps by less than the precision per block is written once the creep adds up to
// it; in incremental output out is the start plus the written quantised increments, summed in
// double and moved only by words actually written, so no rounding and no unwritten increment
// is ever lost. The last target stays the exact target: a repeated record writes no block.
#include "formats/cncw.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "formats/postust.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "view/view.h"

namespace {

const int32_t CNC_BLOCK_STEP = 10;
const int32_t CNC_BLOCK_WRAP = 8900;  // a motion block number above this starts again at 10
const int32_t CNC_MAX_STEPS = 1000000;  // a staircase of more steps comes only from absurd input

struct CNC_TYPE_ROW {
    CNC_FORMATTER block;
    bool absolute_only;  // the control has no G91: output is absolute whatever the setting
};

// Indexed by control type 1 .. 3; row 0 is never used.
const CNC_TYPE_ROW CNC_TYPES[4] = {
    {CNC_BLOCK, false},
    {CNC_BLOCK, false},
    {HDN_BLOCK, true},
    {FRN_BLOCK, true},
};

std::string num(int64_t v) { return NUM_INT(v, 0); }

std::string separator() { return POST_UST.spaces != 0 ? " " : ""; }

// Nearest integer, halves to even, held inside the 64-bit range.
int64_t round64(double v) { return NUM_ROUND_SAT(v, -9000000000000000000, 9000000000000000000); }

int decimals() {
    const int d = POST_UST.decimals;
    return d < 0 ? 0 : d > 30 ? 30 : d;
}

// The unit of integer values: the precision, taken as the exact power of ten when it is the
// single of one, so that large values keep their digits.
double unit() {
    const float p = POST_UST.precision;
    const double ten = std::pow(10.0, -decimals());
    if (!(p > 0) || !std::isfinite(p) || static_cast<float>(ten) == p) return ten;
    return p;
}

// True when value has moved from written by at least the precision. The values are singles,
// so a difference that is one precision in decimal may fall short of it by a rounding of the
// larger of the two; that much is forgiven.
bool moved_enough(float value, double written) {
    const double diff = std::fabs(value - written);
    const float big = std::fmax(std::fabs(value), static_cast<float>(std::fabs(written)));
    const double slack = std::nextafter(big, std::numeric_limits<float>::infinity()) - big;
    return diff >= static_cast<double>(POST_UST.precision) - slack;
}

// A value with the decimal point: d decimals right-aligned in d + 2 characters.
std::string value_text(double value) {
    const int d = decimals();
    return NUM_FIX(value, d + 2, d);
}

// The axis words of a motion block, advancing st.out by what they write.
std::string axis_words(CNC_STATE_T &st, const float t[3], bool absolute) {
    const std::string s = separator();
    const bool point = POST_UST.point != 0;
    const double u = unit();
    std::string text;
    for (int a = 0; a < 3; ++a) {
        if (!st.put[a]) continue;
        std::string value;
        if (absolute) {
            if (!moved_enough(t[a], st.out[a])) continue;
            value = point ? value_text(t[a]) : num(round64(t[a] / u));
            st.out[a] = t[a];
        } else {
            int64_t q = round64((t[a] - st.out[a]) / u);
            if (q == 0) continue;
            value = point ? value_text(static_cast<double>(q) * u) : num(q);
            st.out[a] += static_cast<double>(q) * u;
        }
        text += s + POST_UST.axis[a] + s + value;
    }
    return text;
}

void next_block(CNC_STATE_T &st) {
    st.block_no += CNC_BLOCK_STEP;
    if (st.block_no > CNC_BLOCK_WRAP) st.block_no = CNC_BLOCK_STEP;
}

// The CNC block and, with hdn set, the HDN block.
void cnc_family_block(CNC_STATE_T &st, const float t[3], float feed, int kind, int tool, bool hdn) {
    const std::string s = separator();
    if (tool != st.tool_prev) {
        // Tool blocks count on without the wrap of motion blocks.
        TXT_WRITELN(*st.file, "N" + num(st.block_no) + s + "T" + num(tool) + (hdn ? "" : st.eob));
        st.tool_prev = tool;
        st.block_no += CNC_BLOCK_STEP;
    }
    if (t[0] == st.last[0] && t[1] == st.last[1] && t[2] == st.last[2] && feed == st.last_feed)
        return;
    std::string text = "N" + num(st.block_no);
    if (kind != st.kind_prev) text += s + "G0" + num(kind);
    if (hdn) text += "L";
    text += axis_words(st, t, hdn || POST_UST.absolute != 0);
    if (feed != st.last_feed && kind != 0)
        text += s + "F" + num(static_cast<int64_t>(std::trunc(feed)));
    TXT_WRITELN(*st.file, text + st.eob);
    next_block(st);
    st.kind_prev = kind;
    st.last_feed = feed;
    for (int a = 0; a < 3; ++a) st.last[a] = t[a];
    WID_LINE3(t[0], t[1], t[2]);
}

// ---------------------------------------------------------------------------------------------
// The driver

struct CNC_RECORD {
    float p[3];
    float feed;
    int kind, tool;
};

CNC_RECORD read_record(int32_t n) {
    CNC_RECORD r;
    KDR_GET(n, r.p[0], r.p[1], r.p[2], r.feed, r.kind, r.tool);
    return r;
}

struct CNC_RUN {
    CNC_STATE_T st;
    CNC_FORMATTER block;
    int16_t interp;
    float step;
};

void set_flags(CNC_STATE_T &st, bool x, bool y, bool z) {
    st.put[0] = x;
    st.put[1] = y;
    st.put[2] = z;
}

// The driver's start position: the point moved by d on each axis, where the words stand too.
void set_last(CNC_STATE_T &st, const float p[3], const float d[3]) {
    for (int a = 0; a < 3; ++a) {
        st.last[a] = p[a] + d[a];
        st.out[a] = st.last[a];
    }
}

void call(CNC_RUN &run, const float t[3], const CNC_RECORD &r) {
    run.block(run.st, t[0], t[1], t[2], r.feed, r.kind, r.tool);
}

// Number of steps for a move of the stepped axis, each at most h.
int32_t stairs_n(float move, float h) {
    if (move == 0) return 0;
    if (!(h > 0)) return 1;  // no step limit: the move is one step
    int32_t n = NUM_ROUND(std::fabs(move) / h);
    if (n >= CNC_MAX_STEPS) return CNC_MAX_STEPS;
    return n + 1;
}

// The stepped axis of mode 2: the smallest squared move, Z winning ties, then X, then Y.
int smallest_axis(const float sq[3]) {
    if (sq[2] <= sq[0] && sq[2] <= sq[1]) return 2;
    return sq[0] <= sq[1] ? 0 : 1;
}

// One record in modes 1 and 2: the plane move cut into n steps with the stepped axis moving
// between them, half a plane step at both ends.
void stairs(CNC_RUN &run, const CNC_RECORD &r) {
    CNC_STATE_T &st = run.st;
    float d[3], sq[3];
    for (int a = 0; a < 3; ++a) {
        d[a] = r.p[a] - st.last[a];
        sq[a] = d[a] * d[a];
    }
    const int stepped = run.interp == 1 ? 2 : smallest_axis(sq);
    int32_t n = stairs_n(d[stepped], run.step);
    bool f1[3] = {true, true, true};
    f1[stepped] = false;
    if (run.interp == 1 && d[0] == 0 && d[1] == 0) {
        n = 0;
        f1[0] = f1[1] = false;
        f1[2] = true;
    }
    if (n == 0) {
        set_flags(st, f1[0], f1[1], f1[2]);
        call(run, r.p, r);
        for (int a = 0; a < 3; ++a) st.last[a] = r.p[a];
        return;
    }
    float s1[3], s2[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) s1[a] = a == stepped ? 0.0f : d[a] / static_cast<float>(n);
    s2[stepped] = d[stepped] / static_cast<float>(n);
    float t[3];
    auto step_by = [&](const float s[3], float k, const bool flags[3]) {
        for (int a = 0; a < 3; ++a) t[a] = st.last[a] + s[a] * k;
        set_flags(st, flags[0], flags[1], flags[2]);
        call(run, t, r);
    };
    bool f2[3] = {false, false, false};
    f2[stepped] = true;
    step_by(s1, 0.5f, f1);
    step_by(s2, 1.0f, f2);
    for (int32_t i = 1; i < n; ++i) {
        step_by(s1, 1.0f, f1);
        step_by(s2, 1.0f, f2);
    }
    set_flags(st, f1[0], f1[1], f1[2]);
    call(run, r.p, r);
}

void run_linear(CNC_RUN &run, bool absolute) {
    CNC_RECORD first = read_record(1);
    const float one = absolute ? 1.0f : 0.0f;
    const float d[3] = {one, one, one};
    set_flags(run.st, true, true, true);
    set_last(run.st, first.p, d);
    run.st.last_feed = first.feed;
    WID_MOVE3(first.p[0], first.p[1], first.p[2]);
    call(run, first.p, first);
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        CNC_RECORD r = read_record(n);
        call(run, r.p, r);
    }
}

void run_stairs(CNC_RUN &run, bool absolute) {
    CNC_RECORD first = read_record(1);
    const float one = absolute ? 1.0f : 0.0f;
    // The screen's current point is wherever the last picture left it; start the lines here.
    WID_MOVE3(first.p[0], first.p[1], first.p[2]);
    const float dz[3] = {0, 0, one};
    set_flags(run.st, false, false, true);
    set_last(run.st, first.p, dz);
    call(run, first.p, first);
    const float dxy[3] = {one, one, 0};
    set_flags(run.st, true, true, false);
    set_last(run.st, first.p, dxy);
    call(run, first.p, first);
    for (int32_t n = 1; n <= KDR_COUNT; ++n) stairs(run, read_record(n));
}

}  // namespace

int64_t CNC_BLOCKS_ESTIMATE(int16_t interp, float step) {
    if (KDR_COUNT < 1) return 0;
    if (interp != 1 && interp != 2) return KDR_COUNT + 2;
    float last[3];
    CNC_RECORD first = read_record(1);
    for (int a = 0; a < 3; ++a) last[a] = first.p[a];
    int64_t blocks = 2;
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        CNC_RECORD r = read_record(n);
        float d[3], sq[3];
        for (int a = 0; a < 3; ++a) {
            d[a] = r.p[a] - last[a];
            sq[a] = d[a] * d[a];
            last[a] = r.p[a];
        }
        const int stepped = interp == 1 ? 2 : smallest_axis(sq);
        int64_t steps = interp == 1 && d[0] == 0 && d[1] == 0 ? 0 : stairs_n(d[stepped], step);
        blocks += 2 * steps + 1;
    }
    return blocks;
}

void CNC_BLOCK(CNC_STATE_T &st, float x, float y, float z, float feed, int kind, int tool) {
    const float t[3] = {x, y, z};
    cnc_family_block(st, t, feed, kind, tool, false);
}

void FRN_BLOCK(CNC_STATE_T &st, float x, float y, float z, float feed, int kind, int tool) {
    if (feed != st.last_feed) TXT_WRITELN(*st.file, "V" + num(NUM_ROUND(feed)));
    if (kind == 0 || kind == 1) {
        const float t[3] = {x, y, z};
        int32_t i[3];
        for (int a = 0; a < 3; ++a) i[a] = NUM_ROUND(static_cast<double>(t[a]) * FRN_UNITS);
        int32_t *p = st.frn_pos;
        std::string text = kind == 0 ? "U" : "D";
        text += num(int64_t{i[0]} - p[0]) + "," + num(int64_t{i[1]} - p[1]);
        if (i[2] != p[2]) text += "," + num(int64_t{i[2]} - p[2]);
        TXT_WRITELN(*st.file, text);
        for (int a = 0; a < 3; ++a) p[a] = i[a];
    }
    st.last_feed = feed;
    st.last[0] = x;
    st.last[1] = y;
    st.last[2] = z;
    WID_LINE3(x, y, z);
}

void HDN_BLOCK(CNC_STATE_T &st, float x, float y, float z, float feed, int kind, int tool) {
    const float t[3] = {x, y, z};
    cnc_family_block(st, t, feed, kind, tool, true);
}

void WYWOD_CNC(TXT_FILE &f, int type, int16_t block_no, int16_t interp, float step,
               const std::string &eob) {
    const CNC_TYPE_ROW &row = CNC_TYPES[type >= 1 && type <= 3 ? type : CNC_TYPE_CNC];
    CNC_RUN run;
    run.st.file = &f;
    run.st.eob = eob;
    run.st.block_no = block_no;
    run.block = row.block;
    run.interp = interp == 1 || interp == 2 ? interp : 0;
    run.step = step;
    const bool absolute = row.absolute_only || POST_UST.absolute != 0;
    if (!absolute) {
        TXT_WRITELN(f, "N" + num(run.st.block_no) + separator() + "G91" + eob);
        run.st.block_no += CNC_BLOCK_STEP;
    }
    if (KDR_COUNT >= 1) {
        if (run.interp == 0)
            run_linear(run, absolute);
        else
            run_stairs(run, absolute);
    }
    POST_UST.block_no = static_cast<int16_t>(run.st.block_no);
}
