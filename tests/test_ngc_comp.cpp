// Cutter radius compensation and tool lengths in G-code and CL programs: the compensated path
// stored as frames (a square, a circle, a concave notch), what LinuxCNC refuses, G43/G49, and the
// same programs side by side with LinuxCNC's rs274 where it is installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/cls.h"
#include "formats/ngc.h"
#include "formats/rdwarn.h"
#include "formats/tooltab.h"
#include "sim/freza.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/frames.h"
#include "tests/tmpdir.h"

namespace {

using FRAME = TEST_FRAME;

std::vector<std::string> comp_told;
void comp_capture(const std::string &text) { comp_told.push_back(text); }

std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

struct CompTest : ::testing::Test {
    TEST_TMPDIR dir{"ngccomp"};
    void (*saved_warn)(const std::string &) = nullptr;

    void SetUp() override {
        KDR_INIT();
        FREZA_INIT();
        RD_WARN_RESET();
        comp_told.clear();
        saved_warn = RD_WARN;
        RD_WARN = comp_capture;
        TOOLTAB = TOOLTAB_T{};
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        TOOLTAB = TOOLTAB_T{};
        TOOL_DEFINED_HOOK = [](int) { return true; };
        TOOL_CUTTER_HOOK = [](int, float, float) {};
        KDR_DONE();
    }
    void tools(const std::string &table) {
        std::string error;
        ASSERT_TRUE(TOOLTAB_PARSE(table, "T.TBL", TOOLTAB, error)) << error;
    }
    std::vector<FRAME> load(const std::string &text, const std::string &name = "PART.NGC") {
        return TEST_READ_TEXT(name, text, name.find(".CLS") != std::string::npos ? WWODCLS : WWODNGC);
    }
};

struct P2 {
    double x, y;
};

// The points, in order, are frames of the path (others may stand between them).
void expect_through(const std::vector<FRAME> &f, const std::vector<P2> &points, const char *what) {
    size_t i = 0;
    for (const P2 &p : points) {
        while (i < f.size() && std::hypot(f[i].x - p.x, f[i].y - p.y) > 1e-3) ++i;
        ASSERT_LT(i, f.size()) << what << ": no frame at " << p.x << ", " << p.y;
        ++i;
    }
}

// Frames first .. last (0-based) lie on the circle about (cx, cy) of radius r.
void expect_on_circle(const std::vector<FRAME> &f, size_t first, size_t last, double cx, double cy, double r) {
    for (size_t i = first; i <= last && i < f.size(); ++i)
        EXPECT_NEAR(std::hypot(f[i].x - cx, f[i].y - cy), r, 1e-3) << "frame " << i + 1;
}

size_t find_frame(const std::vector<FRAME> &f, double x, double y) {
    for (size_t i = 0; i < f.size(); ++i)
        if (std::hypot(f[i].x - x, f[i].y - y) < 1e-3) return i;
    return f.size();
}

const char *SQUARE_OUTSIDE =
    "G21 G17 G90\nG0 X-20 Y-20 Z5\nG1 Z0 F100\nG41.1 D10\nG1 X0 Y0\nG1 Y50\nG1 X50\nG1 Y0\nG1 X0\n"
    "G40\nG1 X-20 Y-20\nM2\n";
const char *CIRCLE = "G21 G17 G90\nT3 M6\nG0 X20 Y40 Z0\nG41 D3\nG1 X20 Y0 F200\nG2 X20 Y0 I-20 J0\nG40\nG1 X40 Y40\nM2\n";
const char *NOTCH_NARROW =
    "G21 G17 G90\nG0 X-20 Y-20 Z5\nG1 Z0 F100\nG41.1 D10\nG1 X0 Y0\nG1 Y50\nG1 X20\nG1 Y30\nG1 X23\nG1 Y50\n"
    "G1 X50\nG1 Y0\nG1 X0\nG40 G1 X-20 Y-20\nM2\n";
const char *NOTCH_WIDE =
    "G21 G17 G90\nG0 X-20 Y-20 Z5\nG1 Z0 F100\nG41.1 D10\nG1 X0 Y0\nG1 Y50\nG1 X20\nG1 Y30\nG1 X35\nG1 Y50\n"
    "G1 X50\nG1 Y0\nG1 X0\nG40 G1 X-20 Y-20\nM2\n";

// Round the outside of a square: sides 5 mm out, each convex corner an arc of radius 5 about
// the corner, clockwise, the exit straight from the last offset point.
TEST_F(CompTest, SquareOutsideIsOffsetAndItsCornersRounded) {
    std::vector<FRAME> f = load(SQUARE_OUTSIDE);
    expect_through(f, {{-5, 2.0710678}, {-5, 50}, {0, 55}, {50, 55}, {55, 50}, {55, 0}, {50, -5}, {0, -5}, {-20, -20}},
                   "outside");
    size_t a = find_frame(f, -5, 50), b = find_frame(f, 0, 55);
    ASSERT_LT(b, f.size());
    ASSERT_GT(b, a + 1);  // the corner is chords, not one jump
    expect_on_circle(f, a + 1, b, 0, 50, 5);
    for (size_t i = a + 1; i <= b; ++i) EXPECT_EQ(f[i].kind, 2) << "frame " << i + 1;
    EXPECT_TRUE(comp_told.empty());
}

// A whole circle, the diameter from the tool table (G41 D3): outside, radius 20 + 5.
TEST_F(CompTest, CircleTakesItsDiameterFromTheToolTable) {
    tools("T3 P3 D10 Z0 ;flat\n");
    std::vector<FRAME> f = load(CIRCLE);
    size_t start = find_frame(f, 25, 0);
    ASSERT_LT(start, f.size());
    size_t end = start + 1;
    while (end < f.size() && f[end].kind == 2) ++end;
    ASSERT_GT(end - start, 20u);
    expect_on_circle(f, start, end - 1, 0, 0, 25);
    EXPECT_NEAR(f.back().x, 40, 1e-4);
    // Without the table the cutter table's D of tool 3 counts; cutter 3 has none: not offset.
    TOOLTAB = TOOLTAB_T{};
    KDR_INIT();
    RD_WARN_RESET();
    comp_told.clear();
    f = load(CIRCLE);
    EXPECT_LT(find_frame(f, 20, 0), f.size());
    EXPECT_EQ(find_frame(f, 25, 0), f.size());
    ASSERT_EQ(comp_told.size(), 1u);
    EXPECT_EQ(comp_told[0], cp("Коррекция на радиус: диаметр фрезы не известен, путь не смещен (файл PART.NGC, строка 4)"));
}

// A notch wider than the cutter is cut to its floor at the radius; a narrower one is refused at
// the block that cannot be reached, as LinuxCNC refuses it: the frames before it kept, no more.
TEST_F(CompTest, ConcaveNotchIsCutOrRefused) {
    std::vector<FRAME> f = load(NOTCH_WIDE);
    expect_through(f, {{25, 50}, {25, 35}, {30, 35}, {30, 50}, {35, 55}}, "wide notch");
    EXPECT_TRUE(comp_told.empty());
    KDR_INIT();
    RD_WARN_RESET();
    f = load(NOTCH_NARROW);
    ASSERT_FALSE(f.empty());
    EXPECT_NEAR(f.back().x, 25, 1e-4);
    EXPECT_NEAR(f.back().y, 35, 1e-4);
    ASSERT_EQ(comp_told.size(), 1u);
    EXPECT_EQ(comp_told[0], cp("Коррекция на радиус: фреза не войдет в вогнутый угол без зареза: чтение остановлено "
                                "(файл PART.NGC, строка 10)"));
}

// What LinuxCNC refuses under compensation stops the reading at that line.
TEST_F(CompTest, RefusalsUnderCompensationNameTheirLine) {
    struct CASE {
        const char *block;
        const char *told;
    };
    const CASE cases[] = {
        {"T2 M6", "При коррекции на радиус нельзя: смена инструмента"},
        {"G81 X5 Y5 R1 Z-1", "При коррекции на радиус нельзя: циклы сверления"},
        {"G28", "При коррекции на радиус нельзя: G28, G30"},
        {"G53 G0 Z0", "При коррекции на радиус нельзя: G53"},
        {"G43 H1", "При коррекции на радиус нельзя: G43, G49"},
        {"G18", "При коррекции на радиус нельзя: смена плоскости"},
        {"G42.1 D2", "Коррекция на радиус уже включена"},
        {"G3 X12 Y1 I1", "Коррекция на радиус: радиус фрезы не меньше радиуса дуги"},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.block);
        KDR_INIT();
        RD_WARN_RESET();
        comp_told.clear();
        std::vector<FRAME> f =
            load(std::string("G21 G17\nG0 X-20 Y0\nG41.1 D4\nG1 X0 Y0 F100\nG1 X10\n") + c.block + "\nG1 X20\nM2\n");
        ASSERT_FALSE(comp_told.empty());  // G28 without its home is told as such first
        EXPECT_EQ(comp_told.back(), cp(c.told) + cp(": чтение остановлено (файл PART.NGC, строка 6)"));
        ASSERT_GE(f.size(), 2u);  // the rapid and the entry stay
        for (const FRAME &r : f) EXPECT_LT(r.x, 15) << "nothing after the refused line";
    }
    KDR_INIT();
    RD_WARN_RESET();
    comp_told.clear();
    load("G0 X0 Y0\nG41.1 D10\nG1 X4\n");
    ASSERT_EQ(comp_told.size(), 1u);
    EXPECT_EQ(comp_told[0], cp("Коррекция на радиус: подход не длиннее радиуса фрезы: чтение остановлено (файл PART.NGC, строка 3)"));
}

