// RS274/NGC G-code reader (.NC, .NGC, .GCODE) and the arc expansion the CL reader shares.
//
// Sections: tables of G and M codes; frames and arcs; the block (tokens, words);
// positions and offsets; motions (lines, arcs, canned cycles); executing a block
// in the standard order; the reading loop.
#include "formats/ngc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/ngcmach.h"
#include "formats/ngcexpr.h"
#include "formats/ngcflow.h"
#include "formats/ngcmove.h"
#include "formats/rdwarn.h"
#include "formats/tooltab.h"
#include "sim/freza.h"
#include "toolpath/ccomp.h"
#include "base/cp866.h"
#include "base/kdr.h"

float NGC_TOLERANCE = 0.01f;

namespace {

const float NGC_RAPID_FEED = 1000.0f;  // every rapid frame carries it, as in the other readers
const double NGC_PI = 3.14159265358979323846;
const double NGC_CYCLE_DELTA = 0.254;  // mm a peck re-enters short of the last depth (0.010 inch)
const int NGC_ARC_MAX_CHORDS = 1000000;
const int NGC_MAX_TURNS = 1000;
const int NGC_MAX_REPEATS = 10000;   // L repeats of one cycle block
const int NGC_NONE = -1;

// ---------------------------------------------------------------- code tables

enum NGC_GROUP {
    GR_NONMODAL,  // G4 G10 G28 G30 G92 ...
    GR_MOTION,    // G0 ... G3, canned cycles, G80
    GR_PLANE,
    GR_DIST,      // G90 G91
    GR_ARCDIST,   // G90.1 G91.1
    GR_FEEDMODE,  // G93 G94 G95
    GR_UNITS,     // G20 G21
    GR_COMP,      // G40 G41 G42
    GR_COORD,     // G54 ... G59.3
    GR_RETRACT,   // G98 G99
    GR_MACHINE,   // G53, which only qualifies the block's motion
    GR_LENGTH,    // G43 G43.1 G49
    GR_OTHER,     // accepted, no effect on the path
    GR_COUNT
};

enum NGC_ACTION {
    ACT_DO,            // honoured
    ACT_REPORT,        // told, then the block goes on without it
    ACT_REPORT_LINE,   // told; the move goes straight to its end point
    ACT_LATHE,         // a lathe cycle: told, and its moves left out
};

struct NGC_GCODE {
    int16_t code;  // G number times ten
    uint8_t group;
    uint8_t action;
};

constexpr NGC_GCODE NGC_GTAB[] = {
    {0, GR_MOTION, ACT_DO},           {10, GR_MOTION, ACT_DO},          {20, GR_MOTION, ACT_DO},
    {30, GR_MOTION, ACT_DO},          {40, GR_NONMODAL, ACT_DO},        {50, GR_MOTION, ACT_DO},
    {51, GR_MOTION, ACT_DO},          {52, GR_MOTION, ACT_DO},          {53, GR_MOTION, ACT_DO},
    {70, GR_OTHER, ACT_DO},           {80, GR_OTHER, ACT_DO},           {100, GR_NONMODAL, ACT_DO},
    {150, GR_OTHER, ACT_DO},          {160, GR_OTHER, ACT_REPORT},      {170, GR_PLANE, ACT_DO},
    {180, GR_PLANE, ACT_DO},          {190, GR_PLANE, ACT_DO},          {171, GR_PLANE, ACT_REPORT},
    {181, GR_PLANE, ACT_REPORT},      {191, GR_PLANE, ACT_REPORT},      {200, GR_UNITS, ACT_DO},
    {210, GR_UNITS, ACT_DO},          {280, GR_NONMODAL, ACT_DO},       {281, GR_NONMODAL, ACT_DO},
    {300, GR_NONMODAL, ACT_DO},       {301, GR_NONMODAL, ACT_DO},       {330, GR_MOTION, ACT_REPORT_LINE},
    {331, GR_MOTION, ACT_REPORT_LINE}, {382, GR_MOTION, ACT_DO},        {383, GR_MOTION, ACT_DO},
    {384, GR_MOTION, ACT_DO},         {385, GR_MOTION, ACT_DO},         {400, GR_COMP, ACT_DO},
    {410, GR_COMP, ACT_DO},           {411, GR_COMP, ACT_DO},           {420, GR_COMP, ACT_DO},
    {421, GR_COMP, ACT_DO},           {430, GR_LENGTH, ACT_DO},         {431, GR_LENGTH, ACT_DO},
    {432, GR_LENGTH, ACT_REPORT},     {490, GR_LENGTH, ACT_DO},         {500, GR_OTHER, ACT_DO},
    {501, GR_OTHER, ACT_DO},          {510, GR_OTHER, ACT_REPORT},      {511, GR_OTHER, ACT_REPORT},
    {520, GR_OTHER, ACT_REPORT},      {530, GR_MACHINE, ACT_DO},        {540, GR_COORD, ACT_DO},
    {550, GR_COORD, ACT_DO},          {560, GR_COORD, ACT_DO},          {570, GR_COORD, ACT_DO},
    {580, GR_COORD, ACT_DO},          {590, GR_COORD, ACT_DO},          {591, GR_COORD, ACT_DO},
    {592, GR_COORD, ACT_DO},          {593, GR_COORD, ACT_DO},          {610, GR_OTHER, ACT_DO},
    {611, GR_OTHER, ACT_DO},          {640, GR_OTHER, ACT_DO},          {650, GR_OTHER, ACT_REPORT},
    {660, GR_OTHER, ACT_REPORT},      {670, GR_OTHER, ACT_DO},          {680, GR_OTHER, ACT_REPORT},
    {690, GR_OTHER, ACT_DO},          {730, GR_MOTION, ACT_DO},         {740, GR_MOTION, ACT_DO},
    {760, GR_MOTION, ACT_LATHE},      {700, GR_MOTION, ACT_LATHE},      {710, GR_MOTION, ACT_LATHE},
    {711, GR_MOTION, ACT_LATHE},      {712, GR_MOTION, ACT_LATHE},      {720, GR_MOTION, ACT_LATHE},
    {721, GR_MOTION, ACT_LATHE},      {722, GR_MOTION, ACT_LATHE}, {800, GR_MOTION, ACT_DO},        {810, GR_MOTION, ACT_DO},
    {820, GR_MOTION, ACT_DO},         {830, GR_MOTION, ACT_DO},         {840, GR_MOTION, ACT_DO},
    {850, GR_MOTION, ACT_DO},         {860, GR_MOTION, ACT_DO},         {870, GR_MOTION, ACT_DO},
    {880, GR_MOTION, ACT_DO},         {890, GR_MOTION, ACT_DO}, {900, GR_DIST, ACT_DO},
    {910, GR_DIST, ACT_DO},           {901, GR_ARCDIST, ACT_DO},        {911, GR_ARCDIST, ACT_DO},
    {920, GR_NONMODAL, ACT_DO},       {921, GR_NONMODAL, ACT_DO},       {922, GR_NONMODAL, ACT_DO},
    {923, GR_NONMODAL, ACT_DO},       {930, GR_FEEDMODE, ACT_DO},   {940, GR_FEEDMODE, ACT_DO},
    {950, GR_FEEDMODE, ACT_DO},   {960, GR_OTHER, ACT_DO},          {970, GR_OTHER, ACT_DO},
    {980, GR_RETRACT, ACT_DO},        {990, GR_RETRACT, ACT_DO},
};

enum NGC_MACTION { MA_IGNORE, MA_END, MA_CHANGE, MA_SET_TOOL, MA_REPORT };

struct NGC_MCODE {
    int16_t code;
    uint8_t action;
};

// M codes not listed (spindle, coolant, overrides, user codes) do not touch the path.
const NGC_MCODE NGC_MTAB[] = {
    {2, MA_END}, {30, MA_END}, {6, MA_CHANGE}, {61, MA_SET_TOOL}, {98, MA_REPORT}, {99, MA_REPORT},
};

// Every block looks its G words up: an index by code instead of a walk through the table.
constexpr int NGC_GCODE_TOP = 1000;  // codes 0 .. 999 (G0 ... G99.9)

constexpr std::array<int16_t, NGC_GCODE_TOP> ngc_gcode_index() {
    std::array<int16_t, NGC_GCODE_TOP> at{};
    for (int16_t &k : at) k = -1;
    for (size_t k = 0; k < std::size(NGC_GTAB); ++k) at[NGC_GTAB[k].code] = static_cast<int16_t>(k);
    return at;
}
constexpr std::array<int16_t, NGC_GCODE_TOP> NGC_GCODE_AT = ngc_gcode_index();

const NGC_GCODE *ngc_gcode(int code) {
    if (code < 0 || code >= NGC_GCODE_TOP || NGC_GCODE_AT[code] < 0) return nullptr;
    return &NGC_GTAB[NGC_GCODE_AT[code]];
}

int ngc_maction(int code) {
    for (const NGC_MCODE &m : NGC_MTAB)
        if (m.code == code) return m.action;
    return MA_IGNORE;
}

bool ngc_is_cycle(int code) { return code >= 730 && code != 760 && code != 800; }

// Axes of each plane: first and second of the plane, then its normal; the three
// form a right-handed frame, so G3 turns positively about the normal.
const int NGC_PLANE_AXES[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};

// ---------------------------------------------------------------- reader state

// One call's state. Positions are machine millimetres: the program's numbers
// scaled to mm with the work offsets added, less the offset of the system in force
// at the start (which only a parameter file sets), which is what the frames hold.
struct NGC_STATE {
    TXT_FILE *file = nullptr;
    double pos[3] = {0, 0, 0};  // where the tool is
    double base[3] = {0, 0, 0}; // machine position of the frames' origin
    double g5x[9][3] = {};      // G54 ... G59.3 offsets less base, mm
    double home[2][3] = {};     // G28 and G30 positions, as pos
    bool home_known[2] = {false, false};
    bool at_retract = false;    // pos[2] is that of a G53 retract whose height is not known yet
    bool z_absolute = false;    // the move being made names its Z as a position
    int coord = 0;              // active coordinate system, 0 = G54
    double g92[3] = {0, 0, 0};  // G92 offset, mm
    bool g92_on = false;
    double scale = 1.0;         // mm per program unit: 25.4 under G20
    bool incremental = false;   // G91
    bool arc_absolute = false;  // G90.1: I J K are positions, not offsets
    int plane = 0;              // 0 G17, 1 G18, 2 G19
    int motion = 0;             // modal G0 ... G3 (times ten), or a reported motion
    int cycle = 0;              // active canned cycle times ten, 0 after G80
    bool retract_r = true;      // G99 (the default): holes end at the R plane; G98: at the start level
    bool have_cycle = false;    // cyc_* hold the words of an executed cycle
    double cyc_r = 0, cyc_z = 0, cyc_q = 0;  // their R, depth and Q, program units
    double cyc_back[3] = {0, 0, 0};          // G87's I J K along the plane's axes
    double cyc_start = 0;                    // drill-axis level where the series began (G91 R counts from it)
    bool cyc_manual = false;                 // the tool was left at the bottom of a G88 hole
    int feed_mode = 940;        // G93 inverse time, G94 per minute, G95 per revolution
    double f_word = 0;          // the last F, program units (G95: per revolution; G93: 1 / minutes)
    bool f_given = false;       // an F was read since G93 or G95 came
    double spindle = 0;         // S, revolutions per minute
    float feed = 1000.0f;       // mm/min
    bool g5_prev = false;       // the last move was a G5 curve: g5_pq is its end tangent
    double g5_pq[2] = {0, 0};   // its P Q, mm
    bool nurbs = false;         // G5.2 points are being gathered until G5.3
    std::vector<NGC_XY> nurbs_pts;
    std::vector<double> nurbs_w;
    int nurbs_order = 3;
    int tool = 1;               // tool of the frames
    int tool_next = 1;          // selected by T, loaded by M6
    bool m6_seen = false;       // until the first M6 a T word loads its tool at once
    bool done = false;
    CCOMP_T cc;                 // cutter radius compensation; pos stays the programmed position
    double tlo = 0;             // tool length offset in force (G43, G43.1; 0 after G49), mm
    bool off_unmoved = false;   // G40 ended compensation and nothing has moved since
    double off_prog[3] = {};    // then: the programmed point
    double off_cut[3] = {};     // and where the cutter's centre stood, off it
};

// One block's words, read and checked before anything is done with them. Made for every
// block, so it starts small: a value is read only where its letter's bit is set.
struct NGC_BLOCK {
    int16_t g[GR_COUNT];     // G code times ten per group, NGC_NONE when absent
    uint32_t has = 0;        // bit k: letter 'A' + k given (letters other than G, M and N)
    double val[26];          // the letters' values
    bool has_polar[2] = {};  // @ radius, ^ angle (degrees)
    double polar[2] = {};
    bool m_end = false, m_change = false, m_set_tool = false;
    NGC_BLOCK() {
        for (int16_t &code : g) code = NGC_NONE;
    }
    bool on(char c) const { return (has >> (c - 'A')) & 1; }
    double at(char c) const { return on(c) ? val[c - 'A'] : 0.0; }
    void set(char c, double v) {
        has |= uint32_t{1} << (c - 'A');
        val[c - 'A'] = v;
    }
};

void ngc_warn(const NGC_STATE &, std::string_view kind, std::string_view text) {
    RD_WARN_ONCE(kind, NGC_FLOW_FILE(), NGC_FLOW_LINE(), text);
}

void ngc_unsupported(const NGC_STATE &s, std::string_view what) {
    std::string text(T866("Не поддерживается: "));
    text += what;
    ngc_warn(s, what, text);
}

// A block that cannot be read: every one is counted, not only the first.
void ngc_bad_block(const NGC_STATE &) { RD_BAD_LINE(NGC_FLOW_FILE(), NGC_FLOW_LINE(), T866("Ошибка в кадре")); }

void ngc_bad_arc(const NGC_STATE &s) { ngc_warn(s, "ARC", T866("Ошибка в дуге")); }

// True while the frames written are those of a G53 retract (they do not count as reached).
bool ngc_marking = false;

// Names are made only for messages: kept out of the block's hot path (cold, never inlined).
[[gnu::cold]] std::string ngc_gname(int code) {
    std::string name = "G" + std::to_string(code / 10);
    if (code % 10) name += "." + std::to_string(code % 10);
    return name;
}

}  // namespace

