// G-code reader WWODNC: word-address blocks of .N33, .CNC, .TAP and .TRM programs turned into
// frame-store points, arcs expanded into chords; and the shared line-scanning routines.
//
// Sections: rounding helpers; line scanning (DEL_PROB .. F_KOD, UGOL); chord points of an arc
// (GC_CHORDS); the reader state; the word table and its actions; end of block and arc
// expansion; the reading loop.
#include "formats/gcode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/rterr.h"
#include "base/numfmt.h"

float L_TAB[L_TAB_SIZE] = {};
void (*GC_CHORDS_HOOK)(double, double, double, int, float, float, float *, float *) = GC_CHORDS;

namespace {

const double GC_PI = 3.14159265358979323846;
const double GC_DEG = 57.295779;      // degrees per radian, at this precision on purpose
const float GC_RAPID_FEED = 1000.0f;  // feed recorded for every rapid point
const int GC_MIN_CHORDS = 8;
const int GC_MAX_CHORDS = 128;  // never reached by a sound arc (64 for a full circle)

// ---------------------------------------------------------------------------------------------
// Rounding: nearest, halves to even, saturated at the target's range so that a huge number in a
// program cannot overflow the integer it is stored in; NaN (inf - inf from absurd input) reads 0.

long round_sat(double v, long lo, long hi) { return static_cast<long>(NUM_ROUND_SAT(v, lo, hi)); }

int round16(float v) { return static_cast<int>(round_sat(v, INT16_MIN, INT16_MAX)); }

// Block numbers are compared in the 32-bit range, so a label too big for 16 bits still finds
// only its own line instead of one that happens to share its low bits.
long round_label(float v) { return round_sat(v, INT32_MIN, INT32_MAX); }

// Index of L_TAB named by v, or -1 when it lies outside the table.
int ltab_index(float v) {
    long k = round_sat(v, -1, L_TAB_SIZE);
    return k >= 0 && k < L_TAB_SIZE ? static_cast<int>(k) : -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Line scanning

bool LINE_HAS(const std::string &line, int pos, const char *key) {
    size_t n = std::strlen(key);
    if (pos < 1 || static_cast<size_t>(pos) - 1 + n > line.size()) return false;
    return std::memcmp(line.data() + pos - 1, key, n) == 0;
}

void DEL_PROB(std::string &line) {
    size_t k = 0;
    while (line.size() - k >= 2 && line[k] == ' ') ++k;
    if (k > 0) line.erase(0, k);
}

void PROP_PROB(const std::string &line, int &pos) {
    if (pos < 1) return;
    const int len = static_cast<int>(line.size());
    const char *text = line.data();
    int p = pos;  // a local: the line's characters could otherwise alias pos
    while (p < len && text[p - 1] == ' ') ++p;
    pos = p;
}

namespace {

// Place values of the fraction digits as the scan forms them, a single after every
// division: the table spares the division, not a bit of the result.
const int GC_PLACE_COUNT = 40;

struct GC_PLACES {
    float at[GC_PLACE_COUNT];
    double digit[GC_PLACE_COUNT][10];  // d * at[k]: a 4-bit by 24-bit product, exact in a double
    GC_PLACES() {
        float place = 1.0f;
        for (int k = 0; k < GC_PLACE_COUNT; ++k) {
            at[k] = place = static_cast<float>(static_cast<double>(place) / 10.0);
            for (int d = 0; d < 10; ++d) digit[k][d] = d * static_cast<double>(place);
        }
    }
};
const GC_PLACES GC_PLACE;

// Below this the integer digits are exact in a single, so value * 10 + d in an integer is
// the very value the single-precision steps would give.
const int64_t GC_EXACT_DIGITS = 1677720;  // (2^24 - 9) / 10

}  // namespace

namespace {

// The first character of a number scanned after pos: blanks and commas passed over, then a
// sign. Never beyond the end of the line, where the string's own NUL stops every digit run.
[[gnu::always_inline]] inline const char *number_digits(const std::string &line, int pos, float &sign) {
    const char *at = line.data() + std::max(pos, 0), *end = line.data() + line.size();
    if (at > end) at = end;
    while (at < end && (*at == ' ' || *at == ',')) ++at;
    sign = 1.0f;
    if (at < end && (*at == '-' || *at == '+')) {
        if (*at == '-') sign = -1.0f;
        ++at;
    }
    return at;
}

// Where CHISLO leaves pos, for the numbers whose value nobody uses (block numbers, G and M
// codes that are passed over).
void skip_number(const std::string &line, int &pos) {
    float sign;
    const char *at = number_digits(line, pos, sign);
    while (is_digit(*at)) ++at;
    if (*at == '.')
        for (++at; is_digit(*at);) ++at;
    pos = static_cast<int>(at - line.data()) + 1;
}

}  // namespace

// The value is held as a single after every digit, so long numbers round the way they always
// have here; each step is computed exactly first, so it is rounded once, not twice.
float CHISLO(const std::string &line, int &pos) {
    float sign;
    const char *at = number_digits(line, pos, sign);
    int64_t whole = 0;
    while (is_digit(*at) && whole <= GC_EXACT_DIGITS) whole = whole * 10 + (*at++ - '0');
    float value = static_cast<float>(whole);
    for (; is_digit(*at); ++at) value = static_cast<float>(static_cast<double>(value) * 10.0 + (*at - '0'));
    if (*at == '.') {
        ++at;
        int k = 0;
        for (; k < GC_PLACE_COUNT && is_digit(*at); ++k, ++at)
            value = static_cast<float>(static_cast<double>(value) + GC_PLACE.digit[k][*at - '0']);
        for (float place = GC_PLACE.at[GC_PLACE_COUNT - 1]; is_digit(*at); ++at) {
            place = static_cast<float>(static_cast<double>(place) / 10.0);
            value = static_cast<float>(static_cast<double>(value) + (*at - '0') * static_cast<double>(place));
        }
    }
    pos = static_cast<int>(at - line.data()) + 1;
    return sign * value;
}

void TRI_CHISLA(const std::string &line, int &pos, float &a, float &b, float &c) {
    const int len = static_cast<int>(line.size());
    a = CHISLO(line, pos);
    if (pos < len) b = CHISLO(line, pos);
    if (pos < len) c = CHISLO(line, pos);
}

float F_KOD(float code) {
    long n = round_sat(code, INT32_MIN, INT32_MAX);
    long d = n / 100, m = n % 100;
    switch (d) {
    case 4: return static_cast<float>(m) / 10.0f;
    case 5: return static_cast<float>(m);
    case 6: return static_cast<float>(m * 10);
    default: return static_cast<float>(m * 100);
    }
}

double UGOL(double x, double y) {
    if (x == 0) return y > 0 ? GC_PI / 2 : 3 * GC_PI / 2;
    double a = std::atan(y / x);
    if (x > 0 && y < 0) a += 2 * GC_PI;
    if (x < 0) a += GC_PI;
    return a;
}

// ---------------------------------------------------------------------------------------------
// Chord points of an arc

namespace {

// One chord point's coordinate: what every point of an arc is, bit for bit.
float chord_x(double rho, double a, float kx) { return static_cast<float>(rho * std::cos(a) + kx); }
float chord_y(double rho, double a, float ky) { return static_cast<float>(rho * std::sin(a) + ky); }

uint32_t float_bits(float v) { return std::bit_cast<uint32_t>(v); }

// The single d rounds to when every double within bound of d rounds to that same single, else
// the caller has to work the point out exactly. The bits are compared so that -0 and +0 differ.
bool sure_single(double d, double bound, float &out) {
    out = static_cast<float>(d);
    const uint32_t bits = float_bits(out);
    return float_bits(static_cast<float>(d - bound)) == bits && float_bits(static_cast<float>(d + bound)) == bits;
}

const double GC_ULP = 0x1p-53;  // unit roundoff of a double

}  // namespace

void GC_CHORDS_EXACT(double rho, double a0, double step, int n, float kx, float ky, float *px, float *py) {
    for (int i = 0; i < n; ++i) {
        a0 += step;
        px[i] = chord_x(rho, a0, kx);
        py[i] = chord_y(rho, a0, ky);
    }
}

// The cosine and sine are carried from point to point by rotating through the step, which
// costs a few multiplications instead of two library calls. Against cos and sin of the
// accumulated angle the carried pair is off by at most
//   u (16 + i (16 + |a|max))          u = 2^-53, after i steps,
// which covers the library's own error (taken as 2 ulp, seeds and step included), the
// roundings of the rotation (about 10 u a step) and the drift of the accumulated angle from
// a0 + i step (|a|max u a step). Coordinates are then off by rho times that plus their own
// roundings, and a point is kept only when that whole interval rounds to one single.
void GC_CHORDS(double rho, double a0, double step, int n, float kx, float ky, float *px, float *py) {
    if (!(rho > 0.0) || !std::isfinite(rho) || !std::isfinite(a0) || !std::isfinite(step) || n <= 0) {
        GC_CHORDS_EXACT(rho, a0, step, n, kx, ky, px, py);
        return;
    }
    const double a_max = std::max(std::fabs(a0), std::fabs(a0 + n * step)) + 2.0 * std::fabs(step);
    const double carried = GC_ULP * (16.0 + n * (16.0 + a_max));
    const double rounding = 16.0 * GC_ULP;  // of rho * cos + k, in ours and in the exact one, with slack
    const double bound_x = rho * carried + (2.0 * rho + std::fabs(kx)) * rounding;
    const double bound_y = rho * carried + (2.0 * rho + std::fabs(ky)) * rounding;
    const double cs = std::cos(step), ss = std::sin(step);
    double c = std::cos(a0), s = std::sin(a0);
    // Points are taken in runs of 64, the doubtful ones marked and worked out after the run, so
    // that the rotation keeps its values in registers instead of saving them around calls.
    for (int first = 0; first < n; first += 64) {
        const int m = std::min(64, n - first);
        uint64_t redo_x = 0, redo_y = 0;
        for (int j = 0; j < m; ++j) {
            const double c_next = c * cs - s * ss;
            s = s * cs + c * ss;
            c = c_next;
            if (!sure_single(rho * c + kx, bound_x, px[first + j])) redo_x |= uint64_t{1} << j;
            if (!sure_single(rho * s + ky, bound_y, py[first + j])) redo_y |= uint64_t{1} << j;
        }
        // The angles, accumulated as the exact way does, only for a run that needs them.
        double angle[64];
        if (redo_x | redo_y)
            for (int j = 0; j < m; ++j) angle[j] = (a0 += step);
        else if (first + m < n)
            for (int j = 0; j < m; ++j) a0 += step;
        for (; redo_x; redo_x &= redo_x - 1) {
            const int j = std::countr_zero(redo_x);
            px[first + j] = chord_x(rho, angle[j], kx);
        }
        for (; redo_y; redo_y &= redo_y - 1) {
            const int j = std::countr_zero(redo_y);
            py[first + j] = chord_y(rho, angle[j], ky);
        }
    }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Reader state: created afresh for every file; every real is a single.

struct GC_STATE {
    TXT_FILE *file;
    std::string line;       // the line being read, at most 255 characters
    float divisor;          // units per millimetre, never 0
    bool centres_relative;  // I, J always relative to the block's start (.TAP)
    bool feed_coded;        // F words are N33 feed codes
    float cur_x, cur_y, cur_z;           // position at the start of the block (Z moves at once)
    float tgt_x, tgt_y;                  // programmed end point, kept from block to block
    float shift_x, shift_y, shift_z;     // G59 zero shifts, added to every axis value
    float ci, cj;                        // arc centre words, cleared on every line
    float r;                             // arc radius, kept
    bool by_radius;                      // centre given by R rather than by I, J
    float c_deg;                         // rotation about Z in degrees, kept
    float rot_c, rot_s, rot_of;          // cos and sin of |rot_of|, so a block rarely needs trig
    int mode;                            // 0 rapid, 1 linear, 2 clockwise, 3 counter-clockwise
    int prev_mode;                       // mode of the last completed block
    bool absolute;                       // G90 in force
    float feed;                          // current feed
    int tool;                            // tool number, held in the 16-bit range
    float rot_x, rot_y;                  // rotated end point of the last block: the next start
    bool has_motion;                     // the block carried an axis, centre, radius or C word
    bool seen_x, seen_y, seen_z;         // which axes the block named (for G59)
    bool shift_pending;                  // G59 read; the next end of block sets the shifts
    long label;                          // G79 target label
};

void gc_start(GC_STATE &st, TXT_FILE &file, int absolute_at_start, int centres_relative, float divisor) {
    st = GC_STATE{};
    st.file = &file;
    st.line.reserve(256);
    st.divisor = divisor == 0.0f ? 1.0f : divisor;
    st.centres_relative = centres_relative != 0;
    st.feed_coded = absolute_at_start == 0 && centres_relative == 0;
    st.rot_c = 1.0f;  // cos and sin of 0
    st.rot_s = 0.0f;
    st.rot_of = 0.0f;
    st.mode = 1;
    st.prev_mode = 0;
    st.absolute = absolute_at_start != 0;
    st.feed = 1000.0f;
    st.tool = 1;
}

void gc_put(const GC_STATE &st, float x, float y, float feed, int kind) {
    KDR_APPEND(x, y, st.cur_z, feed, kind, st.tool);  // nothing once the 32-bit counter is full
}

// The chord points of an arc, in one go; past the 32-bit frame counter's end they are dropped
// as gc_put drops them.
void gc_put_run(const GC_STATE &st, const float *px, const float *py, int n) {
    KDR_APPEND_RUN(n, px, py, st.cur_z, st.feed, st.mode, st.tool);
}

// ---------------------------------------------------------------------------------------------
// Words. Each action gets pos on the word's first character and leaves it on the first
// character after the word; the loop then skips blanks.

enum GC_FLOW {
    GC_GO_ON,      // next word
    GC_END_BLOCK,  // word loop over: run the end-of-block step
    GC_DROP_LINE,  // line over with no point
    GC_STOP,       // reading of the file over
};

// Value of an axis-like word: its number, or L_TAB[k] for the form "X L k".
float word_value(const std::string &line, int &pos, bool &from_tab) {
    int p = pos + 1;
    while (LINE_CH(line, p) == ' ') ++p;
    from_tab = LINE_CH(line, p) == 'L';
    if (!from_tab) return CHISLO(line, pos);
    pos = p;
    int k = ltab_index(CHISLO(line, pos));
    return k >= 0 ? L_TAB[k] : 0.0f;  // outside the table reads 0
}

float word_value(const std::string &line, int &pos) {
    bool from_tab;
    return word_value(line, pos, from_tab);
}

// A centre or radius word turns a linear or rapid block back into the last block's mode,
// which is how an arc continues without repeating G2 / G3.
void centre_word(GC_STATE &st) {
    if (st.mode <= 1) st.mode = st.prev_mode;
    st.has_motion = true;
}

GC_FLOW w_end(GC_STATE &, int &, int) { return GC_END_BLOCK; }

// Positions, centres, shifts and the rotation angle are held within this bound. Incremental
// moves and G59 shifts add up without limit (each G59 X in G91 doubles the position), and past
// the singles' range a position turns infinite and the rotation makes NaN of it. Twice the
// bound, a rotated point or a centre plus the start, still is a finite single.
const float GC_AXIS_MAX = 1e37f;

float gc_axis(float v) { return v > GC_AXIS_MAX ? GC_AXIS_MAX : v < -GC_AXIS_MAX ? -GC_AXIS_MAX : v; }

// A value in units of the program: most programs count in millimetres, and x / 1 is x.
float scaled(const GC_STATE &st, float v) { return st.divisor == 1.0f ? v : v / st.divisor; }

GC_FLOW w_x(GC_STATE &st, int &pos, int) {
    float v = scaled(st, word_value(st.line, pos)) + st.shift_x;
    st.tgt_x = gc_axis(st.absolute ? v : st.cur_x + v);
    st.seen_x = st.has_motion = true;
    return GC_GO_ON;
}

GC_FLOW w_y(GC_STATE &st, int &pos, int) {
    float v = scaled(st, word_value(st.line, pos)) + st.shift_y;
    st.tgt_y = gc_axis(st.absolute ? v : st.cur_y + v);
    st.seen_y = st.has_motion = true;
    return GC_GO_ON;
}

GC_FLOW w_z(GC_STATE &st, int &pos, int) {
    float v = scaled(st, word_value(st.line, pos)) + st.shift_z;
    st.cur_z = gc_axis(st.absolute ? v : st.cur_z + v);
    st.seen_z = st.has_motion = true;
    return GC_GO_ON;
}

GC_FLOW w_i(GC_STATE &st, int &pos, int) {
    st.ci = gc_axis(scaled(st, word_value(st.line, pos)) + st.shift_x);
    st.by_radius = false;
    centre_word(st);
    return GC_GO_ON;
}

GC_FLOW w_j(GC_STATE &st, int &pos, int) {
    st.cj = gc_axis(scaled(st, word_value(st.line, pos)) + st.shift_y);
    st.by_radius = false;
    centre_word(st);
    return GC_GO_ON;
}

GC_FLOW w_r(GC_STATE &st, int &pos, int) {
    st.r = scaled(st, word_value(st.line, pos));
    st.by_radius = true;
    centre_word(st);
    return GC_GO_ON;
}

// Degrees, neither scaled nor shifted.
GC_FLOW w_c(GC_STATE &st, int &pos, int) {
    float v = word_value(st.line, pos);
    st.c_deg = gc_axis(st.absolute ? v : st.c_deg + v);
    st.has_motion = true;
    return GC_GO_ON;
}

// A parameter reference is already a feed, so only a written number is a feed code.
GC_FLOW w_f(GC_STATE &st, int &pos, int) {
    bool from_tab;
    float v = word_value(st.line, pos, from_tab);
    st.feed = st.feed_coded && !from_tab ? F_KOD(v) : v;
    return GC_END_BLOCK;
}

template <int MODE> GC_FLOW w_mode(GC_STATE &st, int &pos, int len) {
    st.mode = MODE;
    pos += len;
    return GC_GO_ON;
}

GC_FLOW w_skip(GC_STATE &, int &pos, int len) {
    pos += len;
    return GC_GO_ON;
}

template <bool ABS> GC_FLOW w_absolute(GC_STATE &st, int &pos, int len) {
    st.absolute = ABS;
    pos += len;
    return GC_GO_ON;
}

GC_FLOW w_tool(GC_STATE &st, int &pos, int) {
    st.tool = round16(CHISLO(st.line, pos));
    return GC_GO_ON;
}

GC_FLOW w_tool_change(GC_STATE &st, int &pos, int len) {
    if (st.tool < INT16_MAX) ++st.tool;
    pos += len;
    return GC_GO_ON;
}

// G79 N<label>: skip forward to the line that starts with that block number and go on reading
// there as part of this block.
GC_FLOW w_jump(GC_STATE &st, int &pos, int len) {
    pos += len;
    PROP_PROB(st.line, pos);
    if (LINE_CH(st.line, pos) != 'N') return GC_DROP_LINE;
    st.label = round_label(CHISLO(st.line, pos));
    while (TXT_READLN(*st.file, st.line)) {
        DEL_PROB(st.line);
        pos = 1;
        PROP_PROB(st.line, pos);
        if (LINE_CH(st.line, pos) == 'N' && round_label(CHISLO(st.line, pos)) == st.label)
            return GC_GO_ON;
    }
    return GC_STOP;
}

GC_FLOW w_shift(GC_STATE &st, int &pos, int len) {
    st.shift_pending = true;
    pos += len;
    return GC_GO_ON;
}

// Any other G: the letter and its number.
GC_FLOW w_other_g(GC_STATE &st, int &pos, int) {
    skip_number(st.line, pos);
    return GC_GO_ON;
}

// Any other M: the letter, the character after it, and the number after that.
GC_FLOW w_other_m(GC_STATE &st, int &pos, int) {
    ++pos;
    skip_number(st.line, pos);
    return GC_GO_ON;
}

// What a word does; gc_act carries it out. A switch rather than a table of functions: the
// actions are inlined into the word loop, which keeps the position in a register.
enum GC_ACT : uint8_t {
    GA_END, GA_X, GA_Y, GA_Z, GA_I, GA_J, GA_R, GA_C, GA_F, GA_MODE0, GA_MODE1, GA_MODE2, GA_MODE3, GA_SKIP,
    GA_ABS, GA_INC, GA_TOOL, GA_TOOL_CHANGE, GA_JUMP, GA_SHIFT, GA_OTHER_G, GA_OTHER_M,
};

struct GC_WORD {
    const char *key;
    int len;
    GC_ACT act;
};

// Tried in this order; keys are prefixes, so "G1" also takes the start of G17 and "M6" of M60.
const GC_WORD GC_WORDS[] = {
    {"(", 1, GA_END},          {"D", 1, GA_END},
    {"X", 1, GA_X},            {"B", 1, GA_X},
    {"Y", 1, GA_Y},            {"A", 1, GA_Y},
    {"Z", 1, GA_Z},            {"I", 1, GA_I},
    {"J", 1, GA_J},            {"R", 1, GA_R},
    {"C", 1, GA_C},            {"F", 1, GA_F},
    {"G03", 3, GA_MODE3},      {"G3", 2, GA_MODE3},
    {"G29", 3, GA_SKIP},       {"G2", 2, GA_MODE2},
    {"G02", 3, GA_MODE2},      {"G1", 2, GA_MODE1},
    {"G01", 3, GA_MODE1},      {"G00", 3, GA_MODE0},
    {"G0", 2, GA_MODE0},       {"G90", 3, GA_ABS},
    {"G91", 3, GA_INC},        {"T", 1, GA_TOOL},
    {"M6", 2, GA_TOOL_CHANGE}, {"M16", 3, GA_TOOL_CHANGE},
    {"G79", 3, GA_JUMP},       {"G59", 3, GA_SHIFT},
    {"G", 1, GA_OTHER_G},      {"M", 1, GA_OTHER_M},
};

inline GC_FLOW gc_act(GC_STATE &st, int &pos, const GC_WORD &w) {
    switch (w.act) {
    case GA_END: return w_end(st, pos, w.len);
    case GA_X: return w_x(st, pos, w.len);
    case GA_Y: return w_y(st, pos, w.len);
    case GA_Z: return w_z(st, pos, w.len);
    case GA_I: return w_i(st, pos, w.len);
    case GA_J: return w_j(st, pos, w.len);
    case GA_R: return w_r(st, pos, w.len);
    case GA_C: return w_c(st, pos, w.len);
    case GA_F: return w_f(st, pos, w.len);
    case GA_MODE0: return w_mode<0>(st, pos, w.len);
    case GA_MODE1: return w_mode<1>(st, pos, w.len);
    case GA_MODE2: return w_mode<2>(st, pos, w.len);
    case GA_MODE3: return w_mode<3>(st, pos, w.len);
    case GA_SKIP: return w_skip(st, pos, w.len);
    case GA_ABS: return w_absolute<true>(st, pos, w.len);
    case GA_INC: return w_absolute<false>(st, pos, w.len);
    case GA_TOOL: return w_tool(st, pos, w.len);
    case GA_TOOL_CHANGE: return w_tool_change(st, pos, w.len);
    case GA_JUMP: return w_jump(st, pos, w.len);
    case GA_SHIFT: return w_shift(st, pos, w.len);
    case GA_OTHER_G: return w_other_g(st, pos, w.len);
    case GA_OTHER_M: return w_other_m(st, pos, w.len);
    }
    return GC_DROP_LINE;
}

const int GC_WORD_COUNT = static_cast<int>(sizeof GC_WORDS / sizeof GC_WORDS[0]);

// For every first character the words that begin with it, in the table's order, so that a
// word is found without walking the whole table (the first match still wins). Letters that
// begin longer keys (G, M) get a list for every second character as well: only the one-letter
// key and the keys with that second character can match, so "G1" is not tried against G03.
const int GC_PAIR_SLOTS = 4;

struct GC_WORD_INDEX {
    int8_t first[256][GC_WORD_COUNT + 1];  // word numbers, -1 after the last
    uint8_t slot[256] = {};                // 0, or 1 + the row of pair for a letter of longer keys
    int8_t pair[GC_PAIR_SLOTS][256][GC_WORD_COUNT + 1];
    // The word for the first two characters when those two decide it (no three-letter key
    // that could still match comes first), else -1.
    int8_t decided[256][256];
    // The word for the first character alone: the first key that begins with it is that one
    // character (X, Y, Z, F, ...), so it always matches; else -1. A small table, kept in cache.
    int8_t alone[256];
    static void add(int8_t *row, int w) {
        int k = 0;
        while (row[k] >= 0) ++k;
        row[k] = static_cast<int8_t>(w);
    }
    GC_WORD_INDEX() {
        for (auto &row : first) std::fill(std::begin(row), std::end(row), static_cast<int8_t>(-1));
        for (auto &rows : pair)
            for (auto &row : rows) std::fill(std::begin(row), std::end(row), static_cast<int8_t>(-1));
        int slots = 0;
        for (int w = 0; w < GC_WORD_COUNT; ++w) {
            const unsigned char c = static_cast<unsigned char>(GC_WORDS[w].key[0]);
            add(first[c], w);
            if (GC_WORDS[w].len > 1 && slot[c] == 0 && slots < GC_PAIR_SLOTS) slot[c] = static_cast<uint8_t>(++slots);
        }
        for (int w = 0; w < GC_WORD_COUNT; ++w) {
            const GC_WORD &word = GC_WORDS[w];
            const unsigned char c = static_cast<unsigned char>(word.key[0]);
            if (slot[c] == 0) continue;
            for (int c2 = 0; c2 < 256; ++c2)
                if (word.len == 1 || static_cast<unsigned char>(word.key[1]) == c2) add(pair[slot[c] - 1][c2], w);
        }
        for (int c1 = 0; c1 < 256; ++c1)
            for (int c2 = 0; c2 < 256; ++c2) decided[c1][c2] = first[c1][0] < 0 ? -1 : decide(c1, c2);
        for (int c = 0; c < 256; ++c) alone[c] = first[c][0] >= 0 && GC_WORDS[first[c][0]].len == 1 ? first[c][0] : -1;
    }
    int8_t decide(int c1, int c2) const {
        for (const int8_t *w = first[c1]; *w >= 0; ++w) {
            const GC_WORD &word = GC_WORDS[*w];
            const bool second = word.len == 1 || static_cast<unsigned char>(word.key[1]) == c2;
            if (!second) continue;
            if (word.len > 2) return -1;  // the third character decides
            return *w;
        }
        return -1;
    }
};
const GC_WORD_INDEX GC_INDEX;

// The key chosen is the first in the table that the line holds at pos; pos is on the line.
const GC_WORD *find_word(const std::string &line, int pos) {
    const unsigned char c = static_cast<unsigned char>(line[pos - 1]);
    if (GC_INDEX.alone[c] >= 0) return &GC_WORDS[GC_INDEX.alone[c]];
    const size_t rest = line.size() - static_cast<size_t>(pos - 1);
    if (rest > 1) {
        const int8_t d = GC_INDEX.decided[c][static_cast<unsigned char>(line[pos])];
        if (d >= 0) return &GC_WORDS[d];
    }
    const int8_t *w = GC_INDEX.first[c];
    if (GC_INDEX.slot[c] && rest > 1) w = GC_INDEX.pair[GC_INDEX.slot[c] - 1][static_cast<unsigned char>(line[pos])];
    for (; *w >= 0; ++w) {
        const GC_WORD &word = GC_WORDS[*w];
        if (static_cast<size_t>(word.len) > rest) continue;
        int k = 1;
        while (k < word.len && line[pos - 1 + k] == word.key[k]) ++k;
        if (k == word.len) return &word;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// End of block

// G59 block: the axes it named become the new zero shifts (relative to the old ones), the
// others drop theirs. No point, and the block does not count as the previous mode.
void gc_apply_shift(GC_STATE &st) {
    st.shift_pending = false;
    st.shift_x = st.seen_x ? gc_axis(st.tgt_x - st.shift_x) : 0.0f;
    st.shift_y = st.seen_y ? gc_axis(st.tgt_y - st.shift_y) : 0.0f;
    st.shift_z = st.seen_z ? gc_axis(st.cur_z - st.shift_z) : 0.0f;
}

void gc_rotation(GC_STATE &st) {
    if (st.c_deg == st.rot_of) return;
    double a = std::fabs(static_cast<double>(st.c_deg)) / GC_DEG;
    st.rot_c = static_cast<float>(std::cos(a));
    st.rot_s = static_cast<float>(std::sin(a));
    st.rot_of = st.c_deg;
}

// Chords of the arc from S to the block's rotated end about the centre candidate K. False when
// the radius is not positive: nothing is written and the block keeps its arc mode.
// Angles are doubles: the walk adds up to 64 steps, and in singles the last point would miss
// the end point by a visible amount; coordinates are singles as everywhere else.
bool gc_arc(GC_STATE &st, float sx, float sy, float kx, float ky) {
    const float ex = st.rot_x, ey = st.rot_y;
    float r2;
    if (st.by_radius) {
        r2 = st.r * st.r;
    } else {
        float dx = sx - kx, dy = sy - ky;
        r2 = dx * dx + dy * dy;
    }
    if (!(r2 > 0.0f)) return false;
    float dx = ex - sx, dy = ey - sy;
    float chord = std::sqrt(dx * dx + dy * dy);
    if (chord > 0.0f) {
        // Centre on the chord's bisector, right of the travel for clockwise, left otherwise.
        float ux = dx / chord, uy = dy / chord;
        float h2 = r2 - chord * chord / 4.0f;
        float h = h2 > 0.0f ? std::sqrt(h2) : 0.0f;
        if (st.mode == 3) h = -h;
        kx = sx + (chord / 2.0f) * ux + h * uy;
        ky = sy + (chord / 2.0f) * uy - h * ux;
    }
    float rx = sx - kx, ry = sy - ky;
    const double rho = std::sqrt(rx * rx + ry * ry);
    double a0 = UGOL(rx, ry);
    const double a1 = UGOL(ex - kx, ey - ky);
    if (st.mode == 2) {
        if (!(a0 > a1)) a0 += 2 * GC_PI;
    } else {
        if (!(a0 < a1)) a0 -= 2 * GC_PI;
    }
    long n = round_sat(std::fabs(a1 - a0) / GC_PI * 32.0, 0, GC_MAX_CHORDS);
    if (n < GC_MIN_CHORDS) n = GC_MIN_CHORDS;
    const double step = (a1 - a0) / static_cast<double>(n);
    float px[GC_MAX_CHORDS], py[GC_MAX_CHORDS];
    GC_CHORDS_HOOK(rho, a0, step, static_cast<int>(n), kx, ky, px, py);
    // Points within rho of a centre well inside the singles' range are finite; only other
    // arcs need looking at point by point.
    const double reach = rho + std::max(std::fabs(kx), std::fabs(ky));
    bool finite = reach < 1e38;
    if (!finite) {
        finite = true;
        for (long i = 0; i < n; ++i) finite = finite && std::isfinite(px[i]) && std::isfinite(py[i]);
    }
    // A radius or position beyond what singles resolve gives points that miss the block's
    // end, or no numbers at all: then the block is the straight chord to its end instead.
    double miss = std::hypot(static_cast<double>(px[n - 1]) - ex, static_cast<double>(py[n - 1]) - ey);
    double allowed = 1e-3 * (chord > 0.0f ? chord : rho) + 1e-4 * (1.0 + std::hypot(ex, ey));
    if (!finite || !(miss <= allowed)) {
        gc_put(st, ex, ey, st.feed, st.mode);
        return true;
    }
    gc_put_run(st, px, py, static_cast<int>(n));
    return true;
}

void gc_end_block(GC_STATE &st) {
    if (st.shift_pending) {
        gc_apply_shift(st);
        return;
    }
    if (!st.absolute || st.centres_relative) {
        st.ci = gc_axis(st.ci + st.cur_x);
        st.cj = gc_axis(st.cj + st.cur_y);
    }
    st.cur_x = st.tgt_x;
    st.cur_y = st.tgt_y;
    gc_rotation(st);
    const float c = st.rot_c, s = st.rot_s;
    const float sx = st.rot_x, sy = st.rot_y;
    st.rot_x = st.cur_x * c - st.cur_y * s;
    st.rot_y = st.cur_x * s + st.cur_y * c;
    const float kx = st.ci * c - st.cj * s;
    const float ky = st.ci * s + st.cj * c;
    if (st.mode == 0) {
        if (st.has_motion) gc_put(st, st.rot_x, st.rot_y, GC_RAPID_FEED, 0);
    } else if (st.mode == 1) {
        if (st.has_motion) gc_put(st, st.rot_x, st.rot_y, st.feed, 1);
    } else if (!gc_arc(st, sx, sy, kx, ky)) {
        return;
    }
    st.prev_mode = st.mode;
    if (st.mode >= 2) st.mode = 1;
}

// ---------------------------------------------------------------------------------------------
// Reading loop

void gc_bad_char(const GC_STATE &st, int pos) {
    std::string text(T866("Непонятный знак "));
    text += RD_QUOTE(std::string_view(st.line).substr(pos - 1, 1));
    text += T866(": конец строки пропущен");
    RD_BAD_LINE(TXT_NAME(*st.file), st.file->line_no, text);
}

GC_FLOW gc_words(GC_STATE &st, int &pos) {
    while (pos < static_cast<int>(st.line.size())) {
        const GC_WORD *w = find_word(st.line, pos);
        if (!w) {  // unknown character: what the line changed so far stays, the line is told
            gc_bad_char(st, pos);
            return GC_DROP_LINE;
        }
        GC_FLOW flow = gc_act(st, pos, *w);
        if (flow != GC_GO_ON) return flow;
        PROP_PROB(st.line, pos);
    }
    return GC_END_BLOCK;
}

// "L k = v" at pos: stores v in L_TAB[k] (ignored outside the table).
void gc_parameter(GC_STATE &st, int &pos) {
    int k = ltab_index(CHISLO(st.line, pos));
    PROP_PROB(st.line, pos);
    if (LINE_CH(st.line, pos) == '=') {
        float v = CHISLO(st.line, pos);
        if (k >= 0) L_TAB[k] = v;
    }
    PROP_PROB(st.line, pos);
}

bool gc_line_over(const GC_STATE &st, int pos) {
    return pos >= static_cast<int>(st.line.size()) || LINE_CH(st.line, pos) == '(';
}

GC_FLOW gc_line(GC_STATE &st) {
    DEL_PROB(st.line);
    int pos = 1;
    PROP_PROB(st.line, pos);
    st.ci = st.cj = 0.0f;
    st.has_motion = st.seen_x = st.seen_y = st.seen_z = false;
    if (LINE_CH(st.line, pos) == 'N') {
        skip_number(st.line, pos);
        PROP_PROB(st.line, pos);
        if (gc_line_over(st, pos)) return GC_DROP_LINE;
    }
    if (LINE_CH(st.line, pos) == 'L') {
        gc_parameter(st, pos);
        if (gc_line_over(st, pos)) return GC_DROP_LINE;
    }
    const char c = LINE_CH(st.line, pos);
    if (c == '(' || c == '%' || (c == 'S' && LINE_HAS(st.line, pos, "START"))) return GC_DROP_LINE;
    if (c == 'M' && (LINE_HAS(st.line, pos, "M02") || LINE_HAS(st.line, pos, "M2"))) return GC_STOP;
    GC_FLOW flow = gc_words(st, pos);
    if (flow == GC_END_BLOCK) gc_end_block(st);
    return flow;
}

}  // namespace

void WWODNC(TXT_FILE &f, int absolute_at_start, int centres_relative, float divisor) {
    if (!f.fp || f.writing) RT_ERROR(RT_FILE_NOT_OPEN);
    GC_STATE st;
    gc_start(st, f, absolute_at_start, centres_relative, divisor);
    while (TXT_READLN(f, st.line))
        if (gc_line(st) == GC_STOP) break;
}
