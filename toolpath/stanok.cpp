// Machine description for cycle-time planning: axis rates and accelerations read from a
// LinuxCNC INI file or a grbl settings dump, or the built-in default.
//
// LinuxCNC gives rates in machine units per second and accelerations per second², the units
// being [TRAJ] LINEAR_UNITS (mm when absent); grbl gives $110-$112 in mm/min, $120-$122 in
// mm/s² and $11 in mm. A value that is needed and is not a number above 0 makes the whole
// file refused, with its line: a machine planned from half a file would quote a wrong time.
#include "toolpath/stanok.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "base/cp866.h"
#include "base/sysio.h"
#include "base/txtfile.h"

namespace {

const double STANOK_INF = std::numeric_limits<double>::infinity();

// One line of a file, its number and its text without the line end, trimmed.
struct STANOK_LINE {
    int no;
    std::string text;
};

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\f\v");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\f\v");
    return s.substr(a, b - a + 1);
}

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::vector<STANOK_LINE> split_lines(const std::string &text) {
    std::vector<STANOK_LINE> lines;
    size_t at = 0;
    int no = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back({++no, trim(text.substr(at, end - at))});
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

// A number, then nothing but blanks and a comment that starts with one of the comment marks.
bool parse_number(const std::string &text, const char *comment_marks, double &v) {
    const char *b = text.data(), *e = b + text.size();
    if (b < e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    std::string rest = trim(std::string(r.ptr, e));
    return rest.empty() || std::string(comment_marks).find(rest[0]) != std::string::npos;
}

std::string line_ref(const std::string &name, int no) { return name + " line " + std::to_string(no); }

// ---- LinuxCNC INI

// The entries the planner reads: section, key, and the older key LinuxCNC also accepts.
struct INI_WANT {
    const char *section, *alias_section, *key, *old_key;
};
enum { INI_VX, INI_VY, INI_VZ, INI_AX, INI_AY, INI_AZ, INI_VLIN, INI_ALIN, INI_UNITS, INI_JD, INI_WANTS };
const INI_WANT INI_WANTED[INI_WANTS] = {
    {"AXIS_X", "AXIS_0", "MAX_VELOCITY", nullptr},      {"AXIS_Y", "AXIS_1", "MAX_VELOCITY", nullptr},
    {"AXIS_Z", "AXIS_2", "MAX_VELOCITY", nullptr},      {"AXIS_X", "AXIS_0", "MAX_ACCELERATION", nullptr},
    {"AXIS_Y", "AXIS_1", "MAX_ACCELERATION", nullptr},  {"AXIS_Z", "AXIS_2", "MAX_ACCELERATION", nullptr},
    {"TRAJ", nullptr, "MAX_LINEAR_VELOCITY", "MAX_VELOCITY"},
    {"TRAJ", nullptr, "MAX_LINEAR_ACCELERATION", "MAX_ACCELERATION"},
    {"TRAJ", nullptr, "LINEAR_UNITS", nullptr},         {"TORVELINA", nullptr, "JUNCTION_DEVIATION", nullptr},
};

// What the file says for one wanted entry: the first occurrence, as LinuxCNC takes it; an
// entry under its own name beats one under the older name or section.
struct INI_FOUND {
    int line = 0, rank = 0;  // rank 0 none, 1 old name or section, 2 its own
    std::string value, where;
};

int ini_rank(const INI_WANT &w, const std::string &section, const std::string &key) {
    bool own_section = section == w.section, alias = w.alias_section && section == w.alias_section;
    if (!own_section && !alias) return 0;
    if (key == w.key) return own_section ? 2 : 1;
    if (w.old_key && key == w.old_key) return 1;
    return 0;
}

bool ini_scan(const std::vector<STANOK_LINE> &lines, const std::string &name, INI_FOUND (&found)[INI_WANTS],
              std::string &error) {
    std::string section;
    bool any_section = false;
    for (const STANOK_LINE &l : lines) {
        if (l.text.empty() || l.text[0] == '#' || l.text[0] == ';') continue;
        if (l.text[0] == '[') {
            size_t close = l.text.find(']');
            if (close == std::string::npos) {
                error = line_ref(name, l.no) + ": a section name without its closing ]";
                return false;
            }
            section = upper(trim(l.text.substr(1, close - 1)));
            any_section = true;
            continue;
        }
        size_t eq = l.text.find('=');
        if (eq == std::string::npos) continue;  // LinuxCNC passes over such lines too
        std::string key = upper(trim(l.text.substr(0, eq)));
        for (int w = 0; w < INI_WANTS; ++w) {
            int rank = ini_rank(INI_WANTED[w], section, key);
            if (rank <= found[w].rank) continue;
            found[w] = INI_FOUND{l.no, rank, trim(l.text.substr(eq + 1)), "[" + section + "] " + key};
        }
    }
    if (!any_section) {
        error = name + ": neither a LinuxCNC INI file (no [SECTION]) nor a grbl settings dump (no $N=value)";
        return false;
    }
    return true;
}

bool ini_value(const std::string &name, const INI_FOUND &f, bool zero_ok, double &v,
               std::string &error) {
    if (parse_number(f.value, "#;", v) && (v > 0 || (zero_ok && v == 0))) return true;
    error = line_ref(name, f.line) + ": " + f.where + " = " + f.value + " is not a number " +
            (zero_ok ? "of 0 or more" : "above 0");
    return false;
}

// Millimetres in one machine unit; 0 for a name LinuxCNC does not know.
double ini_units(const std::string &value) {
    std::string u = upper(value);
    if (u == "MM" || u == "METRIC" || u == "MILLIMETER" || u == "MILLIMETERS") return 1.0;
    if (u == "IN" || u == "INCH" || u == "INCHES" || u == "IMPERIAL") return 25.4;
    return 0.0;
}

bool ini_parse(const std::vector<STANOK_LINE> &lines, const std::string &name, STANOK_T &m, std::string &error) {
    INI_FOUND found[INI_WANTS];
    if (!ini_scan(lines, name, found, error)) return false;
    double unit = 1.0;
    if (found[INI_UNITS].rank) {
        unit = ini_units(found[INI_UNITS].value);
        if (unit == 0) {
            error = line_ref(name, found[INI_UNITS].line) + ": [TRAJ] LINEAR_UNITS = " + found[INI_UNITS].value +
                    " is neither mm nor inch";
            return false;
        }
    }
    // Values given but wrong first, in the file's order of wants; then the ones left out.
    double v[INI_WANTS] = {};
    for (int w = 0; w < INI_WANTS; ++w)
        if (w != INI_UNITS && found[w].rank && !ini_value(name, found[w], w == INI_JD, v[w], error)) return false;
    for (int w = INI_VX; w <= INI_AZ; ++w)
        if (!found[w].rank) {
            error = name + ": [" + std::string(INI_WANTED[w].section) + "] has no " + INI_WANTED[w].key;
            return false;
        }
    for (int a = 0; a < 3; ++a) {
        m.vmax[a] = v[INI_VX + a] * unit;
        m.amax[a] = v[INI_AX + a] * unit;
    }
    m.vlin = found[INI_VLIN].rank ? v[INI_VLIN] * unit : STANOK_INF;
    m.alin = found[INI_ALIN].rank ? v[INI_ALIN] * unit : STANOK_INF;
    m.rapid = m.vlin;
    m.jd = found[INI_JD].rank ? v[INI_JD] * unit : STANOK_JD_DEFAULT;
    m.source = name + " (LinuxCNC INI, " + (unit == 1.0 ? "mm" : "inch") + ")";
    return true;
}

// ---- grbl settings dump

// $N=value: true with N and the value's text for such a line.
bool grbl_setting(const std::string &text, int &n, std::string &value) {
    if (text.size() < 3 || text[0] != '$') return false;
    size_t at = 1;
    n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at < 6) n = n * 10 + (text[at++] - '0');
    if (at == 1) return false;
    size_t eq = text.find_first_not_of(" \t", at);
    if (eq == std::string::npos || text[eq] != '=') return false;
    value = trim(text.substr(eq + 1));
    return true;
}

bool is_grbl(const std::vector<STANOK_LINE> &lines) {
    int n;
    std::string value;
    for (const STANOK_LINE &l : lines)
        if (grbl_setting(l.text, n, value)) return true;
    return false;
}

bool grbl_parse(const std::vector<STANOK_LINE> &lines, const std::string &name, STANOK_T &m, std::string &error) {
    // $110 .. $112 max rates (mm/min), $120 .. $122 accelerations (mm/s²), $11 junction deviation (mm).
    const int wanted[7] = {110, 111, 112, 120, 121, 122, 11};
    double v[7] = {};
    bool have[7] = {};
    for (const STANOK_LINE &l : lines) {
        int n;
        std::string value;
        if (!grbl_setting(l.text, n, value)) continue;  // ok, [MSG:...], the banner: not settings
        for (int w = 0; w < 7; ++w) {
            if (n != wanted[w] || have[w]) continue;
            const bool zero_ok = w == 6;
            if (!parse_number(value, "(;", v[w]) || v[w] < 0 || (v[w] == 0 && !zero_ok)) {
                error = line_ref(name, l.no) + ": $" + std::to_string(n) + "=" + value + " is not a number " +
                        (zero_ok ? "of 0 or more" : "above 0");
                return false;
            }
            have[w] = true;
        }
    }
    for (int w = 0; w < 6; ++w)
        if (!have[w]) {
            error = name + ": the grbl settings have no $" + std::to_string(wanted[w]);
            return false;
        }
    for (int a = 0; a < 3; ++a) {
        m.vmax[a] = v[a] / 60.0;
        m.amax[a] = v[3 + a];
    }
    m.vlin = STANOK_INF;
    m.alin = STANOK_INF;
    m.rapid = STANOK_INF;
    m.jd = have[6] ? v[6] : STANOK_JD_DEFAULT;
    m.source = name + " (grbl settings)";
    return true;
}

}  // namespace