// G43 takes the tool's length from the table: the tip, where the frames are, is that much lower
// in the program's coordinates until a move names its Z; G49 and G43.1 move it back and again.
TEST_F(CompTest, ToolLengthOffsetsMoveTheCurrentPosition) {
    tools("T1 P1 D6 Z25\nT2 P2 D8 Z40\n");
    std::vector<FRAME> f = load("G21\nT1 M6\nG43\nG0 X1\nG0 Z5\nG43 H2\nG0 X2\nG43.1 Z10\nG0 X3\nG49\nG0 X4\nM2\n");
    ASSERT_EQ(f.size(), 5u);
    const double z[] = {-25, 5, 5 - 15, -10 + 30, 20 + 10};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(f[i].z, z[i], 1e-4) << "frame " << i + 1;
    // No table: G43 moves nothing.
    TOOLTAB = TOOLTAB_T{};
    KDR_INIT();
    f = load("G21\nT1 M6\nG43 H1\nG0 X1\n");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].z, 0, 1e-6);
}

// Rows of a LinuxCNC tool table: T, P, offsets, D, a comment that may tell the corner radius.
TEST_F(CompTest, ToolTableRowsAndTheirErrors) {
    TOOLTAB_T t;
    std::string error;
    ASSERT_TRUE(TOOLTAB_PARSE("; a table\nT1 P1 D6.35 Z+12.5 ;1/4 flat\n\nt2 p2 x0 z-3 d10 ;10mm ball\n"
                              "T3 P3 D8 Z0 ;D8 BULL R1\nT4 P4 Z1\n",
                              "T.TBL", t, error))
        << error;
    ASSERT_EQ(t.tools.size(), 4u);
    EXPECT_EQ(t.tools[0].tool, 1);
    EXPECT_DOUBLE_EQ(t.tools[0].d, 6.35);
    EXPECT_DOUBLE_EQ(t.tools[0].z, 12.5);
    EXPECT_DOUBLE_EQ(t.tools[0].r, 0);
    EXPECT_EQ(t.tools[0].note, "1/4 flat");
    EXPECT_DOUBLE_EQ(t.tools[1].r, 5);  // ball: half the diameter
    EXPECT_DOUBLE_EQ(t.tools[1].z, -3);
    EXPECT_DOUBLE_EQ(t.tools[2].r, 1);
    EXPECT_FALSE(t.tools[3].has_d);
    EXPECT_FALSE(TOOLTAB_PARSE("T1 P1 D6\nT2 P2 DX\n", "T.TBL", t, error));
    EXPECT_EQ(error, "T.TBL, line 2: not a LinuxCNC tool table row \"T1 P1 D6 Z0 ;comment\"");
    EXPECT_FALSE(TOOLTAB_PARSE("P1 D6\n", "T.TBL", t, error));  // no tool number
    EXPECT_FALSE(TOOLTAB_LOAD("/no/such/table.tbl", error));
}

