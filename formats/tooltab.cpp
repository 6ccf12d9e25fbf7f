// The cutters a program names: tool table, tool comments, and their offer to the cutter table.
#include "formats/tooltab.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/txtfile.h"

TOOLTAB_T TOOLTAB;

namespace {

void tt_no_cutter(int, float, float) {}
bool tt_all_defined(int) { return true; }

}  // namespace

void (*TOOL_CUTTER_HOOK)(int tool, float diameter, float corner_radius) = tt_no_cutter;
bool (*TOOL_DEFINED_HOOK)(int tool) = tt_all_defined;

namespace {

const long TT_FILE_MAX = 16L << 20;  // far beyond any tool table
const double TT_MAX_NUMBER = 1e6;

char tt_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool tt_digit(char c) { return c >= '0' && c <= '9'; }
bool tt_alnum(char c) { return tt_digit(c) || (tt_upper(c) >= 'A' && tt_upper(c) <= 'Z'); }

// A number at t[i]: [sign] digits [. digits] or [sign] . digits; i moves past it.
bool tt_number(std::string_view t, size_t &i, double &v) {
    size_t j = i;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t digits = 0;
    while (j < t.size() && tt_digit(t[j])) ++j, ++digits;
    if (j < t.size() && t[j] == '.') {
        ++j;
        while (j < t.size() && tt_digit(t[j])) ++j, ++digits;
    }
    if (digits == 0) return false;
    std::string num(t.substr(i, j - i));
    v = std::strtod(num.c_str(), nullptr);
    if (!std::isfinite(v) || std::fabs(v) > TT_MAX_NUMBER) return false;
    i = j;
    return true;
}

// ---------------------------------------------------------------- tool table

// One word of a row: letter and number ("D6.35"); false when it is not one.
bool tt_word(std::string_view w, char &letter, double &v) {
    if (w.size() < 2) return false;
    letter = tt_upper(w[0]);
    size_t i = 1;
    return letter >= 'A' && letter <= 'Z' && tt_number(w, i, v) && i == w.size();
}

bool tt_row(std::string_view code, TOOLTAB_REC &rec) {
    bool has_t = false;
    size_t i = 0;
    while (i < code.size()) {
        while (i < code.size() && (code[i] == ' ' || code[i] == '\t' || code[i] == '\r')) ++i;
        size_t j = i;
        while (j < code.size() && code[j] != ' ' && code[j] != '\t' && code[j] != '\r') ++j;
        if (j == i) break;
        char letter;
        double v;
        if (!tt_word(code.substr(i, j - i), letter, v)) return false;
        if (letter == 'T') {
            rec.tool = static_cast<int>(std::lround(v));
            has_t = rec.tool >= 0;
        } else if (letter == 'D') {
            rec.d = std::fabs(v);
            rec.has_d = true;
        } else if (letter == 'Z') {
            rec.z = v;
            rec.has_z = true;
        }
        i = j;
    }
    return has_t;
}

// Corner radius a comment's words tell for diameter d: ball, bull with R, otherwise flat.
double tt_kind_radius(std::string_view note, double d, double r, bool has_r) {
    std::string up;
    for (char c : note) up += tt_upper(c);
    if (has_r) return r;
    if (up.find("BALL") != std::string::npos || up.find("SPHER") != std::string::npos) return d / 2;
    return 0;
}

// ---------------------------------------------------------------- tool comments

// Where a shape finds a value: the key (upper case, a blank standing for any run of blanks
// and dashes) right before the number, at the start of a word.
struct NOTE_SHAPE {
    const char *name;
    const char *tool;  // nullptr: the T word of the line
    const char *dia;
    const char *rad;   // nullptr: none; the kind words decide
};

// The shapes of the common post-processors, tried in this order.
const NOTE_SHAPE NOTE_SHAPES[] = {
    {"Fusion/HSM", "T", "D=", "CR="},                // (T1 D=6. CR=0. - ZMIN=-5. - flat end mill)
    {"Mastercam", "TOOL - ", "DIA. - ", "CORNER RAD. - "},  // (TOOL - 1 DIA. OFF. - 1 LEN. - 1 DIA. - 10.)
    {"TOOL DIA RAD", "TOOL ", "DIA ", "RAD "},        // (TOOL 3 - DIA 10 - RAD 5 - BALL)
    {"TOOL: D R", "TOOL: ", "D", "R"},               // (Tool: 3 D10 R0.5)
    {"T (D R)", nullptr, "D", "R"},                   // T2 (D6 BULL R1)
    {"T (DIA)", nullptr, "DIA ", "R"},                // T4 (DIA 8 FLAT)
};

// The comment made upper case, runs of blanks, tabs and dashes between words as one blank; a
// dash right after "=" or ":" and before a digit stays a minus sign ("ZMIN=-5.").
std::string tt_normal(std::string_view c) {
    std::string out;
    bool gap = false;
    for (size_t i = 0; i < c.size(); ++i) {
        char ch = c[i];
        bool sign = ch == '-' && !out.empty() && (out.back() == '=' || out.back() == ':') && !gap &&
                    i + 1 < c.size() && (tt_digit(c[i + 1]) || c[i + 1] == '.');
        if (!sign && (ch == ' ' || ch == '\t' || ch == '-' || ch == '\r')) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += tt_upper(ch);
    }
    return out;
}

// The key as tt_normal writes it.
std::string tt_key(std::string_view key) { return tt_normal(key) + (!key.empty() && key.back() == ' ' ? " " : ""); }

// The number right after key in the normal text n, at the start of a word.
bool tt_find(const std::string &n, const char *raw_key, double &v) {
    std::string key = tt_key(raw_key);
    for (size_t at = n.find(key); at != std::string::npos; at = n.find(key, at + 1)) {
        if (at > 0 && tt_alnum(n[at - 1])) continue;
        size_t i = at + key.size();
        if (i < n.size() && n[i] == ' ') continue;  // "D 6" is not "D6"
        if (tt_number(n, i, v) && (i >= n.size() || !tt_alnum(n[i]) || n[i] == 'M')) return true;
    }
    return false;
}

bool tt_shape(const NOTE_SHAPE &sh, const std::string &n, std::string_view raw, int line_tool, TOOL_NOTE_T &out) {
    double t = line_tool, d, r = 0;
    if (sh.tool && !tt_find(n, sh.tool, t)) return false;
    if (!(t >= 1) || !tt_find(n, sh.dia, d) || !(d > 0)) return false;
    bool has_r = sh.rad && tt_find(n, sh.rad, r) && r >= 0;
    if (has_r && r > d / 2) return false;
    out.tool = static_cast<int>(std::lround(t));
    out.d = d;
    out.r = tt_kind_radius(raw, d, r, has_r);
    out.shape = sh.name;
    return true;
}

void tt_give(int tool, double d, double r, std::string_view source, std::string_view file, int32_t line_no) {
    if (tool < 1 || TOOL_DEFINED_HOOK(tool)) return;
    TOOL_CUTTER_HOOK(tool, static_cast<float>(d), static_cast<float>(r));
    char num[96];
    std::snprintf(num, sizeof num, "%d", tool);
    std::string text = std::string(T866("Фреза ")) + num;
    std::snprintf(num, sizeof num, "%g", d);
    text += std::string(T866(": диаметр ")) + num;
    std::snprintf(num, sizeof num, "%g", r);
    text += std::string(T866(", радиус ")) + num + std::string(T866(" взяты из ")) + std::string(source);
    RD_WARN_ONCE("CUTTER" + std::to_string(tool), file, line_no, text);
}

}  // namespace