// ---------------------------------------------------------------- frames and arcs

int64_t NGC_LOAD_FRAMES_MAX = 200000000;

static int64_t ngc_block_frames = 0;
static int64_t ngc_load_frames = 0;

void NGC_BLOCK_START() { ngc_block_frames = 0; }

static bool ngc_load_cut() { return ngc_load_frames > NGC_LOAD_FRAMES_MAX; }

bool NGC_BLOCK_CUT() { return ngc_block_frames > NGC_BLOCK_FRAMES_MAX || ngc_load_cut(); }

void NGC_LOAD_START() { ngc_load_frames = 0; }

bool NGC_LOAD_TOLD(const TXT_FILE &f, int32_t line) { return NGC_LOAD_TOLD_AT(TXT_NAME(f), line); }

bool NGC_LOAD_TOLD_AT(std::string_view file, int32_t line) {
    if (!ngc_load_cut()) return false;
    RD_WARN_ONCE("LOAD", file, line, T866("Слишком много точек в программе: остаток не прочитан"));
    return true;
}

void NGC_PUT(const double p[3], float feed, int kind, int tool) {
    if (++ngc_block_frames > NGC_BLOCK_FRAMES_MAX) return;
    if (++ngc_load_frames > NGC_LOAD_FRAMES_MAX) return;
    KDR_APPEND(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), feed, kind, tool);
    if (!ngc_marking) NGC_RETRACT_REACHED(p[2]);
}

namespace {

// Chord points of one arc on their way to the store: a run of them at one height is written
// at once (KDR_APPEND_RUN) instead of frame by frame.
struct NGC_CHORDS_T {
    static constexpr int CAP = 256;
    float x[CAP], y[CAP], z[CAP];
    int count = 0;
    float feed = 0;
    int kind = 0, tool = 0;
    double high = 0;  // the highest point held (reached, unless they are a retract's)
};

void ngc_chords_flush(NGC_CHORDS_T &run) {
    if (run.count > 0 && !ngc_marking) NGC_RETRACT_REACHED(run.high);
    int k = 0;
    while (k < run.count) {
        int e = k + 1;  // heights equal bit for bit, so that -0 and 0 stay what they are
        while (e < run.count && std::bit_cast<uint32_t>(run.z[e]) == std::bit_cast<uint32_t>(run.z[k])) ++e;
        KDR_APPEND_RUN(e - k, run.x + k, run.y + k, run.z[k], run.feed, run.kind, run.tool);
        k = e;
    }
    run.count = 0;
}

// NGC_PUT for a chord point, held in the run; false (nothing kept) once the block or the load
// may write no more frames.
bool ngc_chord(NGC_CHORDS_T &run, const double p[3]) {
    if (++ngc_block_frames > NGC_BLOCK_FRAMES_MAX) return false;
    if (++ngc_load_frames > NGC_LOAD_FRAMES_MAX) return false;
    run.x[run.count] = static_cast<float>(p[0]);
    run.y[run.count] = static_cast<float>(p[1]);
    run.z[run.count] = static_cast<float>(p[2]);
    if (run.count == 0 || p[2] > run.high) run.high = p[2];
    if (++run.count == NGC_CHORDS_T::CAP) ngc_chords_flush(run);
    return true;
}

double ngc_dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ngc_cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Chords for a sweep at radius r: each chord's height r(1 - cos(step/2)) stays
// within the tolerance, with a hair to spare for the single-precision frames.
int ngc_chords(double sweep, double r) {
    double tol = 0.999 * (NGC_TOLERANCE > 0 ? NGC_TOLERANCE : 0.01);
    double step = tol < r ? 2.0 * std::acos(1.0 - tol / r) : NGC_PI;
    if (step > NGC_PI) step = NGC_PI;
    double n = std::ceil(sweep / step - 1e-9);
    if (!(n >= 1)) return 1;
    return n > NGC_ARC_MAX_CHORDS ? NGC_ARC_MAX_CHORDS : static_cast<int>(n);
}

}  // namespace