// The tool comments of the common post-processors, one row per shape, and comments that are
// no tool comment.
TEST_F(CompTest, ToolCommentShapes) {
    struct CASE {
        const char *comment;
        int line_tool;
        bool is_tool;
        int tool;
        double d, r;
        const char *shape;
    };
    const CASE cases[] = {
        {"T1 D=6. CR=0. - ZMIN=-5. - flat end mill", 0, true, 1, 6, 0, "Fusion/HSM"},
        {"T5 D=3.175 CR=1.5875 TAPER=0deg - ZMIN=-2. - ball end mill", 0, true, 5, 3.175, 1.5875, "Fusion/HSM"},
        {"T12 D=10. - ZMIN=-8. - ball end mill", 0, true, 12, 10, 5, "Fusion/HSM"},  // the kind tells the corner
        {"TOOL - 7 DIA. OFF. - 7 LEN. - 7 DIA. - 12.", 0, true, 7, 12, 0, "Mastercam"},
        {"TOOL 3 - DIA 10 - RAD 5 - BALL", 0, true, 3, 10, 5, "TOOL DIA RAD"},
        {"tool 4 - dia 8 - rad 0.5 - bull", 0, true, 4, 8, 0.5, "TOOL DIA RAD"},
        {"Tool: 9 D16 R2", 0, true, 9, 16, 2, "TOOL: D R"},
        {"D6 BULL R1", 2, true, 2, 6, 1, "T (D R)"},
        {"D6 BALL", 2, true, 2, 6, 3, "T (D R)"},
        {"DIA 8 FLAT", 4, true, 4, 8, 0, "T (DIA)"},
        {"D6 BULL R1", 0, false, 0, 0, 0, ""},            // no tool to give it to
        {"DRILL 3/4 CENTER", 1, false, 0, 0, 0, ""},
        {"T1 D=6. CR=4.", 0, false, 0, 0, 0, ""},        // a corner beyond half the diameter
        {"MILLING AN ENCLOSED POCKET", 3, false, 0, 0, 0, ""},
        {"TOOL 3 - DIA 0 - RAD 0", 0, false, 0, 0, 0, ""},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.comment);
        TOOL_NOTE_T t;
        ASSERT_EQ(TOOL_NOTE_PARSE(c.comment, c.line_tool, t), c.is_tool);
        if (!c.is_tool) continue;
        EXPECT_EQ(t.tool, c.tool);
        EXPECT_DOUBLE_EQ(t.d, c.d);
        EXPECT_DOUBLE_EQ(t.r, c.r);
        EXPECT_STREQ(t.shape, c.shape);
    }
}

