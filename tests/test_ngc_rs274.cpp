// The RS274/NGC reader side by side with LinuxCNC's own interpreter: every example program
// that `rs274 -g` runs alone must load along the path it prints, move for move (end points
// within 0.006 mm, arc chords within 0.01 mm of the arc, kinds, feeds and tools equal), with
// its work offsets applied as the machine would. Skipped where rs274 or the programs are absent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/ngc.h"
#include "base/ngcmach.h"
#include "formats/rdwarn.h"
#include "formats/tooltab.h"
#include "base/kdr.h"
#include "tests/tmpdir.h"

namespace {

const char *RS274 = "/usr/bin/rs274";
const char *NCFILES = "/usr/share/linuxcnc/ncfiles";
const double END_TOL = 0.006;   // mm
const double CHORD_TOL = 0.01;  // mm
const double STAY_TOL = 0.003;  // mm: a move shorter stays where it is (rs274 prints 4 decimals of an inch)
const double PI = 3.14159265358979323846;

// One canonical move of rs274, in mm.
struct RS_MOVE {
    int kind = 0;           // 0 rapid, 1 feed, 2 clockwise, 3 counter-clockwise, 4 spline (not printed)
    double end[3] = {};
    double centre[3] = {};  // arcs
    int plane = 0;          // arcs: 0 XY, 1 ZX, 2 YZ, as the reader's planes
    int turns = 0;          // arcs: full turns beyond the first
    int feed = 0;           // feed moves, mm/min rounded
    int tool = 1;
    int line = 0;           // line of rs274's output
};

struct RS_RUN {
    bool ran = false;  // rs274 finished the program without an error
    std::string error;
    std::vector<RS_MOVE> moves;
};

// Numbers between the brackets of one canonical call.
std::vector<double> rs_args(const std::string &call) {
    std::vector<double> v;
    size_t open = call.find('('), close = call.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return v;
    std::string inner = call.substr(open + 1, close - open - 1);
    for (char &c : inner)
        if (c == ',') c = ' ';
    std::istringstream in(inner);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// Axes of each plane: first and second of the plane, then its normal (as the reader's).
const int PLANE_AXES[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};

// The work offsets the machine adds to rs274's positions, mm: machine = g5x + rotated(p + g92).
struct RS_OFFSETS {
    double g5x[3] = {}, g92[3] = {}, rotation = 0;  // rotation in degrees about the G5x origin
    void apply(double p[3]) const {
        double x = p[0] + g92[0], y = p[1] + g92[1];
        double c = std::cos(rotation * PI / 180), s = std::sin(rotation * PI / 180);
        p[0] = g5x[0] + x * c - y * s;
        p[1] = g5x[1] + x * s + y * c;
        p[2] = g5x[2] + p[2] + g92[2];
    }
};

// Turns rs274's canonical calls into moves: units, offsets, feed, feed mode, spindle speed, tool.
RS_RUN rs_parse(const std::string &out) {
    RS_RUN run;
    std::istringstream in(out);
    std::string text;
    RS_OFFSETS off;
    double scale = 1, feed = 0, speed = 0;
    int feed_mode = 0, plane = 0, tool = 1, selected = 0, line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::istringstream words(text);
        std::string number, block, call;
        if (!(words >> number >> block)) continue;
        std::getline(words, call);
        call.erase(0, call.find_first_not_of(' '));
        std::string name = call.substr(0, call.find('('));
        std::vector<double> a = rs_args(call);
        if (name == "USE_LENGTH_UNITS") {
            scale = call.find("INCHES") != std::string::npos ? 25.4 : call.find("CM") != std::string::npos ? 10 : 1;
        } else if (name == "SET_G5X_OFFSET" && a.size() >= 4) {
            for (int k = 0; k < 3; ++k) off.g5x[k] = a[k + 1] * scale;
        } else if (name == "SET_G92_OFFSET" && a.size() >= 3) {
            for (int k = 0; k < 3; ++k) off.g92[k] = a[k] * scale;
        } else if (name == "SET_XY_ROTATION" && !a.empty()) {
            off.rotation = a[0];
        } else if (name == "SET_FEED_RATE" && !a.empty()) {
            feed = a[0] * scale;
        } else if (name == "SET_FEED_MODE" && a.size() >= 2) {  // 1: per revolution
            feed_mode = static_cast<int>(a[1]);
        } else if (name == "SET_SPINDLE_SPEED" && a.size() >= 2) {
            speed = a[1];
        } else if (name == "SELECT_PLANE") {
            plane = call.find("XZ") != std::string::npos ? 1 : call.find("YZ") != std::string::npos ? 2 : 0;
        } else if (name == "SELECT_TOOL" && !a.empty()) {
            selected = static_cast<int>(a[0]);
        } else if ((name == "CHANGE_TOOL" || name == "CHANGE_TOOL_NUMBER") && !a.empty()) {
            int t = name == "CHANGE_TOOL" ? selected : static_cast<int>(a[0]);
            if (t >= 1 && t <= 40) tool = t;
        } else if (name == "STRAIGHT_TRAVERSE" || name == "STRAIGHT_FEED" || name == "STRAIGHT_PROBE") {
            if (a.size() < 3) continue;
            RS_MOVE m;
            m.kind = name == "STRAIGHT_TRAVERSE" ? 0 : 1;
            for (int k = 0; k < 3; ++k) m.end[k] = a[k] * scale;
            off.apply(m.end);
            m.feed = static_cast<int>(std::lround(feed_mode == 1 ? feed * speed : feed));
            m.tool = tool;
            m.line = line;
            run.moves.push_back(m);
        } else if (name == "ARC_FEED") {
            if (a.size() < 6) continue;
            RS_MOVE m;
            const int *ax = PLANE_AXES[plane];
            int rotation = static_cast<int>(a[4]);
            m.kind = rotation < 0 ? 2 : 3;
            m.turns = std::abs(rotation) - 1;
            m.plane = plane;
            m.end[ax[0]] = a[0] * scale;
            m.end[ax[1]] = a[1] * scale;
            m.end[ax[2]] = a[5] * scale;
            m.centre[ax[0]] = a[2] * scale;
            m.centre[ax[1]] = a[3] * scale;
            m.centre[ax[2]] = m.end[ax[2]];
            off.apply(m.end);
            off.apply(m.centre);
            m.feed = static_cast<int>(std::lround(feed_mode == 1 ? feed * speed : feed));
            m.tool = tool;
            m.line = line;
            run.moves.push_back(m);
        } else if (name == "NURBS_FEED") {
            RS_MOVE m;
            m.kind = 4;
            m.feed = static_cast<int>(std::lround(feed));
            m.tool = tool;
            m.line = line;
            run.moves.push_back(m);
        }
    }
    return run;
}

// The tool table both sides are given, so that tool lengths (G43) and diameters (G41/G42 D)
// agree: rs274 run alone is an inch machine and reads its table in inches, the reader's --tools
// table is in mm. The values are exact in both units.
struct RS_TOOL {
    int tool;
    double d_inch, z_inch;
};
// (tool 1 is the 1/16" end mill the examples write their moves for)
const RS_TOOL RS_TOOLS[] = {{1, 0.0625, 0.5}, {2, 0.375, 0.75}, {3, 0.5, 1.25}, {4, 0.125, 1.0}};

std::string rs_tool_table(double scale) {
    std::ostringstream o;
    o.precision(10);
    for (const RS_TOOL &t : RS_TOOLS)
        o << "T" << t.tool << " P" << t.tool << " D" << t.d_inch * scale << " Z" << t.z_inch * scale << "\n";
    return o.str();
}

// Gives the reader the table rs274 is given (TOOLTAB), in mm.
void give_reader_tools() {
    std::string error;
    ASSERT_TRUE(TOOLTAB_PARSE(rs_tool_table(25.4), "rs274.tbl", TOOLTAB, error)) << error;
}

// Runs rs274 on the program in its own directory, where its subroutine files are (no parameter
// file there: every offset zero, as the reader is told through NGC_VARS), with the tool table
// written into tools_dir.
RS_RUN rs_run(const std::string &program, const std::filesystem::path &tools_dir) {
    std::filesystem::path file(program);
    std::filesystem::path table = tools_dir / "rs274.tbl";
    {
        std::FILE *t = std::fopen(table.c_str(), "w");
        if (!t) return RS_RUN{};
        std::fputs(rs_tool_table(1).c_str(), t);
        std::fclose(t);
    }
    std::string cmd = "cd '" + file.parent_path().string() + "' && " + RS274 + " -t '" + table.string() + "' -g '" +
                      file.filename().string() + "' </dev/null 2>&1";
    RS_RUN run;
    // rs274 instances share the machine's tool memory and crash when run side by side (the
    // suite runs in parallel): one at a time
    int lock = ::open("/tmp/torvelina-rs274.lock", O_CREAT | O_RDWR, 0666);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    std::FILE *p = ::popen(cmd.c_str(), "r");
    std::string out;
    int status = -1;
    if (p) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        status = ::pclose(p);
    }
    if (lock >= 0) ::close(lock);
    if (!p) return run;
    run = rs_parse(out);
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::istringstream lines(out);
    std::string line;
    while (!run.ran && std::getline(lines, line))  // its message: the lines that are no canonical calls
        if (line.find(" N") == std::string::npos && line != "executing") run.error += line + "; ";
    return run;
}