void NGC_ARC(const double start[3], const double end[3], const double centre[3], const double axis[3],
             int extra_turns, float feed, int kind, int tool) {
    double len = std::sqrt(ngc_dot(axis, axis));
    if (!(len > 0)) {
        NGC_PUT(end, feed, kind, tool);
        return;
    }
    double n[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
    double ds[3], de[3];
    for (int a = 0; a < 3; ++a) {
        ds[a] = start[a] - centre[a];
        de[a] = end[a] - centre[a];
    }
    double hs = ngc_dot(ds, n), he = ngc_dot(de, n);
    for (int a = 0; a < 3; ++a) {
        ds[a] -= hs * n[a];
        de[a] -= he * n[a];
    }
    double rs = std::sqrt(ngc_dot(ds, ds)), re = std::sqrt(ngc_dot(de, de));
    if (rs < 1e-9 || re < 1e-9) {  // no circle to follow: go straight
        NGC_PUT(end, feed, kind, tool);
        return;
    }
    double e1[3] = {ds[0] / rs, ds[1] / rs, ds[2] / rs}, e2[3];
    ngc_cross(n, e1, e2);
    // End angle in (0, 2pi]: an end on the start is a full turn, also when rounding leaves it a
    // hair ahead of the start.
    double sweep = std::atan2(ngc_dot(de, e2), ngc_dot(de, e1));
    if (sweep <= 1e-9) sweep += 2.0 * NGC_PI;
    if (extra_turns > NGC_MAX_TURNS) extra_turns = NGC_MAX_TURNS;
    if (extra_turns > 0) sweep += 2.0 * NGC_PI * extra_turns;
    int chords = ngc_chords(sweep, rs > re ? rs : re);
    NGC_CHORDS_T run;
    run.feed = feed;
    run.kind = kind;
    run.tool = tool;
    // A flat circle (the usual arc) has the same radius and level at every chord: the sums
    // that depend on them alone are made once, to the same bits, since a zero step times t is
    // that zero again.
    const double dr = re - rs, dh = he - hs;
    if (dr == 0 && dh == 0) {
        const double r = rs + dr, h = hs + dh;
        const double level[3] = {centre[0] + h * n[0], centre[1] + h * n[1], centre[2] + h * n[2]};
        for (int i = 1; i < chords; ++i) {
            double phi = sweep * (static_cast<double>(i) / chords);
            double c = std::cos(phi) * r, sn = std::sin(phi) * r, p[3];
            for (int a = 0; a < 3; ++a) p[a] = level[a] + c * e1[a] + sn * e2[a];
            if (!ngc_chord(run, p)) return ngc_chords_flush(run);  // the block's frames ran out
        }
    } else {
        for (int i = 1; i < chords; ++i) {
            double t = static_cast<double>(i) / chords;
            double phi = sweep * t, r = rs + dr * t, h = hs + dh * t;
            double c = std::cos(phi) * r, sn = std::sin(phi) * r, p[3];
            for (int a = 0; a < 3; ++a) p[a] = centre[a] + h * n[a] + c * e1[a] + sn * e2[a];
            if (!ngc_chord(run, p)) return ngc_chords_flush(run);
        }
    }
    ngc_chord(run, end);  // exactly where the program said
    ngc_chords_flush(run);
}

namespace {

// ---------------------------------------------------------------- the block

bool ngc_g_word(const NGC_STATE &s, double v, NGC_BLOCK &b) {
    long code;
    if (v >= 0 && v < 1000 && v == static_cast<double>(static_cast<int>(v))) {
        code = static_cast<long>(v) * 10;  // a whole number, as most are: exactly what rounding gives
    } else {
        double tenths = v * 10.0;
        code = std::lround(tenths);
        if (std::fabs(tenths - code) > 1e-6 || code < 0 || code > 9999) return false;
    }
    const NGC_GCODE *g = ngc_gcode(static_cast<int>(code));
    if (!g) {
        ngc_unsupported(s, ngc_gname(static_cast<int>(code)));
        return true;
    }
    if (g->action == ACT_LATHE)
        ngc_warn(s, "LATHE", std::string(T866("Токарный цикл пропущен, это не фрезерная обработка: ")) + ngc_gname(g->code));
    else if (g->action != ACT_DO)
        ngc_unsupported(s, ngc_gname(g->code));
    b.g[g->group] = g->code;
    return true;
}

[[gnu::cold]] void ngc_unsupported_m(const NGC_STATE &s, long code) { ngc_unsupported(s, "M" + std::to_string(code)); }

void ngc_m_word(const NGC_STATE &s, double v, NGC_BLOCK &b) {
    long code = std::lround(v);
    switch (ngc_maction(static_cast<int>(code))) {
    case MA_END: b.m_end = true; break;
    case MA_CHANGE: b.m_change = true; break;
    case MA_SET_TOOL: b.m_set_tool = true; break;
    case MA_REPORT: ngc_unsupported_m(s, code); break;
    default: break;
    }
}

enum NGC_PARSED { NGC_PARSE_ERROR = -1, NGC_PARSE_BAD = 0, NGC_PARSE_OK = 1 };

// A word's value: a number, a parameter or an expression; NGC_PARSE_ERROR when it cannot be
// evaluated (NGC_EXPR_ERROR says why).
int ngc_word_value(std::string_view c, size_t &i, double &v) {
    int r = NGC_VALUE(c, i, v);
    if (r == NGC_VALUE_ERROR) return NGC_PARSE_ERROR;
    return r == NGC_VALUE_OK && std::fabs(v) <= NGC_NUMBER_MAX ? NGC_PARSE_OK : NGC_PARSE_BAD;
}

// A word's value at i begins as a plain number does (digits, a point, a sign before them).
bool ngc_plain_number_at(std::string_view c, size_t i) {
    if (i < c.size() && (c[i] == '-' || c[i] == '+')) ++i;
    return i < c.size() && ((c[i] >= '0' && c[i] <= '9') || c[i] == '.');
}

// A block number of at most nine digits, followed by a letter or the end, is passed over (its
// value goes nowhere); false, nothing passed, for any other, which is read as a value.
bool ngc_skip_line_number(std::string_view c, size_t &i) {
    size_t j = i;
    while (j < c.size() && j - i <= 9 && c[j] >= '0' && c[j] <= '9') ++j;
    if (j == i || j - i > 9 || (j < c.size() && !(c[j] >= 'A' && c[j] <= 'Z'))) return false;
    i = j;
    return true;
}

// Reads the words and parameter settings of a compacted block: NGC_PARSE_BAD when a word is
// malformed, NGC_PARSE_ERROR when a value cannot be evaluated (told).
int ngc_parse(const NGC_STATE &s, std::string_view c, NGC_BLOCK &b) {
    size_t i = 0;
    while (i < c.size()) {
        if (c[i] == '#') {
            if (NGC_SETTING(c, i) == NGC_VALUE_OK) continue;
            return NGC_PARSE_ERROR;
        }
        char letter = c[i++];
        double v;
        bool polar = letter == '@' || letter == '^';
        if (!polar && !(letter >= 'A' && letter <= 'Z' && letter != 'O')) return NGC_PARSE_BAD;
        if (letter == 'N' && ngc_skip_line_number(c, i)) continue;
        // most words are plain numbers: straight to the number reader, as NGC_VALUE would go
        int r = ngc_plain_number_at(c, i) ? (NGC_NUMBER(c, i, v) ? NGC_PARSE_OK : NGC_PARSE_BAD)
                                          : ngc_word_value(c, i, v);
        if (r != NGC_PARSE_OK) return r;
        if (polar) {  // polar radius and angle
            b.has_polar[letter == '^'] = true;
            b.polar[letter == '^'] = v;
            continue;
        }
        if (letter == 'G') {
            if (!ngc_g_word(s, v, b)) return NGC_PARSE_BAD;
        } else if (letter == 'M') {
            ngc_m_word(s, v, b);
        } else if (letter != 'N') {
            b.set(letter, v);
            if (letter <= 'C' || (letter >= 'U' && letter <= 'W'))
                ngc_warn(s, "AXES", T866("Оси A, B, C, U, V, W прочитаны, но не учтены: путь взят по X, Y, Z"));
            else if (letter == 'E')
                ngc_unsupported(s, std::string(T866("ось ")) + letter);
        }
    }
    return NGC_PARSE_OK;
}

// ---------------------------------------------------------------- positions

double ngc_offset(const NGC_STATE &s, int a) { return s.g5x[s.coord][a] + (s.g92_on ? s.g92[a] : 0.0); }

// X and Y of a move given by @ radius and ^ angle about the origin of the coordinate system;
// under G91 both add to the radius and angle of where the tool is. A word left out keeps
// the tool's own.
void ngc_polar_target(const NGC_STATE &s, const NGC_BLOCK &b, double t[3]) {
    if (b.on('X') || b.on('Y')) {
        ngc_warn(s, "POLAR", T866("Ошибка: X или Y вместе с @ ^"));
        return;
    }
    double x = s.pos[0] - ngc_offset(s, 0), y = s.pos[1] - ngc_offset(s, 1);
    double radius = std::hypot(x, y), angle = std::atan2(y, x) * 180 / NGC_PI;
    double r = b.polar[0] * s.scale, a = b.polar[1];
    if (b.has_polar[0]) radius = s.incremental ? radius + r : r;
    if (b.has_polar[1]) angle = s.incremental ? angle + a : a;
    t[0] = radius * std::cos(angle * NGC_PI / 180) + ngc_offset(s, 0);
    t[1] = radius * std::sin(angle * NGC_PI / 180) + ngc_offset(s, 1);
}

// The end of a move in machine mm; G53 takes the numbers as machine positions.
void ngc_target(NGC_STATE &s, const NGC_BLOCK &b, double t[3]) {
    bool machine = b.g[GR_MACHINE] == 530;
    s.z_absolute = b.on('Z') && (machine || !s.incremental);
    for (int a = 0; a < 3; ++a) {
        char letter = static_cast<char>('X' + a);
        if (!b.on(letter)) {
            t[a] = s.pos[a];
            continue;
        }
        double v = b.at(letter) * s.scale;
        t[a] = machine ? v - s.base[a] : s.incremental ? s.pos[a] + v : v + ngc_offset(s, a);
    }
    if (b.has_polar[0] || b.has_polar[1]) ngc_polar_target(s, b, t);
}

void ngc_set_tool(NGC_STATE &s, double number) {
    long t = std::lround(number);
    if (t == 0) return;  // an empty spindle: the frames keep the last cutter
    if (t < 1 || t > 40) {
        ngc_warn(s, "TOOL", T866("Номер инструмента вне 1..40"));
        return;
    }
    s.tool = static_cast<int>(t);
}

// ---------------------------------------------------------------- motions

// Around every move: a move that names its Z leaves the retract level; the frames of one
// that stays at it (or goes on from it by increments) are marked as the retract's.
int32_t ngc_move_begin(NGC_STATE &s) {
    if (s.at_retract && s.z_absolute) s.at_retract = false;
    ngc_marking = s.at_retract;
    return KDR_COUNT;
}

void ngc_move_end(NGC_STATE &s, int32_t before) {
    if (s.at_retract) NGC_RETRACT_MARK(before + 1, KDR_COUNT);
    ngc_marking = false;
}

void ngc_put(NGC_STATE &s, const double p[3], bool rapid) {
    int32_t before = ngc_move_begin(s);
    NGC_PUT(p, rapid ? NGC_RAPID_FEED : s.feed, rapid ? 0 : 1, s.tool);
    ngc_move_end(s, before);
    for (int a = 0; a < 3; ++a) s.pos[a] = p[a];
}

// G53 without the work offsets: the machine position is unknown, so the move is taken as a
// retract straight up from where the tool is, to a level NGC_RETRACT_RESOLVE fixes once the
// blank is known; its X and Y are not followed. Frames are written at a stand-in height: the
// highest reached so far, or the tool's own.
void ngc_retract(NGC_STATE &s, bool rapid, bool home = false) {
    if (home)
        ngc_warn(s, "G28", T866("G28/G30 без положения в машине (--var): взят отвод по Z над заготовкой, X и Y не учтены"));
    else
        ngc_warn(s, "G53", T866("G53 без смещений нуля (--var): взят отвод по Z над заготовкой, X и Y не учтены"));
    if (s.at_retract) return;  // already up there
    double stand_in = s.pos[2];
    NGC_RETRACT_HIGH(stand_in);
    NGC_RETRACT_BEGIN(stand_in);
    double p[3] = {s.pos[0], s.pos[1], stand_in};
    s.at_retract = true;
    s.z_absolute = false;
    ngc_put(s, p, rapid);
}

// G93: F is the inverse of the minutes a feed move takes, so its feed is its length times F.
void ngc_inverse_feed(NGC_STATE &s, double length) {
    if (s.feed_mode != 930) return;
    if (!s.f_given) ngc_warn(s, "G93", T866("G93 без F в кадре: взята прежняя F"));
    s.f_given = false;  // each move of G93 wants its own
    double f = s.f_word * length;
    s.feed = static_cast<float>(std::clamp(f, 1.0, 30000.0));
}

// Compensation works in the coordinates of the plane (first, second, normal): a point to them
// and back.
void ngc_to_plane(const NGC_STATE &s, const double p[3], double q[3]) {
    for (int k = 0; k < 3; ++k) q[k] = p[NGC_PLANE_AXES[s.plane][k]];
}

void ngc_from_plane(const NGC_STATE &s, const double q[3], double p[3]) {
    for (int k = 0; k < 3; ++k) p[NGC_PLANE_AXES[s.plane][k]] = q[k];
}

// Compensation gives out a move of the cutter's centre: its frames, from where the cutter is.
void ngc_comp_emit(const CCOMP_MOVE &m, const double start[3], void *ctx) {
    NGC_STATE &s = *static_cast<NGC_STATE *>(ctx);
    int32_t before = ngc_move_begin(s);
    float feed = m.rapid ? NGC_RAPID_FEED : m.feed;
    double st[3], en[3];
    ngc_from_plane(s, start, st);
    ngc_from_plane(s, m.end, en);
    if (m.arc) {
        double cq[3] = {m.centre[0], m.centre[1], start[2]}, aq[3] = {0, 0, m.cw ? -1.0 : 1.0}, centre[3], axis[3];
        ngc_from_plane(s, cq, centre);
        ngc_from_plane(s, aq, axis);
        NGC_ARC(st, en, centre, axis, 0, feed, m.cw ? 2 : 3, m.tool);
    } else {
        NGC_PUT(en, feed, m.rapid ? 0 : 1, m.tool);
    }
    ngc_move_end(s, before);
}

// A refusal of the compensation ends the reading there, as LinuxCNC stops the program.
void ngc_comp_fail(NGC_STATE &s) {
    ngc_warn(s, "CCOMP", s.cc.error + std::string(T866(": чтение остановлено")));
    s.done = true;
}

// A move under compensation (centre: an arc's, nullptr for a straight move) to en.
void ngc_comp_move(NGC_STATE &s, const double en[3], bool rapid, const double *centre, bool cw) {
    CCOMP_MOVE m;
    m.arc = centre != nullptr;
    m.cw = cw;
    m.rapid = rapid;
    ngc_to_plane(s, en, m.end);
    if (centre) {
        double cq[3];
        ngc_to_plane(s, centre, cq);
        m.centre[0] = cq[0];
        m.centre[1] = cq[1];
    }
    m.feed = s.feed;
    m.tool = s.tool;
    m.line = NGC_FLOW_LINE();
    double start[3];
    ngc_to_plane(s, s.pos, start);
    if (!CCOMP_ADD(s.cc, m, start)) return ngc_comp_fail(s);
    for (int a = 0; a < 3; ++a) s.pos[a] = en[a];
}

// Centre of an R-format arc in the plane (first, second): on the right of the
// chord for G2 with R > 0 and for G3 with R < 0; more than half a circle for R < 0.
bool ngc_r_centre(const NGC_STATE &s, const double st[3], const double en[3], bool cw, double radius,
                  const int ax[3], double c[3]) {
    double x0 = st[ax[0]], y0 = st[ax[1]], x1 = en[ax[0]], y1 = en[ax[1]];
    double r = std::fabs(radius);
    double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    double half = std::hypot(mx - x1, my - y1);
    if (half == 0 || r == 0) return false;
    double tol = s.scale > 1 ? 0.0005 * 25.4 : 0.005;
    if (half - r > tol) ngc_bad_arc(s);  // too short to reach: a half circle is the nearest
    if (half / r > 1 - 1e-12) half = r;
    double theta = std::atan2(y1 - y0, x1 - x0) + ((cw == (radius > 0)) ? -NGC_PI / 2 : NGC_PI / 2);
    double offset = r * std::cos(std::asin(half / r));
    c[ax[0]] = mx + offset * std::cos(theta);
    c[ax[1]] = my + offset * std::sin(theta);
    c[ax[2]] = st[ax[2]];
    return true;
}

// Centre from I J K: offsets from the start (G91.1) or positions (G90.1).
bool ngc_ijk_centre(const NGC_STATE &s, const NGC_BLOCK &b, const double st[3], const double en[3],
                    const int ax[3], double c[3]) {
    bool any = false;
    for (int k = 0; k < 2; ++k) {
        int a = ax[k];
        char letter = static_cast<char>('I' + a);
        double v = b.on(letter) ? b.at(letter) * s.scale : 0.0;
        any = any || b.on(letter);
        c[a] = s.arc_absolute && b.on(letter) ? v + ngc_offset(s, a) : st[a] + v;
    }
    c[ax[2]] = st[ax[2]];
    if (!any) return false;
    double rs = std::hypot(st[ax[0]] - c[ax[0]], st[ax[1]] - c[ax[1]]);
    double re = std::hypot(en[ax[0]] - c[ax[0]], en[ax[1]] - c[ax[1]]);
    if (rs < 1e-9) return false;
    double err = std::fabs(rs - re);
    if (err > 5.0 || (err > 0.05 && err > 0.001 * rs)) ngc_bad_arc(s);  // drawn as a spiral
    return true;
}

void ngc_arc_move(NGC_STATE &s, const NGC_BLOCK &b, const double en[3], bool cw) {
    const int *ax = NGC_PLANE_AXES[s.plane];
    double c[3];
    bool ok = b.on('R') ? ngc_r_centre(s, s.pos, en, cw, b.at('R') * s.scale, ax, c)
                        : ngc_ijk_centre(s, b, s.pos, en, ax, c);
    if (!ok) {  // no circle can be made of it: the move goes straight, told
        ngc_bad_arc(s);
        ngc_put(s, en, false);
        return;
    }
    if (CCOMP_ON(s.cc)) return ngc_comp_move(s, en, false, c, cw);
    double axis[3] = {0, 0, 0};
    axis[ax[2]] = cw ? -1.0 : 1.0;
    long turns = b.on('P') ? std::lround(b.at('P')) : 1;
    if (turns < 1) turns = 1;
    if (turns > NGC_MAX_TURNS) turns = NGC_MAX_TURNS;
    if (s.feed_mode == 930) {
        double a0 = std::atan2(s.pos[ax[1]] - c[ax[1]], s.pos[ax[0]] - c[ax[0]]);
        double a1 = std::atan2(en[ax[1]] - c[ax[1]], en[ax[0]] - c[ax[0]]);
        double sweep = cw ? a0 - a1 : a1 - a0;
        while (sweep <= 1e-12) sweep += 2 * NGC_PI;
        sweep += 2 * NGC_PI * static_cast<double>(turns - 1);
        double radius = std::hypot(s.pos[ax[0]] - c[ax[0]], s.pos[ax[1]] - c[ax[1]]);
        ngc_inverse_feed(s, std::hypot(radius * sweep, en[ax[2]] - s.pos[ax[2]]));
    }
    int32_t before = ngc_move_begin(s);
    NGC_ARC(s.pos, en, c, axis, static_cast<int>(turns - 1), s.feed, cw ? 2 : 3, s.tool);
    ngc_move_end(s, before);
    for (int a = 0; a < 3; ++a) s.pos[a] = en[a];
}

// Writes chord points of a plane curve (G5, G5.1, G5.2) as feed frames; Z goes evenly to z.
void ngc_chords(NGC_STATE &s, const std::vector<NGC_XY> &pts, double z) {
    double length = 0, x = s.pos[0], y = s.pos[1];
    for (const NGC_XY &p : pts) {
        length += std::hypot(p.x - x, p.y - y);
        x = p.x;
        y = p.y;
    }
    ngc_inverse_feed(s, std::hypot(length, z - s.pos[2]));
    double z0 = s.pos[2];
    for (size_t k = 0; k < pts.size() && !NGC_BLOCK_CUT(); ++k) {
        double p[3] = {pts[k].x, pts[k].y, z0 + (z - z0) * static_cast<double>(k + 1) / static_cast<double>(pts.size())};
        ngc_put(s, p, false);
    }
}

// G5 (cubic: I J from the start, P Q from the end; I J left out go on from the curve before)
// and G5.1 (quadratic: I J from the start), in the XY plane.
void ngc_spline(NGC_STATE &s, const NGC_BLOCK &b, const double t[3], int mode) {
    bool ij = b.on('I') || b.on('J');
    if (s.plane != 0 || (mode == 50 && (!(b.on('P') && b.on('Q')) || (!ij && !s.g5_prev))) || (mode == 51 && !ij)) {
        ngc_warn(s, "SPLINE", T866("Ошибка в сплайне G5: взят отрезок"));
        ngc_put(s, t, false);
        return;
    }
    NGC_XY p0{s.pos[0], s.pos[1]}, p3{t[0], t[1]};
    double i = ij ? b.at('I') * s.scale : -s.g5_pq[0], j = ij ? b.at('J') * s.scale : -s.g5_pq[1];
    std::vector<NGC_XY> pts;
    if (mode == 50) {
        s.g5_pq[0] = b.at('P') * s.scale;
        s.g5_pq[1] = b.at('Q') * s.scale;
        NGC_SPLINE_CUBIC(p0, {p0.x + i, p0.y + j}, {p3.x + s.g5_pq[0], p3.y + s.g5_pq[1]}, p3, NGC_TOLERANCE, pts);
    } else {
        NGC_SPLINE_QUAD(p0, {p0.x + i, p0.y + j}, p3, NGC_TOLERANCE, pts);
    }
    ngc_chords(s, pts, t[2]);
    s.g5_prev = mode == 50;
}

// G5.2 gathers control points (the tool's position first) with their weights P until G5.3.
void ngc_nurbs_point(NGC_STATE &s, const NGC_BLOCK &b) {
    if (!s.nurbs) {
        s.nurbs = true;
        s.nurbs_pts.assign(1, NGC_XY{s.pos[0], s.pos[1]});
        s.nurbs_w.assign(1, 1.0);
        s.nurbs_order = b.on('L') ? static_cast<int>(std::lround(b.at('L'))) : 3;
    }
    if (!(b.on('X') || b.on('Y'))) return;
    NGC_XY last = s.nurbs_pts.back();
    double v[2] = {last.x, last.y};
    for (int a = 0; a < 2; ++a) {
        char letter = static_cast<char>('X' + a);
        if (!b.on(letter)) continue;
        double w = b.at(letter) * s.scale;
        v[a] = s.incremental ? v[a] + w : w + ngc_offset(s, a);
    }
    if (s.nurbs_pts.size() < static_cast<size_t>(NGC_SPLINE_CHORDS_MAX)) {
        s.nurbs_pts.push_back({v[0], v[1]});
        s.nurbs_w.push_back(b.on('P') ? b.at('P') : 1.0);
    }
}

void ngc_nurbs_end(NGC_STATE &s) {
    if (!s.nurbs) return;
    s.nurbs = false;
    std::vector<NGC_XY> pts;
    NGC_SPLINE_NURBS(s.nurbs_pts, s.nurbs_w, s.nurbs_order, NGC_TOLERANCE, pts);
    if (s.nurbs_pts.size() > 1) ngc_chords(s, pts, s.pos[2]);
    s.nurbs_pts.clear();
    s.nurbs_w.clear();
}

void ngc_straight(NGC_STATE &s, const NGC_BLOCK &b, int mode) {
    double t[3];
    ngc_target(s, b, t);
    s.cyc_manual = false;
    if (mode != 50) s.g5_prev = false;
    if (mode == 20 || mode == 30) {
        ngc_arc_move(s, b, t, mode == 20);
    } else if (mode == 50 || mode == 51) {
        ngc_spline(s, b, t, mode);
    } else {
        if (mode != 0 && s.feed_mode == 930)  // the length only where the feed needs it
            ngc_inverse_feed(s, std::sqrt((t[0] - s.pos[0]) * (t[0] - s.pos[0]) + (t[1] - s.pos[1]) * (t[1] - s.pos[1]) +
                                          (t[2] - s.pos[2]) * (t[2] - s.pos[2])));
        if (CCOMP_ON(s.cc)) ngc_comp_move(s, t, mode == 0, nullptr, false);
        else ngc_put(s, t, mode == 0);
    }
}

// A canned cycle works in program units and coordinates of its plane: aa, bb
// place the hole, cc runs along the drill.
struct NGC_HOLE {
    NGC_STATE *s;
    const int *ax;
    double aa, bb;

    void go(double cc, bool rapid) const { go_at(0, 0, cc, rapid); }
    void go_at(double da, double db, double cc, bool rapid) const {
        double p[3], q[3] = {aa + da, bb + db, cc};
        for (int k = 0; k < 3; ++k) p[ax[k]] = q[k] * s->scale + ngc_offset(*s, ax[k]);
        s->z_absolute = std::fabs(p[2] - s->pos[2]) > 1e-9;
        ngc_put(*s, p, rapid);
    }
};

bool ngc_hole_go(void *ctx, double a, double b, double c, bool rapid) {
    static_cast<const NGC_HOLE *>(ctx)->go_at(a, b, c, rapid);
    return !NGC_BLOCK_CUT();
}

bool ngc_cycle_words(NGC_STATE &s, const NGC_BLOCK &b, int code, char depth_letter, double &r, double &z,
                     double &q) {
    bool same = s.have_cycle;
    if (!b.on('R') && !same) return false;
    if (!b.on(depth_letter) && !same) return false;
    r = b.on('R') ? b.at('R') : s.cyc_r;
    z = b.on(depth_letter) ? b.at(depth_letter) : s.cyc_z;
    q = b.on('Q') ? std::fabs(b.at('Q')) : s.cyc_q;
    if ((code == 730 || code == 830) && !(q > 0)) return false;
    s.cyc_r = r;
    s.cyc_z = z;
    s.cyc_q = q;
    s.have_cycle = true;
    return true;
}

// G87's side offset (the centre words of the plane) and back-bore level (that of the drill
// axis), as the depth is: under G91 the level counts from the R plane.
void ngc_back_words(NGC_STATE &s, const NGC_BLOCK &b, const int ax[3], double r, NGC_HOLE_T &t) {
    for (int k = 0; k < 3; ++k) {
        char letter = static_cast<char>('I' + ax[k]);
        double v = b.on(letter) ? b.at(letter) : s.cyc_back[k];
        s.cyc_back[k] = v;
        t.back[k] = v;
    }
    if (s.incremental) t.back[2] += r;
}

void ngc_cycle(NGC_STATE &s, const NGC_BLOCK &b) {
    const int *ax = NGC_PLANE_AXES[s.plane];
    char la = static_cast<char>('X' + ax[0]), lb = static_cast<char>('X' + ax[1]);
    char lc = static_cast<char>('X' + ax[2]);
    double r_word, z_word, q;
    if (!s.have_cycle) s.cyc_start = (s.pos[ax[2]] - ngc_offset(s, ax[2])) / s.scale;
    if (!ngc_cycle_words(s, b, s.cycle, lc, r_word, z_word, q)) {
        ngc_warn(s, "CYCLE", T866("Ошибка в цикле сверления"));
        return;
    }
    if (NGC_HOLE_MANUAL(s.cycle))
        ngc_warn(s, "G88", T866("G88: останов в отверстии, отвод вручную не показан"));
    double cur[3];
    for (int k = 0; k < 3; ++k) cur[k] = (s.pos[ax[k]] - ngc_offset(s, ax[k])) / s.scale;
    double old_cc = cur[2], r, bottom, da = 0, db = 0;
    NGC_HOLE h{&s, ax, cur[0], cur[1]};
    bool polar = (b.has_polar[0] || b.has_polar[1]) && s.plane == 0;
    if (s.incremental) {
        da = b.on(la) ? b.at(la) : 0;
        db = b.on(lb) ? b.at(lb) : 0;
        r = r_word + s.cyc_start;
        bottom = r + z_word;
    } else {
        if (b.on(la)) h.aa = b.at(la);
        if (b.on(lb)) h.bb = b.at(lb);
        r = r_word;
        bottom = z_word;
    }
    if (r < bottom) {
        ngc_warn(s, "CYCLE", T866("Ошибка в цикле сверления"));
        return;
    }
    NGC_HOLE_T hole{s.cycle, r, 0, bottom, q, NGC_CYCLE_DELTA / s.scale, {0, 0, 0}};
    if (s.cycle == 870) ngc_back_words(s, b, ax, r, hole);
    bool manual = s.cyc_manual;  // the operator has taken the tool out of the last G88 hole
    s.cyc_manual = false;
    hole.clear = s.retract_r ? r : std::max(s.cyc_start, r);  // G98: the level the series began at
    if (manual) {
        old_cc = hole.clear;
    } else if (old_cc < r) {  // below the R plane: straight up to it first
        NGC_HOLE up{&s, ax, cur[0], cur[1]};
        up.go(r, true);
        old_cc = r;
    }
    long repeats = b.on('L') ? std::lround(b.at('L')) : 1;
    if (repeats > NGC_MAX_REPEATS) repeats = NGC_MAX_REPEATS;
    for (long k = 0; k < repeats && !NGC_BLOCK_CUT(); ++k) {
        if (polar) {  // each repeat goes on from the hole before (G91)
            double t[3];
            ngc_polar_target(s, b, t);
            h.aa = (t[0] - ngc_offset(s, 0)) / s.scale;
            h.bb = (t[1] - ngc_offset(s, 1)) / s.scale;
        } else {
            h.aa += da;
            h.bb += db;
        }
        h.go(old_cc, true);
        if (old_cc != r) h.go(r, true);
        NGC_HOLE_RUN(hole, ngc_hole_go, &h);
        old_cc = hole.clear;
        s.cyc_manual = NGC_HOLE_MANUAL(s.cycle);
    }
}

// ---------------------------------------------------------------- executing a block

void ngc_tool_words(NGC_STATE &s, const NGC_BLOCK &b) {
    if (b.on('T')) {
        s.tool_next = static_cast<int>(std::lround(b.at('T')));
        TOOLTAB_OFFER(s.tool_next, NGC_FLOW_FILE(), NGC_FLOW_LINE());
        if (!s.m6_seen && !b.m_change) ngc_set_tool(s, b.at('T'));
    }
    if (b.m_change) {
        s.m6_seen = true;
        ngc_set_tool(s, s.tool_next);
        // LinuxCNC takes the position from the machine after a tool change: a cutter still at
        // the offset point of a compensation turned off goes on from there
        if (s.off_unmoved && std::equal(s.pos, s.pos + 3, s.off_prog)) {
            for (int k = 0; k < 2; ++k) s.pos[NGC_PLANE_AXES[s.plane][k]] = s.off_cut[NGC_PLANE_AXES[s.plane][k]];
        }
        s.off_unmoved = false;
    }
    if (b.m_set_tool && b.on('Q')) ngc_set_tool(s, b.at('Q'));
}

void ngc_modes(NGC_STATE &s, const NGC_BLOCK &b) {
    if (b.g[GR_PLANE] >= 170 && b.g[GR_PLANE] % 10 == 0) s.plane = (b.g[GR_PLANE] - 170) / 10;
    if (b.g[GR_COORD] != NGC_NONE) s.coord = b.g[GR_COORD] <= 590 ? (b.g[GR_COORD] - 540) / 10 : b.g[GR_COORD] - 585;
    if (b.g[GR_DIST] != NGC_NONE) s.incremental = b.g[GR_DIST] == 910;
    if (b.g[GR_ARCDIST] != NGC_NONE) s.arc_absolute = b.g[GR_ARCDIST] == 901;
    if (b.g[GR_RETRACT] != NGC_NONE) s.retract_r = b.g[GR_RETRACT] == 990;
}

// G10 L2 / L20: a work offset given as plain numbers (L20: so that here reads them).
void ngc_g10(NGC_STATE &s, const NGC_BLOCK &b) {
    long l = b.on('L') ? std::lround(b.at('L')) : 0;
    if (l != 2 && l != 20) return;  // tool table entries do not move the path
    long p = b.on('P') ? std::lround(b.at('P')) : 0;
    if (p < 0 || p > 9) {
        ngc_bad_block(s);
        return;
    }
    int n = p == 0 ? s.coord : static_cast<int>(p - 1);
    for (int a = 0; a < 3; ++a) {
        char letter = static_cast<char>('X' + a);
        if (!b.on(letter)) continue;
        double v = b.at(letter) * s.scale;
        s.g5x[n][a] = l == 2 ? v - s.base[a] : s.pos[a] - (s.g92_on ? s.g92[a] : 0.0) - v;
    }
    if (b.on('R') && b.at('R') != 0) ngc_unsupported(s, "G10 R");
}

void ngc_g92(NGC_STATE &s, const NGC_BLOCK &b, int code) {
    if (code == 921) {
        for (double &o : s.g92) o = 0;
        s.g92_on = false;
    } else if (code == 922 || code == 923) {
        s.g92_on = code == 923;
    } else {
        for (int a = 0; a < 3; ++a) {
            char letter = static_cast<char>('X' + a);
            if (b.on(letter)) s.g92[a] = s.pos[a] - s.g5x[s.coord][a] - b.at(letter) * s.scale;
            else if (!s.g92_on) s.g92[a] = 0;
        }
        s.g92_on = true;
    }
}

// Group 0; true when it took the block's axis words.
bool ngc_nonmodal(NGC_STATE &s, const NGC_BLOCK &b) {
    int code = b.g[GR_NONMODAL];
    if (code == 100) {
        ngc_g10(s, b);
        return true;
    }
    if (code >= 920 && code <= 923) {
        ngc_g92(s, b, code);
        return true;
    }
    if (code == 280 || code == 300) {  // through the intermediate point, home
        bool any = b.on('X') || b.on('Y') || b.on('Z');
        double t[3];
        ngc_target(s, b, t);
        if (any) ngc_put(s, t, true);
        int h = code == 300;
        if (!s.home_known[h]) {  // the machine's origin, unknown without the parameter file
            if (!any || b.on('X') || b.on('Y') || b.on('Z')) ngc_retract(s, true, true);
            return true;
        }
        for (int a = 0; a < 3; ++a)  // the axes named go home; all of them when none is
            if (!any || b.on(static_cast<char>('X' + a))) t[a] = s.home[h][a];
        s.z_absolute = !any || b.on('Z');
        ngc_put(s, t, true);
        return true;
    }
    if (code == 281 || code == 301) {  // the tool's position becomes the home
        int h = code == 301;
        for (int a = 0; a < 3; ++a) s.home[h][a] = s.pos[a];
        s.home_known[h] = !s.at_retract;
        return true;
    }
    return false;
}

// An arc block with a centre word of its plane but no axis word is a whole circle from
// where the tool is (G2 J-1.1), in the modal arc mode too.
bool ngc_full_circle(const NGC_STATE &s, const NGC_BLOCK &b) {
    if (s.cycle || (s.motion != 20 && s.motion != 30)) return false;
    const int *ax = NGC_PLANE_AXES[s.plane];
    return b.on(static_cast<char>('I' + ax[0])) || b.on(static_cast<char>('I' + ax[1]));
}

void ngc_motion(NGC_STATE &s, const NGC_BLOCK &b, bool axes_taken) {
    int code = b.g[GR_MOTION];
    if (code != NGC_NONE && code != 520 && s.nurbs) ngc_nurbs_end(s);
    if (code == 800) {
        s.cycle = 0;
    } else if (code != NGC_NONE && ngc_is_cycle(code)) {
        if (s.cycle != code) s.have_cycle = false;  // a new series wants its R and depth again
        s.cycle = code;
    } else if (code != NGC_NONE) {
        s.motion = code;
        s.cycle = 0;
        s.have_cycle = false;
        if (code == 53) ngc_nurbs_end(s);
    }
    const NGC_GCODE *modal = ngc_gcode(s.motion);
    if (axes_taken || (modal && modal->action == ACT_LATHE && !s.cycle) || s.motion == 53) return;
    if (s.motion == 520 && !s.cycle) return ngc_nurbs_point(s, b);
    if (!(b.on('X') || b.on('Y') || b.on('Z') || b.has_polar[0] || b.has_polar[1]) && !ngc_full_circle(s, b)) return;
    if (s.motion >= 382 && s.motion <= 385 && !s.cycle)
        ngc_warn(s, "G38", T866("Зондирование G38 взято как подача до цели"));
    if (b.g[GR_MACHINE] == 530 && !NGC_VARS.known)
        ngc_retract(s, s.cycle || s.motion == 0);
    else if (s.cycle && b.g[GR_MACHINE] != 530)
        ngc_cycle(s, b);
    else
        ngc_straight(s, b, s.cycle ? 0 : s.motion);
}

// G95: F is per revolution of the spindle, which S turns a given number of times a minute.
void ngc_per_rev_feed(NGC_STATE &s) {
    if (!s.f_given) return;
    if (s.spindle > 0)
        s.feed = static_cast<float>(std::clamp(s.f_word * s.scale * s.spindle, 1.0, 30000.0));
    else
        ngc_warn(s, "G95", T866("G95 без оборотов S: подача F не пересчитана в мм/мин"));
}

// ---------------------------------------------------------------- compensation and tool length

// Diameter of tool n for compensation: the tool table's, else the cutter table's; 0 when neither.
double ngc_tool_diameter(int n) {
    if (const TOOLTAB_REC *r = TOOLTAB_FIND(n); r && r->has_d) return r->d;
    return FREZA_IN_TABLE(n) ? FREZA_TAB.cutter[n].D : 0.0;
}

// What LinuxCNC refuses while compensation is on; false (the reading stopped) for such a block.
bool ngc_comp_allows(NGC_STATE &s, const NGC_BLOCK &b) {
    if (!CCOMP_ON(s.cc) || b.g[GR_COMP] == 400) return true;
    int motion = b.g[GR_MOTION], nonmodal = b.g[GR_NONMODAL];
    std::string_view what;
    if (b.m_change) what = T866("смена инструмента");
    else if (motion != NGC_NONE && ngc_is_cycle(motion)) what = T866("циклы сверления");
    else if (nonmodal == 280 || nonmodal == 300) what = "G28, G30";
    else if (b.g[GR_MACHINE] == 530) what = "G53";
    else if (b.g[GR_LENGTH] != NGC_NONE) what = "G43, G49";
    else if (b.g[GR_PLANE] != NGC_NONE && b.g[GR_PLANE] != 170 + 10 * s.plane) what = T866("смена плоскости");
    if (what.empty()) return true;
    s.cc.error = std::string(T866("При коррекции на радиус нельзя: ")) + std::string(what);
    ngc_comp_fail(s);
    return false;
}

// G40, G41, G42 (D: a tool whose diameter is taken), G41.1, G42.1 (D: the diameter).
void ngc_comp_modes(NGC_STATE &s, const NGC_BLOCK &b) {
    int code = b.g[GR_COMP];
    if (code == NGC_NONE) return;
    if (code == 400) {
        if (!CCOMP_SET(s.cc, CCOMP_OFF, 0, s.cc.pos)) return ngc_comp_fail(s);
        // the next move leaves from the offset point for the programmed one, unless a tool
        // change comes first (see ngc_tool_words)
        ngc_from_plane(s, s.cc.pos, s.off_cut);
        std::copy(s.pos, s.pos + 3, s.off_prog);
        s.off_unmoved = true;
        return;
    }
    double d = 0;
    if (code == 411 || code == 421) {
        d = b.on('D') ? std::fabs(b.at('D')) * s.scale : 0.0;
    } else {
        long n = b.on('D') ? std::lround(b.at('D')) : s.tool;
        d = n >= 0 && n <= 99999 ? ngc_tool_diameter(static_cast<int>(n)) : 0.0;
    }
    if (!(d > 0)) ngc_warn(s, "CCOMPD", T866("Коррекция на радиус: диаметр фрезы не известен, путь не смещен"));
    int side = code / 10 == 41 ? CCOMP_LEFT : CCOMP_RIGHT;
    double here[3];
    s.off_unmoved = false;
    ngc_to_plane(s, s.pos, here);
    // The entry is aimed from the programmed position, as LinuxCNC aims it, even where the
    // cutter still stands at the end of an earlier compensated move.
    if (!CCOMP_SET(s.cc, side, d > 0 ? d / 2 : 0.0, here)) ngc_comp_fail(s);
}

// G43 (H: the tool whose length the table gives; none: the tool in the spindle), G43.1 Z (the
// length), G49: the controlled point moves by the length, so the tip, where the frames are, is
// now that much lower in the program's coordinates until a move names its Z, as in LinuxCNC.
void ngc_length(NGC_STATE &s, const NGC_BLOCK &b) {
    int code = b.g[GR_LENGTH];
    double tlo = s.tlo;
    if (code == 430) {
        long n = b.on('H') ? std::lround(b.at('H')) : s.tool;
        const TOOLTAB_REC *r = n >= 0 && n <= 99999 ? TOOLTAB_FIND(static_cast<int>(n)) : nullptr;
        if (TOOLTAB.known && n != 0 && !(r && r->has_z)) ngc_warn(s, "TLO", T866("G43: длины инструмента нет в таблице инструментов, взята 0"));
        tlo = r && r->has_z ? r->z : 0.0;
    } else if (code == 431) {
        tlo = b.on('Z') ? b.at('Z') * s.scale : 0.0;
    } else if (code == 490) {
        tlo = 0;
    }
    s.pos[2] -= tlo - s.tlo;
    s.tlo = tlo;
}

// Executes the block in the order of the standard: feed, tool, modes, compensation, tool
// length, offsets, then motion, then the program end.
void ngc_execute(NGC_STATE &s, const NGC_BLOCK &b) {
    if (!ngc_comp_allows(s, b)) return;
    if (b.g[GR_FEEDMODE] != NGC_NONE && b.g[GR_FEEDMODE] != s.feed_mode) {
        s.feed_mode = b.g[GR_FEEDMODE];
        s.f_given = false;
    }
    if (b.g[GR_UNITS] != NGC_NONE) s.scale = b.g[GR_UNITS] == 200 ? 25.4 : 1.0;  // before F: G20 F10 is in/min
    if (b.on('S')) s.spindle = std::fabs(b.at('S'));
    if (b.on('F')) {
        s.f_word = b.at('F');
        s.f_given = true;
        if (s.feed_mode == 940) s.feed = static_cast<float>(b.at('F') * s.scale);
    }
    if (s.feed_mode == 950) ngc_per_rev_feed(s);
    ngc_tool_words(s, b);
    ngc_modes(s, b);
    ngc_comp_modes(s, b);
    ngc_length(s, b);
    if (s.done) return;
    bool axes_taken = ngc_nonmodal(s, b) || b.g[GR_LENGTH] == 431;  // G43.1 Z is the offset
    ngc_motion(s, b, axes_taken);
    if (b.m_end) s.done = true;
}

// ---------------------------------------------------------------- lines

NGC_STATE *ngc_cur = nullptr;  // the state of the load running, for the hooks below

// One line of words: parsed whole, then its parameter settings made, then run. A line whose
// values cannot be evaluated is left out, told with the reason, as any unreadable line.
bool ngc_run_line(std::string_view c) {
    NGC_STATE &s = *ngc_cur;
    if (NGC_VARS.rotated) ngc_unsupported(s, T866("поворот систем координат (--var)"));
    NGC_BLOCK b;
    int parsed = ngc_parse(s, c, b);
    if (parsed != NGC_PARSE_OK) {
        NGC_PAR_DROP();
        if (parsed == NGC_PARSE_ERROR) RD_BAD_LINE(NGC_FLOW_FILE(), NGC_FLOW_LINE(), NGC_EXPR_ERROR);
        else ngc_bad_block(s);
        return true;
    }
    if (!NGC_PAR_COMMIT()) {
        RD_BAD_LINE(NGC_FLOW_FILE(), NGC_FLOW_LINE(), NGC_EXPR_ERROR);
        return true;
    }
    NGC_BLOCK_START();
    ngc_execute(s, b);
    if (NGC_LOAD_TOLD_AT(NGC_FLOW_FILE(), NGC_FLOW_LINE())) {
        s.done = true;
    } else if (NGC_BLOCK_CUT()) {
        ngc_warn(s, "FRAMES", T866("Слишком много точек в кадре: кадр укорочен"));
    }
    return !s.done;
}

// The work offsets of a parameter file: the frames are measured from the system in force at
// the start, so a program that stays in it reads as without the file, and G53 moves land
// where the machine puts them.
void ngc_machine(NGC_STATE &s) {
    const NGC_VARS_T &v = NGC_VARS;
    if (!v.known) return;
    s.coord = v.coord;
    s.g92_on = v.g92_on;
    for (int a = 0; a < 3; ++a) {
        s.g92[a] = v.g92[a];
        s.base[a] = v.g5x[v.coord][a] + (v.g92_on ? v.g92[a] : 0.0);
    }
    for (int k = 0; k < 9; ++k)
        for (int a = 0; a < 3; ++a) s.g5x[k][a] = v.g5x[k][a] - s.base[a];
    for (int h = 0; h < 2; ++h) {
        for (int a = 0; a < 3; ++a) s.home[h][a] = v.home[h][a] - s.base[a];
        s.home_known[h] = true;
    }
}


// ---------------------------------------------------------------- parameters the state keeps

// #5161 .. #5428 as LinuxCNC keeps them: G28 and G30 homes, the G92 offset and its switch, the
// G54 .. G59.3 offsets (these in the machine's millimetres), the coordinate system in force, the
// tool, and the position in the system in force (in program units).
bool ngc_live(int n, double &v) {
    if (!ngc_cur) return false;  // no load running
    const NGC_STATE &s = *ngc_cur;
    int a = (n - 1) % 20;  // axis within a block of 20 (X Y Z of the offsets)
    if ((n >= 5161 && n <= 5163) || (n >= 5181 && n <= 5183)) {
        int h = n >= 5181, ax = n - (h ? 5181 : 5161);
        v = s.home[h][ax] + s.base[ax];
    } else if (n == 5210) {
        v = s.g92_on ? 1.0 : 0.0;
    } else if (n >= 5211 && n <= 5213) {
        v = s.g92[n - 5211];
    } else if (n == 5220) {
        v = s.coord + 1;
    } else if (n >= 5221 && n <= 5390 && a < 3) {
        v = s.g5x[(n - 5221) / 20][a] + s.base[a];
    } else if (n == 5400) {
        v = s.tool;
    } else if (n >= 5420 && n <= 5422) {
        v = (s.pos[n - 5420] - ngc_offset(s, n - 5420)) / s.scale;
    } else {
        return false;
    }
    return true;
}

// Settings of the homes and offsets move them; the others stay plain parameters.
bool ngc_live_set(int n, double v) {
    if (!ngc_cur) return false;  // no load running
    NGC_STATE &s = *ngc_cur;
    int a = (n - 1) % 20;
    if ((n >= 5161 && n <= 5163) || (n >= 5181 && n <= 5183)) {
        int h = n >= 5181, ax = n - (h ? 5181 : 5161);
        s.home[h][ax] = v - s.base[ax];
        s.home_known[h] = true;
    } else if (n == 5210) {
        s.g92_on = v != 0;
    } else if (n >= 5211 && n <= 5213) {
        s.g92[n - 5211] = v;
    } else if (n >= 5221 && n <= 5390 && a < 3) {
        s.g5x[(n - 5221) / 20][a] = v - s.base[a];
    } else {
        return false;
    }
    return true;
}

double ngc_axis(const NGC_STATE &s, int a) { return (s.pos[a] - ngc_offset(s, a)) / s.scale; }

int ngc_coord_code(int coord) { return coord < 6 ? 540 + 10 * coord : 590 + coord - 5; }

struct NGC_NAMED_LIVE_T {
    std::string_view name;
    double (*get)(const NGC_STATE &s);
};

// LinuxCNC's read-only named parameters; those of machine parts no program path depends on
// (spindle, coolant, overrides) read as a machine at rest.
const NGC_NAMED_LIVE_T NGC_NAMED[] = {
    {"_X", [](const NGC_STATE &s) { return ngc_axis(s, 0); }},
    {"_Y", [](const NGC_STATE &s) { return ngc_axis(s, 1); }},
    {"_Z", [](const NGC_STATE &s) { return ngc_axis(s, 2); }},
    {"_A", [](const NGC_STATE &) { return 0.0; }},  // rotary and extra axes are not followed
    {"_B", [](const NGC_STATE &) { return 0.0; }},
    {"_C", [](const NGC_STATE &) { return 0.0; }},
    {"_U", [](const NGC_STATE &) { return 0.0; }},
    {"_V", [](const NGC_STATE &) { return 0.0; }},
    {"_W", [](const NGC_STATE &) { return 0.0; }},
    {"_ABS_X", [](const NGC_STATE &s) { return s.pos[0] + s.base[0]; }},  // machine mm
    {"_ABS_Y", [](const NGC_STATE &s) { return s.pos[1] + s.base[1]; }},
    {"_ABS_Z", [](const NGC_STATE &s) { return s.pos[2] + s.base[2]; }},
    {"_FEED", [](const NGC_STATE &s) { return s.f_word; }},
    {"_METRIC", [](const NGC_STATE &s) { return s.scale == 1.0 ? 1.0 : 0.0; }},
    {"_IMPERIAL", [](const NGC_STATE &s) { return s.scale == 1.0 ? 0.0 : 1.0; }},
    {"_ABSOLUTE", [](const NGC_STATE &s) { return s.incremental ? 0.0 : 1.0; }},
    {"_INCREMENTAL", [](const NGC_STATE &s) { return s.incremental ? 1.0 : 0.0; }},
    {"_MOTION_MODE", [](const NGC_STATE &s) { return static_cast<double>(s.cycle ? s.cycle : s.motion); }},
    {"_PLANE", [](const NGC_STATE &s) { return 170.0 + 10.0 * s.plane; }},
    {"_COORD_SYSTEM", [](const NGC_STATE &s) { return static_cast<double>(ngc_coord_code(s.coord)); }},
    {"_CURRENT_TOOL", [](const NGC_STATE &s) { return static_cast<double>(s.tool); }},
    {"_CURRENT_POCKET", [](const NGC_STATE &s) { return static_cast<double>(s.tool); }},
    {"_SELECTED_TOOL", [](const NGC_STATE &s) { return static_cast<double>(s.tool_next); }},
    {"_SELECTED_POCKET", [](const NGC_STATE &s) { return static_cast<double>(s.tool_next); }},
    {"_RETRACT_R_PLANE", [](const NGC_STATE &s) { return s.retract_r ? 1.0 : 0.0; }},
    {"_RETRACT_OLD_Z", [](const NGC_STATE &s) { return s.retract_r ? 0.0 : 1.0; }},
    {"_IJK_ABSOLUTE_MODE", [](const NGC_STATE &s) { return s.arc_absolute ? 1.0 : 0.0; }},
    {"_UNITS_PER_MINUTE", [](const NGC_STATE &s) { return s.feed_mode == 940 ? 1.0 : 0.0; }},
    {"_LINE", [](const NGC_STATE &) { return static_cast<double>(NGC_FLOW_LINE()); }},
    {"_CALL_LEVEL", [](const NGC_STATE &) { return static_cast<double>(NGC_FLOW_DEPTH()); }},
    {"_CCOMP", [](const NGC_STATE &) { return 400.0; }},
    {"_TOOL_OFFSET", [](const NGC_STATE &) { return 0.0; }},
    {"_INVERSE_TIME", [](const NGC_STATE &s) { return s.feed_mode == 930 ? 1.0 : 0.0; }},
    {"_UNITS_PER_REV", [](const NGC_STATE &s) { return s.feed_mode == 950 ? 1.0 : 0.0; }},
    {"_SPINDLE_RPM_MODE", [](const NGC_STATE &) { return 1.0; }},
    {"_SPINDLE_CSS_MODE", [](const NGC_STATE &) { return 0.0; }},
    {"_LATHE_DIAMETER_MODE", [](const NGC_STATE &) { return 0.0; }},
    {"_LATHE_RADIUS_MODE", [](const NGC_STATE &) { return 1.0; }},
    {"_SPINDLE_ON", [](const NGC_STATE &) { return 0.0; }},
    {"_SPINDLE_CW", [](const NGC_STATE &) { return 0.0; }},
    {"_RPM", [](const NGC_STATE &) { return 0.0; }},
    {"_MIST", [](const NGC_STATE &) { return 0.0; }},
    {"_FLOOD", [](const NGC_STATE &) { return 0.0; }},
    {"_SPEED_OVERRIDE", [](const NGC_STATE &) { return 1.0; }},
    {"_FEED_OVERRIDE", [](const NGC_STATE &) { return 1.0; }},
    {"_ADAPTIVE_FEED", [](const NGC_STATE &) { return 0.0; }},
    {"_FEED_HOLD", [](const NGC_STATE &) { return 0.0; }},
    {"_TASK", [](const NGC_STATE &) { return 0.0; }},
    {"_REMAP_LEVEL", [](const NGC_STATE &) { return 0.0; }},
    {"_VMAJOR", [](const NGC_STATE &) { return 2.0; }},
    {"_VMINOR", [](const NGC_STATE &) { return 9.0; }},
};

bool ngc_named_live(std::string_view name, double &v) {
    if (!ngc_cur) return false;
    for (const NGC_NAMED_LIVE_T &p : NGC_NAMED) {
        if (name != p.name) continue;
        v = p.get(*ngc_cur);
        return true;
    }
    return false;
}

void ngc_params_plug() {
    NGC_PAR_LIVE = ngc_live;
    NGC_PAR_LIVE_SET = ngc_live_set;
    NGC_PAR_NAMED_LIVE = ngc_named_live;
}

}  // namespace

void WWODNGC(TXT_FILE &f) {
    NGC_STATE s;
    s.file = &f;
    ngc_machine(s);
    int tool;
    float pos[3];
    if (KDR_LAST(pos, tool)) {  // a continuation file goes on from where the last one ended
        for (int i = 0; i < 3; ++i) s.pos[i] = pos[i];
        if (tool >= 1 && tool <= 40) s.tool = s.tool_next = tool;
        s.at_retract = NGC_RETRACT_AT(KDR_COUNT);  // up where the last file's G53 left it
    }
    CCOMP_START(s.cc, s.pos, ngc_comp_emit, &s);
    NGC_LOAD_START();
    NGC_STATE *outer = ngc_cur;
    ngc_cur = &s;
    if (KDR_COUNT == 0) NGC_PARAMS_RESET();  // a continuation file keeps the parameters
    ngc_params_plug();
    NGC_FLOW_NOTE = TOOL_NOTE_LINE;  // tool comments, from the program's own lines
    NGC_FLOW_RUN(f, ngc_run_line);
    ngc_nurbs_end(s);  // a NURBS left open at the end is drawn as far as it was given
    if (!CCOMP_FLUSH(s.cc)) ngc_comp_fail(s);  // the last move under compensation ends at its offset end
    ngc_cur = outer;
}