// Tools without a cutter take one from the tool table or the program's tool comments, each told
// with where it came from; a cutter the user set is never replaced, the table wins over comments.
TEST_F(CompTest, CuttersTheProgramNamesFillOnlyTheCuttersNotSet) {
    TOOL_DEFINED_HOOK = FREZA_DEFINED;
    TOOL_CUTTER_HOOK = FREZA_FROM_FILE;
    tools("T5 P5 D8 Z0 ;8mm ball\nT6 P6 D4 Z0\n");
    load("(T1 D=6. CR=0. - ZMIN=-5. - flat end mill)\n"   // 1: cutter 1 is the user's
         "(T3 D=12. CR=1. - ZMIN=-5. - bull nose end mill)\n"  // 2
         "(T6 D=5. CR=0. - flat end mill)\n"                 // 3: the table has tool 6
         "T4 M6 (D6 BALL)\n"                                 // 4
         "T5 M6\nG0 X1\nT6 M6\nG0 X2\n");                    // 5 .. 8
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[1].D, 20);  // untouched
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[3].D, 12);
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[3].R, 1);
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[4].R, 3);
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[5].D, 8);
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[5].R, 4);
    EXPECT_FLOAT_EQ(FREZA_TAB.cutter[6].D, 4);
    EXPECT_TRUE(FREZA_DEFINED(5));
    std::vector<std::string> want = {
        cp("Фреза 3: диаметр 12, радиус 1 взяты из комментария программы (Fusion/HSM) (файл PART.NGC, строка 2)"),
        cp("Фреза 4: диаметр 6, радиус 3 взяты из комментария программы (T (D R)) (файл PART.NGC, строка 4)"),
        cp("Фреза 5: диаметр 8, радиус 4 взяты из таблицы инструментов (файл PART.NGC, строка 5)"),
        cp("Фреза 6: диаметр 4, радиус 0 взяты из таблицы инструментов (файл PART.NGC, строка 7)"),
    };
    EXPECT_EQ(comp_told, want);
}