void STANOK_DEFAULT(STANOK_T &m) {
    for (int a = 0; a < 3; ++a) {
        m.vmax[a] = 5000.0 / 60.0;
        m.amax[a] = 500.0;
    }
    m.vlin = STANOK_INF;
    m.alin = STANOK_INF;
    m.rapid = 5000.0 / 60.0;
    m.jd = STANOK_JD_DEFAULT;
    m.source = "built-in default (every axis 5000 mm/min and 500 mm/s2, rapids 5000 mm/min)";
}

bool STANOK_PARSE(const std::string &text, const std::string &name, STANOK_T &m, std::string &error) {
    std::vector<STANOK_LINE> lines = split_lines(text);
    STANOK_T read;
    STANOK_DEFAULT(read);
    bool ok = is_grbl(lines) ? grbl_parse(lines, name, read, error) : ini_parse(lines, name, read, error);
    if (ok) m = read;
    return ok;
}

bool STANOK_READ(const std::string &path, STANOK_T &m, std::string &error) {
    TXT_FILE f;
    // Regular files only: a FIFO or device named by mistake must neither hang nor be read on.
    if (int err = TXT_OPEN_SOURCE(f, CP866_FROM_UTF8(path))) {
        error = err == EISDIR || err == ENODEV ? path + ": not a regular file"
                                               : "cannot open the machine description " + path;
        return false;
    }
    struct stat st;
    if (IO.fstat(f.fd, &st) != 0) st.st_size = 0;
    if (st.st_size > STANOK_FILE_MAX) {
        TXT_CLOSE(f);
        error = path + ": larger than " + std::to_string(STANOK_FILE_MAX) + " bytes; not a machine description";
        return false;
    }
    std::string text, line;
    while (text.size() <= static_cast<size_t>(STANOK_FILE_MAX) && TXT_READLN_LONG(f, line)) text += line + "\n";
    TXT_CLOSE(f);
    if (text.size() > static_cast<size_t>(STANOK_FILE_MAX)) {
        error = path + ": larger than " + std::to_string(STANOK_FILE_MAX) + " bytes; not a machine description";
        return false;
    }
    return STANOK_PARSE(text, path, m, error);
}

bool STANOK_LOAD(const std::string &what, STANOK_T &m, std::string &error) {
    if (what != "default") return STANOK_READ(what, m, error);
    STANOK_DEFAULT(m);
    return true;
}

bool STANOK_PARSE_JD(const std::string &text, double &mm) {
    double v;
    if (!parse_number(trim(text), "", v) || v < 0) return false;
    mm = v;
    return true;
}