bool TOOLTAB_PARSE(const std::string &text, const std::string &name, TOOLTAB_T &out, std::string &error) {
    out = TOOLTAB_T{};
    out.known = true;
    size_t start = 0;
    int line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view l(text.data() + start, end - start);
        start = end + 1;
        ++line;
        size_t semi = l.find(';');
        std::string_view code = l.substr(0, semi), note = semi == std::string_view::npos ? "" : l.substr(semi + 1);
        if (code.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        TOOLTAB_REC rec;
        if (!tt_row(code, rec)) {
            error = name + ", line " + std::to_string(line) + ": not a LinuxCNC tool table row \"T1 P1 D6 Z0 ;comment\"";
            return false;
        }
        while (!note.empty() && (note.back() == '\r' || note.back() == ' ')) note.remove_suffix(1);
        rec.note = std::string(note);
        rec.r = tt_kind_radius(note, rec.d, 0, false);
        TOOL_NOTE_T parsed;  // "D6 BULL R1" in the comment tells the corner too
        if (TOOL_NOTE_PARSE(note, rec.tool, parsed) && std::fabs(parsed.d - rec.d) < 1e-9) rec.r = parsed.r;
        out.tools.push_back(rec);
    }
    return true;
}

bool TOOLTAB_LOAD(const std::string &path, std::string &error) {
    TXT_FILE f;
    if (int err = TXT_OPEN_SOURCE(f, CP866_FROM_UTF8(path))) {
        error = err == EISDIR || err == ENODEV ? path + ": not a regular file" : "cannot read " + path;
        return false;
    }
    std::string text, line;
    while (text.size() <= static_cast<size_t>(TT_FILE_MAX) && TXT_READLN_LONG(f, line)) text += line + "\n";
    TXT_CLOSE(f);
    if (text.size() > static_cast<size_t>(TT_FILE_MAX)) {
        error = path + ": larger than " + std::to_string(TT_FILE_MAX) + " bytes; not a tool table";
        return false;
    }
    TOOLTAB_T read;
    if (!TOOLTAB_PARSE(text, path, read, error)) return false;
    TOOLTAB = read;
    return true;
}