// CL files: CUTCOM/LEFT with the CUTTER/ diameter offsets a part contour like G41; a section
// the compensation refuses is the CAM system's centre path already and is taken as it stands.
TEST_F(CompTest, ClCutcomCompensatesAContourAndKeepsACentrePath) {
    std::vector<FRAME> f = load(
        "CUTTER/10,0\nLOADTL/1\nFROM/-20,-20,5\nGOTO/-20,-20,0\nCUTCOM/LEFT\nGOTO/0,0,0\nGOTO/0,50,0\n"
        "GOTO/50,50,0\nGOTO/50,0,0\nGOTO/0,0,0\nCUTCOM/OFF\nGOTO/-20,-20,0\nFINI\n",
        "PART.CLS");
    expect_through(f, {{-5, 2.0710678}, {-5, 50}, {0, 55}, {50, 55}, {55, 0}, {0, -5}, {-20, -20}}, "CL square");
    EXPECT_TRUE(comp_told.empty());
    KDR_INIT();
    RD_WARN_RESET();
    f = load("CUTTER/10,0\nLOADTL/1\nFROM/20,0,0\nCUTCOM/LEFT\nGOTO/17,0,0\nCIRCLE/0,0,0,0,0,1,17\nGOTO/-17,0,0\n"
             "CUTCOM/OFF\nGOTO/-20,0,0\nFINI\n",
             "PART.CLS");
    ASSERT_FALSE(f.empty());
    for (const FRAME &r : f) EXPECT_LE(std::hypot(r.x, r.y), 20 + 1e-3);
    size_t top = 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].y > f[top].y) top = i;
    EXPECT_NEAR(f[top].y, 17, 1e-2);  // the arc as written, not 17 - 5 nor 17 + 5
    ASSERT_EQ(comp_told.size(), 1u);
    EXPECT_EQ(comp_told[0], cp("Коррекция на радиус: подход не длиннее радиуса фрезы: CUTCOM не применен, путь взят "
                                "как задан (центр фрезы) (файл PART.CLS, строка 5)"));
}

// ---------------------------------------------------------------- side by side with rs274

struct CANON {
    bool arc;
    double end[3], centre[3];
    int plane;  // 0 XY, 1 XZ, 2 YZ
};

const char *RS274 = "/usr/bin/rs274";

