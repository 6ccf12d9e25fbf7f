// APT CL source reader (.CLS, .NCL, .CLT) as CAM systems write it.
//
// Sections: statement table; reading a statement ("$" continuation, "$$"
// comments, tokens); cutters; motions (GOTO, CIRCLE arcs, CYCLE holes); the
// statement handlers; the reading loop.
#include "formats/cls.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ngc.h"
#include "formats/rdwarn.h"
#include "formats/tooltab.h"
#include "toolpath/ccomp.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numread.h"

namespace {

const float CLS_RAPID_FEED = 1000.0f;  // every rapid frame carries it, as in the other readers
const double CLS_PECK_DELTA = 0.254;   // mm a peck re-enters short of the last depth
const int CLS_MAX_PECKS = 1000;
const double CLS_MAX_NUMBER = 1e9;  // beyond any machine; keeps later sums finite
const int CLS_TOOLS = 40;

// ---------------------------------------------------------------- statements

enum CLS_OP {
    OP_GOTO, OP_FROM, OP_RAPID, OP_FEDRAT, OP_UNITS, OP_LOADTL, OP_CUTTER, OP_CIRCLE, OP_CYCLE,
    OP_CSYS, OP_CUTCOM, OP_END,
    OP_IGNORE,  // no bearing on the path
    OP_REPORT,  // changes the path in a way this reader cannot follow
};

struct CLS_WORD {
    std::string_view name;  // with its length, so that a lookup compares no more than it must
    uint8_t op;
};

const CLS_WORD CLS_WORDS[] = {
    {"GOTO", OP_GOTO},       {"FROM", OP_FROM},          {"RAPID", OP_RAPID},       {"FEDRAT", OP_FEDRAT},
    {"UNITS", OP_UNITS},     {"UNIT", OP_UNITS},         {"LOADTL", OP_LOADTL},     {"LOAD", OP_LOADTL},
    {"TOOLNO", OP_LOADTL},   {"CUTTER", OP_CUTTER},      {"CIRCLE", OP_CIRCLE},     {"CYCLE", OP_CYCLE},
    {"END", OP_END},         {"FINI", OP_END},
    {"INSERT", OP_IGNORE},   {"PPRINT", OP_IGNORE},      {"PARTNO", OP_IGNORE},     {"MACHIN", OP_IGNORE},
    {"SPINDL", OP_IGNORE},   {"COOLNT", OP_IGNORE},      {"TLAXIS", OP_IGNORE},     {"SELECT", OP_IGNORE},
    {"SELCTL", OP_IGNORE},   {"CSYS", OP_CSYS},          {"TRNTYP", OP_IGNORE},     {"MOVE_ATTRIB", OP_IGNORE},
    {"OPFEATSTART", OP_IGNORE}, {"OPFEATEND", OP_IGNORE}, {"BOX", OP_IGNORE},       {"CLRSRF", OP_IGNORE},
    {"CLEARP", OP_IGNORE},   {"OPSTOP", OP_IGNORE},      {"STOP", OP_IGNORE},       {"OPSKIP", OP_IGNORE},
    {"DELAY", OP_IGNORE},    {"DWELL", OP_IGNORE},       {"AUXFUN", OP_IGNORE},     {"PREFUN", OP_IGNORE},
    {"SEQNO", OP_IGNORE},    {"TURRET", OP_IGNORE},      {"MODE", OP_IGNORE},       {"TMARK", OP_IGNORE},
    {"PLABEL", OP_IGNORE},   {"INTOL", OP_IGNORE},       {"OUTTOL", OP_IGNORE},     {"TOLER", OP_IGNORE},
    {"MULTAX", OP_IGNORE},   {"PITCH", OP_IGNORE},       {"DISPLY", OP_IGNORE},     {"HEAD", OP_IGNORE},
    {"REWIND", OP_IGNORE},   {"TITLES", OP_IGNORE},      {"LINTOL", OP_IGNORE},     {"OPNAME", OP_IGNORE},
    {"CUTCOM", OP_CUTCOM},   {"ROTABL", OP_REPORT},      {"ROTHED", OP_REPORT},     {"ORIGIN", OP_REPORT},
    {"TRANS", OP_REPORT},    {"THREAD", OP_REPORT},      {"GOHOME", OP_REPORT},     {"RETRCT", OP_REPORT},
    {"COPY", OP_REPORT},     {"INDEX", OP_REPORT},       {"GODLTA", OP_REPORT},
};

// Short words compared by hand: the library's compare is a call for every pair.
bool cls_same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

int cls_op(std::string_view major) {
    if (major.empty()) return OP_REPORT;
    for (const CLS_WORD &w : CLS_WORDS)
        if (cls_same(major, w.name)) return w.op;
    if (major.substr(0, 4) == "CSI_") return OP_IGNORE;  // the CAM vendor's own settings
    return OP_REPORT;
}

struct CLS_ARG {
    bool number = false;
    double v = 0;
    std::string_view word;  // upper case, when not a number: in the statement's text
};

struct CLS_STMT {
    int32_t line = 0;  // first line of the statement
    std::string_view major;  // upper case, in the statement's text
    int op = OP_REPORT;  // what major asks for (cls_op)
    std::vector<CLS_ARG> args;
    bool absurd = false;  // holds a number no machine reaches
};

// ---------------------------------------------------------------- reader state

enum CLS_CYCLE_KIND { CY_DRILL, CY_DEEP, CY_BRKCHP };

// A move held while CUTCOM is on: what NGC_PUT or NGC_ARC will be given.
struct CLS_HELD {
    bool arc = false, rapid = false;
    double start[3] = {}, end[3] = {}, centre[3] = {}, axis[3] = {};
    float feed = 0;
    int kind = 1, tool = 1;
};
const size_t CLS_HOLD_MAX = 100000;  // moves held at most; beyond, the compensated ones are kept

// One call's state; lengths in mm.
struct CLS_STATE {
    TXT_FILE *file = nullptr;
    int32_t line = 0;            // line of the statement being done
    double pos[3] = {0, 0, 0};   // where the tool is
    double axis[3] = {0, 0, 1};  // tool axis of the last GOTO, along which holes are drilled
    double scale = 1.0;          // mm per unit: 25.4 after UNITS/INCHES
    float feed = 1000.0f;        // mm/min
    bool rapid_next = false;     // RAPID: the next motion only
    int tool = 1;
    bool circle = false;         // a CIRCLE waits for the GOTO that ends it
    double circ_c[3] = {}, circ_n[3] = {};  // its centre and axis, turning counter-clockwise about it
    bool cycle_on = false;
    int cycle_kind = CY_DRILL;
    double cyc_depth = 0, cyc_rapto = 0, cyc_rtrcto = 0, cyc_step1 = 0, cyc_step2 = 0, cyc_start = 0;
    bool cyc_has_rtrcto = false, cyc_g98 = false;
    float cyc_feed = 0;
    bool cut_pending = false;    // a CUTTER waits for its tool
    double cut_d = 0, cut_r = 0;
    int32_t cut_line = 0;        // where it stands, for the message
    bool cut_set[CLS_TOOLS + 1] = {};  // tools given CUTTER values during this call
    double cut_set_d[CLS_TOOLS + 1] = {}, cut_set_r[CLS_TOOLS + 1] = {};
    bool loaded[CLS_TOOLS + 1] = {};   // tools named by LOADTL during this call
    CCOMP_T cc;                  // CUTCOM; pos stays the programmed position
    std::vector<CLS_HELD> held_raw, held_out;  // the section under CUTCOM, as programmed and compensated
    bool done = false;
};

void cls_warn(const CLS_STATE &s, std::string_view kind, std::string_view text) {
    RD_WARN_ONCE(kind, TXT_NAME(*s.file), s.line, text);
}

void cls_unsupported(const CLS_STATE &s, std::string_view what) {
    std::string text(T866("Не поддерживается: "));
    text += what;
    cls_warn(s, what, text);
}

// A statement that cannot be read: every one is counted, not only the first.
void cls_bad(const CLS_STATE &s) { RD_BAD_LINE(TXT_NAME(*s.file), s.line, T866("Ошибка в инструкции")); }

// ---------------------------------------------------------------- reading a statement

// Whether text holds nothing but blanks: by hand, for the library looks each character up in the
// set with a call of its own.
bool cls_blank_text(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t') return false;
    return true;
}

std::string_view cls_rtrim(std::string_view t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

// A line goes on in the next when its code ends in "$", or when it ends in "$$"
// (or a comment ends in "$") right after a comma: CAM systems write both.
bool cls_continues(std::string_view line, std::string_view &code) {
    std::string_view t = cls_rtrim(line);
    if (t.empty() || t.back() != '$') return false;
    std::string_view c = cls_rtrim(code);
    if (!c.empty() && c.back() == '$') {
        code = c.substr(0, c.size() - 1);
        return true;
    }
    while (!t.empty() && t.back() == '$') t.remove_suffix(1);
    t = cls_rtrim(t);
    return !t.empty() && t.back() == ',';
}

// Joins the lines of one statement, comments left out; false at the end of the file.
bool cls_read(CLS_STATE &s, std::string &line, std::string &stmt, int32_t &first_line) {
    stmt.clear();
    bool first = true, comment = false;
    while (TXT_READLN_LONG(*s.file, line)) {
        std::string_view l(line);
        size_t cut = l.find("$$");
        std::string_view code = cut == std::string_view::npos ? l : l.substr(0, cut);
        if (first) {
            first_line = s.file->line_no;
            comment = cut != std::string_view::npos && cls_blank_text(code);
        }
        bool more = cls_continues(l, code);
        bool fits = stmt.size() + code.size() < TXT_LONG_LINE_MAX;
        if (s.file->line_cut || !fits)
            RD_WARN_ONCE("LONG", TXT_NAME(*s.file), first_line, T866("Оператор длиннее 64 МБ: его конец пропущен"));
        if (first && !more && !comment && fits) {
            // A statement of one line, as nearly all are: its line becomes its text.
            const size_t n = code.size();  // code begins where the line does
            stmt.swap(line);
            stmt.resize(n);
            stmt += ' ';
            return true;
        }
        if (!comment && fits) {
            stmt.append(code);
            stmt += ' ';
        }
        first = false;
        if (!more) return true;
    }
    return !first;
}

char cls_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool cls_number(std::string_view t, double &v) {
    if (NUM_PLAIN_DECIMAL(t, v)) return true;  // the usual "12.5000": the same value, sooner
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

// Upper-cases text[from, to) where it stands and gives it.
std::string_view cls_upper_in_place(std::string &text, size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) text[k] = cls_upper(text[k]);
    return std::string_view(text).substr(from, to - from);
}

bool cls_word_char(char c) {
    c = cls_upper(c);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Major word, then the arguments after "/" split at commas and blanks; a token
// is a number only when all of it is one (1STPECK is a word).
void cls_split(std::string &text, CLS_STMT &st) {
    st.major = {};
    st.args.clear();
    st.absurd = false;
    st.op = OP_REPORT;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size() || cls_upper(text[i]) < 'A' || cls_upper(text[i]) > 'Z') return;
    size_t from = i;
    while (i < text.size() && cls_word_char(text[i])) ++i;
    st.major = cls_upper_in_place(text, from, i);
    st.op = cls_op(st.major);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '/') ++i;
    if (st.op == OP_IGNORE) return;  // free text (INSERT, PPRINT) is not split
    const char *const base = text.data(), *const end = base + text.size();
    while (i < text.size()) {
        if (text[i] == ',' || text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        // Mostly a plain decimal: read as it is found, when a separator or the end follows it.
        double v;
        const char *stop = NUM_PLAIN_PREFIX(base + i, end, v);
        if (stop && (stop == end || *stop == ',' || *stop == ' ' || *stop == '\t')) {
            CLS_ARG &a = st.args.emplace_back();
            a.number = true;
            a.v = v;
            st.absurd |= std::fabs(v) > CLS_MAX_NUMBER;
            i = static_cast<size_t>(stop - base) + 1;
            continue;
        }
        // By hand: the library's search of a character set costs a call for every character.
        size_t j = i;
        while (j < text.size() && text[j] != ',' && text[j] != ' ' && text[j] != '\t') ++j;
        const size_t from_tok = i;
        i = j + 1;
        if (j == from_tok) continue;
        CLS_ARG &a = st.args.emplace_back();
        a.number = cls_number(std::string_view(text).substr(from_tok, j - from_tok), a.v);
        if (a.number) {
            st.absurd = st.absurd || std::fabs(a.v) > CLS_MAX_NUMBER;
        } else {
            a.v = 0;
            a.word = cls_upper_in_place(text, from_tok, j);
        }
    }
}

int cls_numbers(const CLS_STMT &st, double *out, int max) {
    int n = 0;
    for (const CLS_ARG &a : st.args)
        if (a.number && n < max) out[n++] = a.v;
    return n;
}

bool cls_has_word(const CLS_STMT &st, std::string_view w) {
    for (const CLS_ARG &a : st.args)
        if (!a.number && cls_same(a.word, w)) return true;
    return false;
}

// ---------------------------------------------------------------- cutters

void cls_give_cutter(CLS_STATE &s, int t) {
    s.cut_pending = false;
    s.cut_set[t] = true;
    s.cut_set_d[t] = s.cut_d;
    s.cut_set_r[t] = s.cut_r;
    TOOL_OFFER(t, s.cut_d, s.cut_r, "CUTTER/", TXT_NAME(*s.file), s.cut_line);
}

bool cls_same_cutter(const CLS_STATE &s, int t) {
    return s.cut_set[t] && std::fabs(s.cut_set_d[t] - s.cut_d) < 1e-6 && std::fabs(s.cut_set_r[t] - s.cut_r) < 1e-6;
}

// A CUTTER not followed by LOADTL describes the tool now cutting; when that tool
// was described otherwise already, the program changed tools without a number,
// so it gets one that is still free (or the one with the same values).
void cls_cutter_at_motion(CLS_STATE &s) {
    if (!s.cut_pending) return;
    if (!s.cut_set[s.tool] || cls_same_cutter(s, s.tool)) return cls_give_cutter(s, s.tool);
    int pick = 0;
    for (int t = 1; t <= CLS_TOOLS && !pick; ++t)
        if (cls_same_cutter(s, t)) pick = t;
    for (int t = 1; t <= CLS_TOOLS && !pick; ++t)
        if (!s.cut_set[t] && !s.loaded[t]) pick = t;
    if (pick) s.tool = pick;
    cls_give_cutter(s, s.tool);
}

// ---------------------------------------------------------------- motions

void cls_put(CLS_STATE &s, const double p[3], bool rapid) {
    NGC_PUT(p, rapid ? CLS_RAPID_FEED : s.feed, rapid ? 0 : 1, s.tool);
    for (int a = 0; a < 3; ++a) s.pos[a] = p[a];
}

// ---------------------------------------------------------------- CUTCOM

// A CUTCOM section is held until CUTCOM/OFF: the moves as programmed and as compensated. CL data
// is often the cutter's centre already (the CAM system offset it, CUTCOM asks the control only
// for wear); such a path the compensation refuses (an arc smaller than the cutter, a corner it
// cannot reach), and then the section is taken as it stands, told.
void cls_hold(std::vector<CLS_HELD> &to, bool arc, bool rapid, const double start[3], const double end[3],
              const double centre[3], const double axis[3], float feed, int kind, int tool) {
    CLS_HELD h;
    h.arc = arc;
    h.rapid = rapid;
    for (int a = 0; a < 3; ++a) {
        h.start[a] = start[a];
        h.end[a] = end[a];
        h.centre[a] = centre ? centre[a] : 0.0;
        h.axis[a] = axis ? axis[a] : 0.0;
    }
    h.feed = feed;
    h.kind = kind;
    h.tool = tool;
    to.push_back(h);
}

void cls_comp_emit(const CCOMP_MOVE &m, const double start[3], void *ctx) {
    CLS_STATE &s = *static_cast<CLS_STATE *>(ctx);
    float feed = m.rapid ? CLS_RAPID_FEED : m.feed;
    double centre[3] = {m.centre[0], m.centre[1], start[2]}, axis[3] = {0, 0, m.cw ? -1.0 : 1.0};
    cls_hold(s.held_out, m.arc, m.rapid, start, m.end, centre, axis, feed, m.arc ? (m.cw ? 2 : 3) : m.rapid ? 0 : 1,
             m.tool);
}

void cls_frames(const std::vector<CLS_HELD> &moves, size_t count) {
    for (size_t k = 0; k < count && k < moves.size(); ++k) {
        const CLS_HELD &h = moves[k];
        NGC_BLOCK_START();
        if (h.arc)
            NGC_ARC(h.start, h.end, h.centre, h.axis, 0, h.feed, h.kind, h.tool);
        else
            NGC_PUT(h.end, h.feed, h.kind, h.tool);
    }
}

// The compensated moves given out so far become frames; the programmed move still waiting for
// its corner is kept.
void cls_comp_commit(CLS_STATE &s) {
    cls_frames(s.held_out, s.held_out.size());
    s.held_out.clear();
    size_t keep = s.cc.wait.empty() || s.held_raw.empty() ? 0 : 1;
    s.held_raw.erase(s.held_raw.begin(), s.held_raw.end() - static_cast<std::ptrdiff_t>(keep));
}

// The compensation refused: the section's moves as programmed, compensation off to its end.
void cls_comp_give_up(CLS_STATE &s) {
    cls_warn(s, "CCOMP", s.cc.error + std::string(T866(": CUTCOM не применен, путь взят как задан (центр фрезы)")));
    cls_frames(s.held_raw, s.held_raw.size());
    s.held_raw.clear();
    s.held_out.clear();
    CCOMP_SET(s.cc, CCOMP_OFF, 0, s.pos);
}

// A GOTO or CIRCLE move under CUTCOM (centre: the arc's, nullptr for a straight move).
void cls_comp_move(CLS_STATE &s, const double p[3], bool rapid, const double *centre, const double *axis, bool cw) {
    float feed = rapid ? CLS_RAPID_FEED : s.feed;
    cls_hold(s.held_raw, centre != nullptr, rapid, s.pos, p, centre, axis, feed,
             centre ? (cw ? 2 : 3) : rapid ? 0 : 1, s.tool);
    CCOMP_MOVE m;
    m.arc = centre != nullptr;
    m.cw = cw;
    m.rapid = rapid;
    for (int a = 0; a < 3; ++a) m.end[a] = p[a];
    if (centre) {
        m.centre[0] = centre[0];
        m.centre[1] = centre[1];
    }
    m.feed = s.feed;
    m.tool = s.tool;
    m.line = s.line;
    bool ok = (!centre || std::fabs(axis[2]) > 1 - 1e-6) && CCOMP_ADD(s.cc, m, s.pos);
    if (!ok && centre && std::fabs(axis[2]) <= 1 - 1e-6) s.cc.error = std::string(T866("Коррекция на радиус: дуга не в плоскости XY"));
    for (int a = 0; a < 3; ++a) s.pos[a] = p[a];
    if (!ok) return cls_comp_give_up(s);
    if (s.held_raw.size() >= CLS_HOLD_MAX) cls_comp_commit(s);
}

// Ends a held section: compensated, or as programmed when the last corner refuses.
void cls_comp_end(CLS_STATE &s) {
    if (!CCOMP_ON(s.cc)) return;
    if (!CCOMP_SET(s.cc, CCOMP_OFF, 0, s.pos)) return cls_comp_give_up(s);
    cls_comp_commit(s);
    s.held_raw.clear();
}

// CUTCOM/LEFT | RIGHT [,register] and CUTCOM/OFF: the diameter is that of the tool's CUTTER/.
void cls_cutcom(CLS_STATE &s, const CLS_STMT &st) {
    int side = cls_has_word(st, "LEFT") ? CCOMP_LEFT : cls_has_word(st, "RIGHT") ? CCOMP_RIGHT : -1;
    if (cls_has_word(st, "OFF")) side = CCOMP_OFF;
    if (side < 0) return cls_unsupported(s, "CUTCOM");
    cls_comp_end(s);  // a new side or cutter starts a new section
    if (side == CCOMP_OFF) return;
    double d = s.cut_set[s.tool] ? s.cut_set_d[s.tool] : s.cut_pending ? s.cut_d : 0.0;
    if (!(d > 0)) return cls_warn(s, "CCOMPD", T866("Коррекция на радиус: диаметр фрезы не известен, путь не смещен"));
    CCOMP_SET(s.cc, side, d / 2, s.pos);
}

double cls_dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Distance of p from the circle's axis.
double cls_radius(const CLS_STATE &s, const double p[3]) {
    double d[3] = {p[0] - s.circ_c[0], p[1] - s.circ_c[1], p[2] - s.circ_c[2]};
    double h = cls_dot(d, s.circ_n);
    for (int a = 0; a < 3; ++a) d[a] -= h * s.circ_n[a];
    return std::sqrt(cls_dot(d, d));
}

void cls_arc(CLS_STATE &s, const double p[3], bool rapid) {
    double rs = cls_radius(s, s.pos), re = cls_radius(s, p);
    double big = rs > re ? rs : re;
    if (rs < 1e-6 || re < 1e-6 || std::fabs(rs - re) > 0.01 + 0.001 * big) {
        cls_warn(s, "ARC", T866("Ошибка в дуге"));  // not on one circle: straight, told
        return CCOMP_ON(s.cc) ? cls_comp_move(s, p, rapid, nullptr, nullptr, false) : cls_put(s, p, rapid);
    }
    if (CCOMP_ON(s.cc)) return cls_comp_move(s, p, rapid, s.circ_c, s.circ_n, s.circ_n[2] < 0);
    // Counter-clockwise when it turns positively about the nearest of +X, +Y, +Z, as
    // G3 does in G19, G18 and G17.
    int main_axis = 2;
    for (int a = 0; a < 2; ++a)
        if (std::fabs(s.circ_n[a]) > std::fabs(s.circ_n[main_axis])) main_axis = a;
    int kind = s.circ_n[main_axis] > 0 ? 3 : 2;
    NGC_ARC(s.pos, p, s.circ_c, s.circ_n, 0, rapid ? CLS_RAPID_FEED : s.feed, kind, s.tool);
    for (int a = 0; a < 3; ++a) s.pos[a] = p[a];
}

// A point of the hole at height h along the tool axis.
void cls_hole_go(CLS_STATE &s, const double p[3], double h, bool rapid) {
    double hp = cls_dot(p, s.axis), q[3];
    for (int a = 0; a < 3; ++a) q[a] = p[a] + (h - hp) * s.axis[a];
    float keep = s.feed;
    s.feed = s.cyc_feed;
    cls_put(s, q, rapid);
    s.feed = keep;
}

// One hole at the GOTO point p, the top of the hole: rapid to the clearance
// (RAPTO) above it, feed (in pecks) to the depth below it, rapid to the retract.
void cls_hole(CLS_STATE &s, const double p[3]) {
    double hp = cls_dot(p, s.axis), hc = cls_dot(s.pos, s.axis);
    double hr = hp + s.cyc_rapto, hb = hp - s.cyc_depth;
    double ht = s.cyc_has_rtrcto ? hp + s.cyc_rtrcto : s.cyc_g98 ? s.cyc_start : hr;
    if (hc < hr) {  // below the clearance: straight up first
        cls_hole_go(s, s.pos, hr, true);
        hc = hr;
    }
    cls_hole_go(s, p, hc, true);
    if (hc != hr) cls_hole_go(s, p, hr, true);
    if (s.cyc_step1 > 0) {
        double step = s.cyc_step1;
        int pecks = 0;
        for (double d = hr - step; d > hb && pecks < CLS_MAX_PECKS; d -= step, ++pecks) {
            cls_hole_go(s, p, d, false);
            if (s.cycle_kind != CY_BRKCHP) cls_hole_go(s, p, hr, true);
            cls_hole_go(s, p, d + CLS_PECK_DELTA, true);
            if (s.cyc_step2 > 0) step = s.cyc_step2;
        }
    }
    cls_hole_go(s, p, hb, false);
    cls_hole_go(s, p, ht, true);
}

void cls_motion(CLS_STATE &s, const double p[3]) {
    cls_cutter_at_motion(s);
    if (s.cycle_on && CCOMP_ON(s.cc)) {
        s.cc.error = std::string(T866("При коррекции на радиус нельзя: циклы сверления"));
        cls_comp_give_up(s);
    }
    if (s.cycle_on) {
        cls_hole(s, p);
    } else if (s.circle) {
        cls_arc(s, p, s.rapid_next);
    } else if (CCOMP_ON(s.cc)) {
        cls_comp_move(s, p, s.rapid_next, nullptr, nullptr, false);
    } else {
        cls_put(s, p, s.rapid_next);
    }
    s.rapid_next = false;
    s.circle = false;
}

// ---------------------------------------------------------------- statement handlers

// GOTO/x,y,z[,i,j,k]: the tool axis only tells along which line holes go.
void cls_goto(CLS_STATE &s, const CLS_STMT &st) {
    double n[6];
    int count = cls_numbers(st, n, 6);
    if (count < 1) return cls_bad(s);
    double p[3] = {s.pos[0], s.pos[1], s.pos[2]};
    for (int a = 0; a < 3 && a < count; ++a) p[a] = n[a] * s.scale;
    if (count >= 6) {
        double len = std::sqrt(n[3] * n[3] + n[4] * n[4] + n[5] * n[5]);
        if (len > 0) {
            for (int a = 0; a < 3; ++a) s.axis[a] = n[3 + a] / len;
            if (s.axis[2] < 1 - 1e-6) cls_unsupported(s, T866("ось инструмента не Z"));
        }
    }
    cls_motion(s, p);
}

void cls_from(CLS_STATE &s, const CLS_STMT &st) {
    double n[3];
    int count = cls_numbers(st, n, 3);
    if (count < 1) return cls_bad(s);
    double p[3] = {s.pos[0], s.pos[1], s.pos[2]};
    for (int a = 0; a < count; ++a) p[a] = n[a] * s.scale;
    cls_put(s, p, true);
}

// FEDRAT/f[,MMPM|IPM] or FEDRAT/MMPM|IPM,f; without a unit the program's own.
void cls_fedrat(CLS_STATE &s, const CLS_STMT &st) {
    s.rapid_next = false;
    if (cls_has_word(st, "MMPR") || cls_has_word(st, "IPR")) return cls_unsupported(s, "FEDRAT/MMPR, IPR");
    double f = 0;
    if (cls_numbers(st, &f, 1) < 1) return;
    double unit = cls_has_word(st, "IPM") ? 25.4 : cls_has_word(st, "MMPM") ? 1.0 : s.scale;
    s.feed = static_cast<float>(f * unit);
}

void cls_units(CLS_STATE &s, const CLS_STMT &st) {
    if (cls_has_word(st, "INCHES") || cls_has_word(st, "INCH") || cls_has_word(st, "IN"))
        s.scale = 25.4;
    else if (cls_has_word(st, "MM") || cls_has_word(st, "MILLIMETERS"))
        s.scale = 1.0;
    else
        cls_bad(s);
}

void cls_loadtl(CLS_STATE &s, const CLS_STMT &st) {
    double n = 0;
    if (cls_numbers(st, &n, 1) < 1) return cls_bad(s);
    long t = std::lround(n);
    if (t < 1 || t > CLS_TOOLS) return cls_warn(s, "TOOL", T866("Номер инструмента вне 1..40"));
    s.tool = static_cast<int>(t);
    s.loaded[t] = true;
    if (s.cut_pending) cls_give_cutter(s, s.tool);
}

// CUTTER/d,r,...: diameter and corner radius; the rest shape the cutter's flank.
void cls_cutter(CLS_STATE &s, const CLS_STMT &st) {
    double n[2] = {0, 0};
    int count = cls_numbers(st, n, 2);
    if (count < 1) return;  // CUTTER/OFF and the like
    if (!(n[0] > 0) || n[1] < 0) return cls_bad(s);
    s.cut_d = n[0] * s.scale;
    s.cut_r = count > 1 ? n[1] * s.scale : 0.0;
    s.cut_pending = true;
    s.cut_line = s.line;
}

// CIRCLE/xc,yc,zc,i,j,k[,r][,CLW|CCLW]: the arc runs from here to the next GOTO,
// counter-clockwise about (i,j,k) unless a clockwise word turns it round.
void cls_circle(CLS_STATE &s, const CLS_STMT &st) {
    double n[6];
    if (cls_numbers(st, n, 6) < 6) return cls_bad(s);
    double len = std::sqrt(n[3] * n[3] + n[4] * n[4] + n[5] * n[5]);
    if (!(len > 0)) return cls_bad(s);
    double sign = cls_has_word(st, "CLW") || cls_has_word(st, "CLOCKWISE") ? -1.0 : 1.0;
    for (int a = 0; a < 3; ++a) {
        s.circ_c[a] = n[a] * s.scale;
        s.circ_n[a] = sign * n[3 + a] / len;
    }
    s.circle = true;
}

// The number after args[i], when there is one; marks it used.
bool cls_next_number(const CLS_STMT &st, size_t i, std::vector<bool> &used, double &v) {
    if (i + 1 >= st.args.size() || !st.args[i + 1].number) return false;
    used[i + 1] = true;
    v = st.args[i + 1].v;
    return true;
}

// CYCLE/ parameters by keyword (DEPTH, FEDTO, STEP, 1STPECK, SUBPECK, PECKING,
// MMPM, IPM, CLEAR, RAPTO, RTRCTO, DWELL); numbers without a keyword are, in
// order, depth, clearance and retract, as the plain APT form writes them.
bool cls_cycle_params(CLS_STATE &s, const CLS_STMT &st) {
    std::vector<bool> used(st.args.size(), false);
    double depth = NAN, rapto = NAN, rtrcto = NAN, v;
    s.cyc_step1 = s.cyc_step2 = 0;
    s.cyc_g98 = false;
    s.cyc_feed = s.feed;
    for (size_t i = 1; i < st.args.size(); ++i) {
        const CLS_ARG &a = st.args[i];
        if (a.number) continue;
        const std::string_view w = a.word;
        if (w == "DEPTH" || w == "FEDTO") cls_next_number(st, i, used, depth);
        else if (w == "STEP" || w == "1STPECK" || w == "PECK") cls_next_number(st, i, used, s.cyc_step1);
        else if (w == "SUBPECK") cls_next_number(st, i, used, s.cyc_step2);
        else if (w == "PECKING" && cls_next_number(st, i, used, s.cyc_step1)) cls_next_number(st, i + 1, used, s.cyc_step2);
        else if ((w == "MMPM" || w == "IPM") && cls_next_number(st, i, used, v)) s.cyc_feed = static_cast<float>(v * (w == "IPM" ? 25.4 : 1.0));
        else if (w == "CLEAR" || w == "RAPTO") cls_next_number(st, i, used, rapto);
        else if (w == "RTRCTO") cls_next_number(st, i, used, rtrcto);
        else if (w == "DWELL" && cls_next_number(st, i, used, v)) continue;
        else if (w == "G98") s.cyc_g98 = true;
    }
    double *plain[3] = {&depth, &rapto, &rtrcto};
    int k = 0;
    for (size_t i = 1; i < st.args.size(); ++i) {
        if (!st.args[i].number || used[i]) continue;
        while (k < 3 && !std::isnan(*plain[k])) ++k;
        if (k < 3) *plain[k] = st.args[i].v;
    }
    if (std::isnan(depth)) return false;
    s.cyc_depth = std::fabs(depth) * s.scale;
    s.cyc_rapto = std::isnan(rapto) ? 0.0 : rapto * s.scale;
    s.cyc_has_rtrcto = !std::isnan(rtrcto);
    s.cyc_rtrcto = s.cyc_has_rtrcto ? rtrcto * s.scale : 0.0;
    s.cyc_step1 *= s.scale;
    s.cyc_step2 *= s.scale;
    s.cyc_start = cls_dot(s.pos, s.axis);
    return true;
}

void cls_cycle(CLS_STATE &s, const CLS_STMT &st) {
    if (st.args.empty() || st.args[0].number) return cls_bad(s);
    const std::string_view type = st.args[0].word;
    if (type == "OFF") {
        s.cycle_on = false;
        return;
    }
    if (type == "ON" || type == "INIT") return;
    s.cycle_kind = type == "DEEP" || type == "DEEP2" ? CY_DEEP : type == "BRKCHP" ? CY_BRKCHP : CY_DRILL;
    bool known = type == "DRILL" || type == "FACE" || type == "CSINK" || type == "REAM" || s.cycle_kind != CY_DRILL;
    if (!known) cls_unsupported(s, std::string("CYCLE/").append(type));  // drilled all the same: feed in, rapid out
    if (!cls_cycle_params(s, st)) {
        s.cycle_on = false;
        return cls_warn(s, "CYCLE", T866("Ошибка в цикле сверления"));
    }
    s.cycle_on = true;
}

// CSYS/ gives the setup's coordinate system as a 3 x 4 matrix. CAM systems write the
// GOTO points in part coordinates all the same (a side face machined with the tool
// along X has GOTO/92,y,z,1,0,0 under a CSYS whose Z column is 1,0,0), so the matrix
// is not applied; one that is not the identity is told.
void cls_csys(CLS_STATE &s, const CLS_STMT &st) {
    double m[12];
    if (cls_numbers(st, m, 12) < 12) return cls_bad(s);
    for (int k = 0; k < 12; ++k) {
        double identity = k % 5 == 0 && k < 11 ? 1.0 : 0.0;  // 0, 5, 10 on the diagonal
        if (std::fabs(m[k] - identity) > 1e-9)
            return cls_warn(s, "CSYS", T866("CSYS/ не применяется: точки взяты в координатах детали"));
    }
}

void cls_do(CLS_STATE &s, const CLS_STMT &st) {
    if (st.major.empty() || st.absurd) return cls_bad(s);
    switch (st.op) {
    case OP_GOTO: return cls_goto(s, st);
    case OP_FROM: return cls_from(s, st);
    case OP_RAPID: s.rapid_next = true; return;
    case OP_FEDRAT: return cls_fedrat(s, st);
    case OP_UNITS: return cls_units(s, st);
    case OP_LOADTL: return cls_loadtl(s, st);
    case OP_CUTTER: return cls_cutter(s, st);
    case OP_CIRCLE: return cls_circle(s, st);
    case OP_CYCLE: return cls_cycle(s, st);
    case OP_CSYS: return cls_csys(s, st);
    case OP_CUTCOM: return cls_cutcom(s, st);
    case OP_END: s.done = true; return;
    case OP_IGNORE: return;
    default: return cls_unsupported(s, st.major);
    }
}

}  // namespace

void WWODCLS(TXT_FILE &f) {
    CLS_STATE s;
    s.file = &f;
    int tool;
    float pos[3];
    if (KDR_LAST(pos, tool)) {  // a continuation file goes on from where the last one ended
        for (int i = 0; i < 3; ++i) s.pos[i] = pos[i];
        if (tool >= 1 && tool <= CLS_TOOLS) s.tool = tool;
    }
    CCOMP_START(s.cc, s.pos, cls_comp_emit, &s);
    std::string line, text;
    CLS_STMT st;
    NGC_LOAD_START();
    while (!s.done && cls_read(s, line, text, st.line)) {
        if (cls_blank_text(text)) continue;  // blank or comment
        s.line = st.line;
        cls_split(text, st);
        NGC_BLOCK_START();
        cls_do(s, st);
        if (NGC_LOAD_TOLD(f, s.line)) {
            s.done = true;
        } else if (NGC_BLOCK_CUT()) {
            RD_WARN_ONCE("FRAMES", TXT_NAME(f), s.line, T866("Слишком много точек в операторе: он укорочен"));
        }
    }
    cls_comp_end(s);
}