const TOOLTAB_REC *TOOLTAB_FIND(int n) {
    for (const TOOLTAB_REC &r : TOOLTAB.tools)
        if (r.tool == n) return &r;
    return nullptr;
}

bool TOOL_NOTE_PARSE(std::string_view comment, int line_tool, TOOL_NOTE_T &out) {
    // Every shape names a diameter with a D and a number: most comments are passed at a glance.
    bool has_d = false, has_digit = false;
    for (char c : comment) {
        has_d = has_d || c == 'D' || c == 'd';
        has_digit = has_digit || tt_digit(c);
    }
    if (!has_d || !has_digit) return false;
    std::string n = tt_normal(comment);
    for (const NOTE_SHAPE &sh : NOTE_SHAPES) {
        if (!sh.tool && line_tool < 1) continue;
        if (tt_shape(sh, n, comment, line_tool, out)) return true;
    }
    return false;
}

void TOOL_NOTE_LINE(std::string_view line, std::string_view file, int32_t line_no) {
    if (line.find('(') == std::string_view::npos && line.find(';') == std::string_view::npos) return;
    std::string code;  // the line without its comments, for its T word
    std::vector<std::string_view> notes;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '(') {
            size_t close = line.find(')', i);
            if (close == std::string_view::npos) close = line.size();
            notes.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (line[i] == ';') {
            notes.push_back(line.substr(i + 1));
            break;
        } else {
            if (line[i] != ' ' && line[i] != '\t') code += tt_upper(line[i]);
            ++i;
        }
    }
    int line_tool = 0;
    for (size_t k = 0; k < code.size(); ++k) {
        double v;
        size_t j = k + 1;
        if (code[k] == 'T' && (k == 0 || !tt_alnum(code[k - 1]) || tt_digit(code[k - 1])) && tt_number(code, j, v) && v >= 1)
            line_tool = static_cast<int>(std::lround(v));
    }
    for (std::string_view c : notes) {
        TOOL_NOTE_T t;
        if (!TOOL_NOTE_PARSE(c, line_tool, t) || TOOLTAB_FIND(t.tool)) continue;
        tt_give(t.tool, t.d, t.r, std::string(T866("комментария программы (")) + t.shape + ")", file, line_no);
    }
}

void TOOLTAB_OFFER(int tool, std::string_view file, int32_t line_no) {
    const TOOLTAB_REC *r = TOOLTAB_FIND(tool);
    if (!r || !r->has_d || !(r->d > 0)) return;
    tt_give(tool, r->d, r->r, T866("таблицы инструментов"), file, line_no);
}

void TOOL_OFFER(int tool, double d, double r, std::string_view source, std::string_view file, int32_t line_no) {
    tt_give(tool, d, r, source, file, line_no);
}