// rs274 -g with the tool table: its moves in mm. Runs of rs274 share its tool data, so one at a
// time (a lock every test that runs it can take).
std::vector<CANON> rs274_moves(const std::string &program, const std::string &table) {
    std::vector<CANON> out;
    std::string lock_path = (std::filesystem::temp_directory_path() / "torvelina-rs274.lock").string();
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    struct UNLOCK {
        int fd;
        ~UNLOCK() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lock};
    std::string cmd = std::string(RS274) + " -g -t '" + table + "' '" + program + "' 2>/dev/null </dev/null";
    std::FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    double scale = 1.0;
    int plane = 0;
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        if (l.find("CANON_UNITS_INCHES") != std::string::npos) scale = 25.4;
        if (l.find("CANON_UNITS_MM") != std::string::npos) scale = 1.0;
        if (l.find("CANON_PLANE_XZ") != std::string::npos) plane = 1;
        if (l.find("CANON_PLANE_YZ") != std::string::npos) plane = 2;
        if (l.find("CANON_PLANE_XY") != std::string::npos) plane = 0;
        double v[9];
        size_t at;
        if ((at = l.find("STRAIGHT_")) != std::string::npos) {
            size_t open = l.find('(', at);
            if (std::sscanf(l.c_str() + open, "(%lf, %lf, %lf", &v[0], &v[1], &v[2]) != 3) continue;
            out.push_back({false, {v[0] * scale, v[1] * scale, v[2] * scale}, {}, plane});
        } else if ((at = l.find("ARC_FEED(")) != std::string::npos) {
            if (std::sscanf(l.c_str() + at, "ARC_FEED(%lf, %lf, %lf, %lf, %lf, %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5]) != 6)
                continue;
            // first and second axis of the plane, then the normal: XY Z, ZX Y, YZ X
            static const int AX[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
            CANON c{true, {}, {}, plane};
            c.end[AX[plane][0]] = v[0] * scale;
            c.end[AX[plane][1]] = v[1] * scale;
            c.end[AX[plane][2]] = v[5] * scale;
            c.centre[AX[plane][0]] = v[2] * scale;
            c.centre[AX[plane][1]] = v[3] * scale;
            out.push_back(c);
        }
    }
    ::pclose(p);
    return out;
}

double dist3(const FRAME &f, const double p[3]) { return std::sqrt(std::pow(f.x - p[0], 2) + std::pow(f.y - p[1], 2) + std::pow(f.z - p[2], 2)); }

// Our frames follow rs274's moves one for one: a straight move is one frame at its end, an arc
// chords on its circle ending at its end (0.006 mm, chords 0.01 mm).
void expect_like_rs274(const std::vector<FRAME> &f, const std::vector<CANON> &moves) {
    ASSERT_FALSE(moves.empty());
    static const int AX[3][2] = {{0, 1}, {2, 0}, {1, 2}};
    size_t i = 0;
    for (size_t k = 0; k < moves.size(); ++k) {
        const CANON &m = moves[k];
        SCOPED_TRACE("rs274 move " + std::to_string(k + 1));
        if (!m.arc) {
            if (i > 0 && dist3(f[i - 1], m.end) < 0.006 && (i >= f.size() || dist3(f[i], m.end) >= 0.006)) continue;
            ASSERT_LT(i, f.size());
            ASSERT_LT(dist3(f[i], m.end), 0.006) << "ours " << f[i].x << " " << f[i].y << " " << f[i].z;
            ++i;
            continue;
        }
        int a0 = AX[m.plane][0], a1 = AX[m.plane][1];
        double r = std::hypot(m.end[a0] - m.centre[a0], m.end[a1] - m.centre[a1]);
        for (;; ++i) {
            ASSERT_LT(i, f.size()) << "the arc's end is never reached";
            double p[3] = {f[i].x, f[i].y, f[i].z};
            EXPECT_NEAR(std::hypot(p[a0] - m.centre[a0], p[a1] - m.centre[a1]), r, 0.01) << "frame " << i + 1;
            if (dist3(f[i], m.end) < 0.006) break;
        }
        ++i;
    }
    EXPECT_EQ(i, f.size()) << "frames beyond rs274's path";
}

struct Rs274Comp : CompTest {
    void SetUp() override {
        CompTest::SetUp();
        if (!std::filesystem::exists(RS274)) GTEST_SKIP() << "rs274 is not installed";
    }
    // The same program through both, the table in mm for us and in inches for rs274 (which
    // reads its tool table in inches when run alone).
    void compare(const std::string &program, const std::vector<std::pair<int, double>> &diameters) {
        std::string ours, theirs;
        for (auto [t, d] : diameters) {
            char row[128];
            std::snprintf(row, sizeof row, "T%d P%d D%.6f Z0\n", t, t, d);
            ours += row;
            std::snprintf(row, sizeof row, "T%d P%d D%.8f Z0\n", t, t, d / 25.4);
            theirs += row;
        }
        tools(ours);
        std::ofstream("rs274.tbl") << theirs;
        std::string path = program;
        if (program.find('\n') != std::string::npos) {
            std::ofstream("CMP.NGC") << program;
            path = "CMP.NGC";
        }
        std::vector<CANON> moves = rs274_moves(path, "rs274.tbl");
        KDR_INIT();
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        expect_like_rs274(load(text), moves);
    }
};

TEST_F(Rs274Comp, SquareCircleAndNotch) {
    {
        SCOPED_TRACE("square");
        compare(SQUARE_OUTSIDE, {});
    }
    {
        SCOPED_TRACE("circle");
        compare(CIRCLE, {{3, 10}});
    }
    {
        SCOPED_TRACE("wide notch");
        compare(NOTCH_WIDE, {});
    }
    {
        SCOPED_TRACE("narrow notch, refused");
        compare(NOTCH_NARROW, {});
    }
    {
        SCOPED_TRACE("inside, right, arcs");
        compare("G21 G17\nG0 X30 Y30 Z1\nG42.1 D6\nG1 X10 Y0 F300\nG1 X40\nG3 X50 Y10 R10\nG1 Y40\n"
                "G2 X40 Y50 I-10\nG1 X10\nG3 X0 Y40 J-10\nG1 Y10\nG3 X10 Y0 I10\nG40 G0 X30 Y30\nM2\n",
                {});
    }
    {
        SCOPED_TRACE("off and on again without a move: the entry aimed from the programmed point");
        compare("G21 G17\nG0 X-20 Y0 Z0\nG41.1 D10\nG1 X0 Y0 F100\nG1 X50\nG40\nG42.1 D4\nG1 X60 Y30\nG1 X0\n"
                "G40 G1 X-10 Y40\nM2\n",
                {});
    }
}

TEST_F(Rs274Comp, LinuxCncCompensationExamples) {
    const std::string dir = "/usr/share/linuxcnc/ncfiles/";
    if (!std::filesystem::exists(dir + "comp.ngc")) GTEST_SKIP() << "LinuxCNC's example programs are not installed";
    // comp.ngc and cds.ngc take tool 1, comp-g1.ngc tool 4 (one inch, as its comment says).
    for (const char *name : {"comp.ngc", "comp-g1.ngc", "comp311.ngc", "comp311_2.ngc", "cds.ngc"}) {
        SCOPED_TRACE(name);
        KDR_INIT();
        compare(dir + name, {{1, 2.54}, {4, 25.4}});
    }
}

}  // namespace