struct FRAME {
    double p[3];
    float feed;
    int kind, tool;
};

std::vector<FRAME> load(const std::string &program) {
    KDR_COUNT = 0;
    RD_WARN_RESET();
    NGC_RETRACT_RESET();
    TXT_FILE f;
    std::vector<FRAME> out;
    if (!TXT_OPEN_READ(f, program)) return out;
    WWODNGC(f);
    TXT_CLOSE(f);
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        float x, y, z;
        FRAME r;
        KDR_GET(n, x, y, z, r.feed, r.kind, r.tool);
        r.p[0] = x;
        r.p[1] = y;
        r.p[2] = z;
        out.push_back(r);
    }
    return out;
}

double dist(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::string where(const RS_MOVE &m) {
    std::ostringstream o;
    o << "rs274 output line " << m.line << " (end " << m.end[0] << " " << m.end[1] << " " << m.end[2] << ")";
    return o.str();
}

std::string at(const FRAME &f, size_t j) {
    std::ostringstream o;
    o << "frame " << j + 1 << " (" << f.p[0] << " " << f.p[1] << " " << f.p[2] << " kind " << f.kind << " feed "
      << f.feed << " tool " << f.tool << ")";
    return o.str();
}

// The frame's feed is a 16-bit integer: a feed above its top is stored as the top, the most the
// record can say; anything below must agree within the rounding.
const int KDR_FEED_TOP = 32767;

bool feed_agrees(const FRAME &f, const RS_MOVE &m) {
    long stored = std::lround(f.feed);
    if (m.feed >= KDR_FEED_TOP) return stored == KDR_FEED_TOP;
    return std::abs(stored - m.feed) <= 1;
}

// Angle of p about the arc's centre in its plane.
double arc_angle(const RS_MOVE &m, const double p[3]) {
    const int *ax = PLANE_AXES[m.plane];
    return std::atan2(p[ax[1]] - m.centre[ax[1]], p[ax[0]] - m.centre[ax[0]]);
}

double arc_radius(const RS_MOVE &m, const double p[3]) {
    const int *ax = PLANE_AXES[m.plane];
    return std::hypot(p[ax[0]] - m.centre[ax[0]], p[ax[1]] - m.centre[ax[1]]);
}

// Checks the chords of one arc, from frame j on; on success j is past its last frame.
std::string match_arc(const RS_MOVE &m, const double start[3], const std::vector<FRAME> &fr, size_t &j) {
    double r0 = arc_radius(m, start), r1 = arc_radius(m, m.end);
    double a0 = arc_angle(m, start), a1 = arc_angle(m, m.end);
    double sweep = m.kind == 3 ? a1 - a0 : a0 - a1;
    while (sweep <= 1e-9) sweep += 2 * PI;
    sweep += 2 * PI * m.turns;
    double swept = 0, prev_angle = a0;
    const double *prev = start;
    for (; j < fr.size(); ++j) {
        const FRAME &f = fr[j];
        if (f.kind != m.kind) return "kind differs at " + at(f, j) + " on arc " + where(m);
        double a = arc_angle(m, f.p);
        double step = m.kind == 3 ? a - prev_angle : prev_angle - a;
        while (step < -1e-9) step += 2 * PI;
        swept += step;
        prev_angle = a;
        double want_r = r0 + (r1 - r0) * std::min(1.0, swept / sweep);
        if (std::fabs(arc_radius(m, f.p) - want_r) > END_TOL) return "off the arc at " + at(f, j) + ", " + where(m);
        double sag = want_r * (1 - std::cos(step / 2));
        if (sag > CHORD_TOL + END_TOL) return "chord too high at " + at(f, j) + ", " + where(m);
        if (!feed_agrees(f, m))
            return "feed differs at " + at(f, j) + ", " + where(m) + " feed " + std::to_string(m.feed);
        if (f.tool != m.tool) return "tool differs at " + at(f, j) + ", " + where(m);
        prev = f.p;
        double slack = std::max(1e-3, END_TOL / std::max(want_r, 1e-3));  // the printed centre is rounded
        if (swept > sweep - slack && dist(f.p, m.end) <= END_TOL) {
            ++j;
            return "";
        }
        if (swept > sweep + std::max(0.01, 2 * slack)) return "arc runs past its end at " + at(f, j) + ", " + where(m);
    }
    (void)prev;
    return "frames end inside the arc " + where(m);
}

// Walks rs274's moves and the frames together; empty when they agree.
std::string compare(const RS_RUN &rs, const std::vector<FRAME> &fr) {
    double pos[3] = {0, 0, 0};
    size_t j = 0;
    for (size_t i = 0; i < rs.moves.size(); ++i) {
        const RS_MOVE &m = rs.moves[i];
        // a move that stays where the tool is changes no path: either side may leave it out
        bool stays = m.kind <= 1 && dist(m.end, pos) <= STAY_TOL;
        while (j < fr.size() && dist(fr[j].p, pos) <= STAY_TOL && !stays) ++j;
        if (stays && (j >= fr.size() || dist(fr[j].p, pos) > STAY_TOL)) continue;
        if (m.kind == 4) {  // the splines' points are not printed: their chords run up to the next move
            while (i + 1 < rs.moves.size() && rs.moves[i + 1].kind == 4) ++i;
            const RS_MOVE *next = i + 1 < rs.moves.size() ? &rs.moves[i + 1] : nullptr;
            while (j < fr.size() && fr[j].kind == 1 &&
                   !(next && next->kind <= 1 && dist(fr[j].p, next->end) <= END_TOL && fr[j].kind == next->kind))
                pos[0] = fr[j].p[0], pos[1] = fr[j].p[1], pos[2] = fr[j].p[2], ++j;
            continue;
        }
        if (j >= fr.size()) return "frames end before " + where(m);
        if (m.kind >= 2) {
            std::string e = match_arc(m, pos, fr, j);
            if (!e.empty()) return e;
        } else {
            const FRAME &f = fr[j];
            if (f.kind != m.kind) return "kind differs at " + at(f, j) + ", " + where(m);
            if (dist(f.p, m.end) > END_TOL) return "end differs at " + at(f, j) + ", " + where(m);
            if (m.kind == 1 && !feed_agrees(f, m))
                return "feed differs at " + at(f, j) + ", " + where(m) + " feed " + std::to_string(m.feed);
            if (f.tool != m.tool) return "tool differs at " + at(f, j) + ", " + where(m);
            ++j;
        }
        for (int k = 0; k < 3; ++k) pos[k] = m.end[k];
    }
    while (j < fr.size() && dist(fr[j].p, pos) <= STAY_TOL) ++j;
    if (j < fr.size()) return "frames left over from " + at(fr[j], j);
    return "";
}

// The programs of the goal; those that wait for something (the reason beside them) still run,
// and are passed over (with the first difference) while they differ.
struct PROGRAM {
    const char *name;
    const char *waits_for;  // nullptr: must agree today
};

const PROGRAM PROGRAMS[] = {
    {"3D_Chips", nullptr},    {"daisy", nullptr},      {"flowsnake", nullptr},  {"hole-circle", nullptr},
    {"polar", nullptr},       {"spiral", nullptr},     {"systems", nullptr},    {"toplevel", nullptr},
    {"comp", nullptr},        {"comp-g1", nullptr},    {"cds", nullptr},        {"arcspiral", nullptr},
    {"b-index", nullptr},     {"plasmatest", nullptr}, {"3dtest", nullptr},     {"tort", nullptr},
    {"threading", nullptr},   {"gridprobe", nullptr},  {"useful-subroutines", nullptr},
    {"gmoccapy_2_tools_with_cutter_radius_compensation", nullptr},
    {"x-trim", "a probe that trips where rs274 alone feigns it, 0.254 mm before the target (the reader, "
               "knowing no part, takes the target; G92 Z0 carries the difference on)"},
    {"skeleton", "an rs274 that keeps the tool length of a G43 on its tool change's line (alone, it re-reads "
                 "its position after the change as if the spindle had risen by the new length; a machine's "
                 "tip stands that much lower, as the reader has it)"},
    {"smartprobe", "probes that trip where rs274 alone feigns it, 0.254 mm before each target, the next "
                   "probe starting there"},
};

// The reader as rs274 alone runs: every offset and stored position zero, messages quiet, the
// test's tool table; what it changed given back.
struct RS274_READER {
    NGC_VARS_T saved_vars;
    TOOLTAB_T saved_tools;
    void (*saved_warn)(const std::string &) = nullptr;

    void take() {
        KDR_INIT();
        saved_vars = NGC_VARS;
        NGC_VARS = NGC_VARS_T{};
        NGC_VARS.known = true;
        saved_warn = RD_WARN;
        RD_WARN = [](const std::string &) {};
        NGC_TOLERANCE = 0.01f;
        saved_tools = TOOLTAB;
        give_reader_tools();
    }
    void give_back() {
        TOOLTAB = saved_tools;
        RD_WARN = saved_warn;
        NGC_VARS = saved_vars;
        KDR_DONE();
    }
};

struct NgcRs274Test : ::testing::TestWithParam<PROGRAM> {
    TEST_TMPDIR dir{"rs274"};
    RS274_READER reader;
    void SetUp() override { reader.take(); }
    void TearDown() override { reader.give_back(); }
};

TEST_P(NgcRs274Test, LoadsAlongRs274sPath) {
    const PROGRAM &p = GetParam();
    std::string path = std::string(NCFILES) + "/" + p.name + ".ngc";
    if (!std::filesystem::exists(RS274)) GTEST_SKIP() << "no rs274";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    RS_RUN rs = rs_run(path, dir.path);
    if (!rs.ran) GTEST_SKIP() << "rs274 does not run " << p.name << " alone: " << rs.error;
    ASSERT_FALSE(rs.moves.empty()) << p.name;
    std::string diff = compare(rs, load(path));
    if (p.waits_for && !diff.empty()) GTEST_SKIP() << p.name << " waits for " << p.waits_for << ": " << diff;
    EXPECT_EQ(diff, "") << p.name << ", " << rs.moves.size() << " moves";
}

INSTANTIATE_TEST_SUITE_P(LinuxcncExamples, NgcRs274Test, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<PROGRAM> &i) {
                             std::string n = i.param.name;
                             for (char &c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// Small programs of our own, one construct each, side by side with rs274 the same way.
struct FIXTURE {
    const char *name, *text;
};

const FIXTURE FIXTURES[] = {
    {"polar", "G21 G90 G17 F100\nG0 X3 Y4\nG1 ^90\nG1 @10\nG91 G1 @1 ^90\nG1 ^90\nG90 G0 @10 ^45 Z5\n"
              "G10 L2 P1 X10 Y10\nG1 @5 ^30\nG91 G1 @1\nM2\n"},
    {"polar_cycle", "G20 G90\nG0 X0 Y0 Z0\nG0 X2.5 Y0\nG81 R.1 Z-0.5 F60\n^120\n^240\nG90 @1 ^33\n"
                    "G91 G81 @1 R.1 Z-0.5 L5\nG90 G0 X2 Y0\nG91 G81 ^30 R.1 Z-0.5 L12\nM2\n"},
    {"cycles_g99", "G21 G90 G17 F100 S500 M3\nG0 X0 Y0 Z10\nG99 G81 X5 Y5 Z-3 R2\nX8\nG82 X11 Z-3 R2 P1\n"
                   "G73 X14 Z-3 R2 Q1.5\nG83 X17 Z-3 R2 Q1\nG84 X20 Z-3 R2\nG85 X23 Z-3 R2\n"
                   "G86 X26 Z-3 R2 P1\nG89 X29 Z-3 R2 P0.5\nG87 X32 Z-3 R2 I0.5 J0 K-0.5\n"
                   "G88 X35 Z-3 R2 P1\nX38\nG80\nG0 Z10\nM5\nM4\nG74 X40 Y5 Z-3 R2\nG80\nM2\n"},
    {"cycles_g98", "G21 G90 G17 F100 S500 M3\nG0 X0 Y0 Z10\nG98 G81 X5 Y5 Z-3 R2\nG82 X11 Z-3 R2 P1\n"
                   "G73 X14 Z-3 R2 Q1.5\nG83 X17 Z-3 R2 Q1\nG84 X20 Z-3 R2\nG85 X23 Z-3 R2\n"
                   "G86 X26 Z-3 R2 P1\nG89 X29 Z-3 R2 P0.5\nG87 X32 Z-3 R2 I0.5 J0 K-0.5\n"
                   "G80 G0 Z10\nG91 G85 X3 Z-5 R-2 L3\nG90 G80\nG0 Z10\nM4\nG98 G74 X50 Y5 Z-3 R2\nG80\nM2\n"},
    {"cycles_planes", "G21 G90 F100 S500 M3\nG18 G0 X0 Y10 Z0\nG99 G81 X5 Z5 Y-3 R2\nG85 X8 Y-3 R2\n"
                      "G80 G19 G0 X10 Y0 Z0\nG98 G86 Y5 Z5 X-3 R2 P1\nG80\nM2\n"},
    {"inverse_time", "G21 G93 G1 X10 F2\nG2 X20 Y0 I5 J0 F1\nG1 X30 Y10 Z-1 F3\nG94 G1 X0 F300\nM2\n"},
    {"per_revolution", "G21 S1000 M3 G95 G1 X10 F0.1\nG1 X20\nS500 G1 X30\nG94 F200 G1 X0\nM2\n"},
    {"homes", "G21 G0 X5 Y5 Z5\nG28.1\nG0 X10\nG28 Z20\nG0 X1 Y2 Z3\nG30.1\nG0 X9\nG30\nG28 X4\n"
              "G28\nG0 X1 Y1 Z1\nM2\n"},
    {"offsets", "G21 G10 L2 P1 X10 Y10\nG0 X0 Y0\nG0 X5 Y5 Z1\nG10 L20 P2 X0 Y0\nG55 G0 X5\nG54 G0 X1\n"
                "G92 X0\nG0 X3\nG92.1\nG0 X0\nG10 L1 P1 Z5 R1\nG10 L10 P1 Z2\nG10 L11 P1 Z3\nG0 X2\n"
                "G53 G0 X0 Y0 Z0\nM2\n"},
    // (rs274 alone stops a probe 0.254 mm short of its target, where it trips: each probe is
    // followed here by a move that names every axis)
    {"probe", "G21 G38.2 Z-5 F100\nG0 X0 Y0 Z10\nG38.3 X5 F50\nG0 X5 Y0 Z20\nG38.4 Y5 Z0\nG0 X0 Y0 Z20\n"
              "G38.5 X3\nG0 X0 Y0 Z0\nM2\n"},
    {"axes", "G21 G0 X1 A30\nG1 X2 B10 F100\nG1 X3 Y1 A0 B0\nM2\n"},
    {"modes", "G21 G64 P0.01 Q0.01\nG1 X1 F100\nG61\nG1 X2\nG61.1\nG1 X3\nG64\nG1 X4\nM2\n"},
    {"splines", "G21 G90 F100\nG0 X0 Y0\nG5 I0 J10 P0 Q-10 X10 Y10\nG5 P0 Q-10 X20 Y20\nG1 X25\n"
                "G5.1 X35 Y20 I5 J5\nG1 X40\nG5.2 X40 Y30 P1 L3\nX50 Y30 P2\nX50 Y20 P1\nG5.3\nG1 X60\nM2\n"},
    {"planes", "G21 F100\nG18 G2 I5 K0 X10 Z0\nG0 X5 Y0 Z25\nG0 X0 Y1.5 Z21.5\n"
               "G17 G2 F270 I-1.5 J-2.598076 X0 Y1.5 Z21.5\nG19 G3 J0 K5 Y1.5 Z31.5\nG17 G3 I1 X0 Y1.5\nM2\n"},
    {"tools", "G21 T2 M6\nG0 X1\nT3 M6\nG1 X2 F100\nT1\nG1 X3\nM6\nG1 X4\nM2\n"},
    // after G40 the next move leaves the offset point for the programmed one, but a tool change
    // in between takes the cutter's own position
    {"comp_off", "G20 G0 X0 Y0 Z0.1\nT1 M6\nG41 G0 X0.5 Y0\nG1 X1 F10\nG0 Z0.2\nG40\nG0 Z0.3\n"
                 "G41 G0 X1.5 Y0\nG1 X2\nG0 Z0.2\nG40\nT2 M6\nG0 Z0.3\nG0 X0 Y0\nM2\n"},
};

struct NgcRs274FixtureTest : ::testing::TestWithParam<FIXTURE> {
    TEST_TMPDIR dir{"rs274fix"};
    RS274_READER reader;
    void SetUp() override { reader.take(); }
    void TearDown() override { reader.give_back(); }
};

TEST_P(NgcRs274FixtureTest, LoadsAlongRs274sPath) {
    if (!std::filesystem::exists(RS274)) GTEST_SKIP() << "no rs274";
    const FIXTURE &p = GetParam();
    std::string path = (dir.path / (std::string(p.name) + ".ngc")).string();
    {
        std::FILE *out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(p.text, out);
        std::fclose(out);
    }
    RS_RUN rs = rs_run(path, dir.path);
    ASSERT_TRUE(rs.ran) << p.name << ": " << rs.error;
    ASSERT_FALSE(rs.moves.empty()) << p.name;
    EXPECT_EQ(compare(rs, load(path)), "") << p.name << ", " << rs.moves.size() << " moves";
}

INSTANTIATE_TEST_SUITE_P(Constructs, NgcRs274FixtureTest, ::testing::ValuesIn(FIXTURES),
                         [](const ::testing::TestParamInfo<FIXTURE> &i) { return std::string(i.param.name); });

// The comparison itself must catch a path that strays: a program checked against a frame
// list that was tampered with.
TEST(NgcRs274Compare, CatchesEveryKindOfDifference) {
    RS_RUN rs = rs_parse(
        "1 N..... USE_LENGTH_UNITS(CANON_UNITS_MM)\n"
        "2 N..... SET_FEED_RATE(300.0000)\n"
        "3 N..... STRAIGHT_TRAVERSE(10.0000, 0.0000, 5.0000, 0.0000, 0.0000, 0.0000)\n"
        "4 N..... STRAIGHT_FEED(10.0000, 0.0000, -1.0000, 0.0000, 0.0000, 0.0000)\n"
        "5 N..... ARC_FEED(0.0000, 10.0000, 0.0000, 0.0000, 1, -1.0000, 0.0000, 0.0000, 0.0000)\n");
    ASSERT_EQ(rs.moves.size(), 3u);
    std::vector<FRAME> good = {{{10, 0, 5}, 1000, 0, 1}, {{10, 0, -1}, 300, 1, 1}};
    const int chords = 200;
    for (int k = 1; k <= chords; ++k) {
        double a = PI / 2 * k / chords;
        good.push_back({{10 * std::cos(a), 10 * std::sin(a), -1}, 300, 3, 1});
    }
    EXPECT_EQ(compare(rs, good), "");
    struct CASE {
        const char *what;
        size_t frame;
        int axis;
        double shift;
        int kind, tool;
        float feed;
    };
    const CASE cases[] = {
        {"end point", 1, 0, 0.01, 1, 1, 300},  {"kind", 1, 0, 0, 0, 1, 300}, {"feed", 1, 0, 0, 1, 1, 250},
        {"tool", 1, 0, 0, 1, 2, 300},          {"arc point", 100, 0, 0.05, 3, 1, 300},
        {"arc kind", 100, 0, 0, 2, 1, 300},
    };
    for (const CASE &c : cases) {
        std::vector<FRAME> bad = good;
        bad[c.frame].p[c.axis] += c.shift;
        bad[c.frame].kind = c.kind;
        bad[c.frame].tool = c.tool;
        bad[c.frame].feed = c.feed;
        EXPECT_NE(compare(rs, bad), "") << c.what;
    }
    std::vector<FRAME> coarse(good.begin(), good.begin() + 2);
    coarse.push_back({{0, 10, -1}, 300, 3, 1});  // one chord for a quarter circle
    EXPECT_NE(compare(rs, coarse), "");
    std::vector<FRAME> shorter(good.begin(), good.end() - 1);
    EXPECT_NE(compare(rs, shorter), "");
    std::vector<FRAME> longer = good;
    longer.push_back({{5, 5, 5}, 1000, 0, 1});
    EXPECT_NE(compare(rs, longer), "");

    // a feed above what the record holds is stored as its top; a lower stored feed is still wrong
    RS_RUN fast = rs_parse(
        "1 N..... USE_LENGTH_UNITS(CANON_UNITS_MM)\n"
        "2 N..... SET_FEED_RATE(1000000.0000)\n"
        "3 N..... STRAIGHT_FEED(10.0000, 0.0000, 0.0000, 0.0000, 0.0000, 0.0000)\n");
    ASSERT_EQ(fast.moves.size(), 1u);
    EXPECT_EQ(compare(fast, {{{10, 0, 0}, 32767, 1, 1}}), "");
    EXPECT_NE(compare(fast, {{{10, 0, 0}, 32766, 1, 1}}), "");
    EXPECT_NE(compare(fast, {{{10, 0, 0}, 1000, 1, 1}}), "");
}

}  // namespace
