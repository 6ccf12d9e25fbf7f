// Tests of the APT CL source reader: GOTO forms, continuation and comments,
// feeds and units, tools and cutters, CIRCLE arcs, CYCLE holes, warnings and
// the third-party sample files.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/cls.h"
#include "formats/tooltab.h"
#include "formats/ngc.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/frames.h"
#include "tests/tmpdir.h"

namespace {

const double PI = 3.14159265358979323846;

using FRAME = TEST_FRAME;

using POINT = TEST_POINT;

std::vector<std::string> cls_told;
void cls_capture(const std::string &text) { cls_told.push_back(text); }

// A cutter table of the test's own: which tools have values, and what was offered.
struct OFFER {
    int tool;
    float d, r;
};
bool cls_defined[41];
std::vector<OFFER> cls_offers;
bool cls_test_defined(int t) { return cls_defined[t]; }
void cls_test_cutter(int t, float d, float r) {
    cls_offers.push_back({t, d, r});
    cls_defined[t] = true;
}

std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

struct ClsTest : ::testing::Test {
    TEST_TMPDIR dir{"cls"};
    void (*saved_warn)(const std::string &) = nullptr;
    void (*saved_cutter)(int, float, float) = nullptr;
    bool (*saved_defined)(int) = nullptr;

    void SetUp() override {
        KDR_INIT();
        RD_WARN_RESET();
        cls_told.clear();
        cls_offers.clear();
        for (bool &d : cls_defined) d = false;
        saved_warn = RD_WARN;
        saved_cutter = TOOL_CUTTER_HOOK;
        saved_defined = TOOL_DEFINED_HOOK;
        RD_WARN = cls_capture;
        NGC_TOLERANCE = 0.01f;
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        TOOL_CUTTER_HOOK = saved_cutter;
        TOOL_DEFINED_HOOK = saved_defined;
        KDR_DONE();
    }
    void plug_cutters() {
        TOOL_CUTTER_HOOK = cls_test_cutter;
        TOOL_DEFINED_HOOK = cls_test_defined;
    }
    void read(const std::string &text, const std::string &name = "PART.CLS") {
        {
            std::ofstream out(name, std::ios::binary);
            out << text;
        }
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, name));
        WWODCLS(f);
        TXT_CLOSE(f);
    }
    static std::vector<FRAME> frames() { return TEST_FRAMES(); }
    std::vector<FRAME> load(const std::string &text) {
        read(text);
        return frames();
    }
    void fresh() {
        KDR_COUNT = 0;
        RD_WARN_RESET();
        cls_told.clear();
    }
};

void expect_points(const std::vector<FRAME> &got, const std::vector<POINT> &want, const std::string &what) {
    TEST_EXPECT_POINTS(got, want, what, 1e-4);
}

std::string told_text() {
    std::string all;
    for (const std::string &t : cls_told) all += CP866_TO_UTF8(t) + "\n";
    return all;
}

// ---------------------------------------------------------------- statements

TEST_F(ClsTest, GotoForms) {
    const struct {
        const char *name, *program;
        std::vector<POINT> want;
    } cases[] = {
        {"no blanks", "GOTO/1,2,3\n", {{1, 2, 3, 1}}},
        {"blanks around the slash", "GOTO / 1, 2, 3\n", {{1, 2, 3, 1}}},
        {"blank after the slash, trailing blanks", "GOTO/ 1,2,3   \r\n", {{1, 2, 3, 1}}},
        {"six values, vertical axis", "GOTO/1,2,3,0,0,1\n", {{1, 2, 3, 1}}},
        {"two values keep Z", "GOTO/1,2,3\nGOTO/4,5\n", {{1, 2, 3, 1}, {4, 5, 3, 1}}},
        {"points without decimals and exponents", "GOTO/15.,-.5,1.5E+01\n", {{15, -0.5, 15, 1}}},
        {"FROM is a rapid start", "FROM/1,2,3\nGOTO/4,5,6\n", {{1, 2, 3, 0}, {4, 5, 6, 1}}},
        {"lower case words", "goto/1,2,3\n", {{1, 2, 3, 1}}},
        {"continuation", "GOTO / 1, $\n  2, 3\n", {{1, 2, 3, 1}}},
        {"comments", "$$ a remark\nGOTO/1,2,3 $$ where to\n", {{1, 2, 3, 1}}},
        {"a comment continued over lines", "$$-> CSYS / 1, 0, 0,  $\n  0, 1, 0,  $\n  0, 0, 1\nGOTO/1,1,1\n",
         {{1, 1, 1, 1}}},
        {"a comment continued by $$", "$$-> CSYS / 1, 0, 0,  $$\n  0, 1, 0\nGOTO/1,1,1\n", {{1, 1, 1, 1}}},
        {"ignored words", "PARTNO / P1\nMACHIN / MILL, 1\nINSERT/[HOLDER=X] 6MM DRILL\nSPINDL/4010,RPM,CLW\n"
                          "COOLNT/FLOOD\nTLAXIS/ 0,0,1\nCSI_SET_FLUTE_LENGTH/2.\nSELECT/TOOL,16\n"
                          "MOVE_ATTRIB/ LEADIN\nOPFEATSTART/Hole [Drill]\nPPRINT HELLO, WORLD\nGOTO/1,1,1\n",
         {{1, 1, 1, 1}}},
        {"END ends", "GOTO/1,1,1\nEND\nGOTO/2,2,2\n", {{1, 1, 1, 1}}},
        {"FINI ends", "GOTO/1,1,1\nFINI\nGOTO/2,2,2\n", {{1, 1, 1, 1}}},
    };
    for (const auto &c : cases) {
        fresh();
        expect_points(load(c.program), c.want, c.name);
        EXPECT_TRUE(cls_told.empty()) << c.name << ": " << told_text();
    }
}

// A token's value as the library's correct reader gives it.
double cls_general_value(std::string token) {
    if (!token.empty() && token[0] == '+') token.erase(0, 1);
    double d = NAN;
    std::from_chars(token.data(), token.data() + token.size(), d);
    return d;
}

// Numbers in every spelling, read the quick way or the general one: each the single of the
// library's reading, bit for bit; a token that is no number is a word, and the numbers after it
// take its place.
TEST_F(ClsTest, NumbersInEverySpellingAsTheLibraryReadsThem) {
    const char *const numbers[] = {"1.", ".5", "-0", "-.5", "+3", "1E3", "1e-3", "+.5e+1", "12.5000", "0.1",
                                   "-0.0000", "0.30000000000000004", "12345678.9012345", "1234567.890123456",
                                   "16777217", "0.000000059604644775390625", "99999.999999999", "007"};
    for (const char *n : numbers) {
        for (const char *form : {"GOTO/%s,2,3\n", "GOTO / %s , 2 ,3\n", "goto/ %s\t2 3 $$ c\n", "GOTO/%s,$\n2,3\n"}) {
            char program[128];
            std::snprintf(program, sizeof program, form, n);
            fresh();
            std::vector<FRAME> got = load(program);
            ASSERT_EQ(got.size(), 1u) << program;
            const float want = static_cast<float>(cls_general_value(n));
            EXPECT_EQ(std::memcmp(&got[0].x, &want, sizeof want), 0) << program << got[0].x << " not " << want;
            EXPECT_EQ(got[0].y, 2.0f) << program;
            EXPECT_EQ(got[0].z, 3.0f) << program;
        }
    }
    for (const char *word : {"1.5D2", "1-2", ".", "-", "1..2", "5x"}) {
        fresh();
        expect_points(load(std::string("GOTO/") + word + ",2,3\n"), {{2, 3, 0, 1}}, word);
    }
}

TEST_F(ClsTest, RapidIsForTheNextMotionOnly) {
    std::vector<FRAME> f = load("FEDRAT/200\nRAPID\nGOTO/1,0,0\nGOTO/2,0,0\nRAPID/\nGOTO/3,0,0\nGOTO/4,0,0\n");
    expect_points(f, {{1, 0, 0, 0}, {2, 0, 0, 1}, {3, 0, 0, 0}, {4, 0, 0, 1}}, "rapid");
    EXPECT_EQ(f[0].feed, 1000);
    EXPECT_EQ(f[1].feed, 200);
    EXPECT_EQ(f[2].feed, 1000);
}

TEST_F(ClsTest, FeedsAndUnits) {
    const struct {
        const char *name, *program;
        float feed;
        POINT at;
    } cases[] = {
        {"value then MMPM", "FEDRAT/ 100, MMPM\nGOTO/1,2,3\n", 100, {1, 2, 3, 1}},
        {"MMPM then value", "FEDRAT/ MMPM,171.09\nGOTO/1,2,3\n", 171, {1, 2, 3, 1}},
        {"IPM", "FEDRAT/10,IPM\nGOTO/1,2,3\n", 254, {1, 2, 3, 1}},
        {"inches without a unit word", "UNITS/INCHES\nFEDRAT/ 10\nGOTO/1,2,3\n", 254, {25.4, 50.8, 76.2, 1}},
        {"inches, feed in MMPM", "UNITS / INCHES\nFEDRAT/10,MMPM\nGOTO/1,0,0\n", 10, {25.4, 0, 0, 1}},
        {"UNIT/MM", "UNITS/INCHES\nUNIT/MM\nFEDRAT/50\nGOTO/1,2,3\n", 50, {1, 2, 3, 1}},
    };
    for (const auto &c : cases) {
        fresh();
        std::vector<FRAME> f = load(c.program);
        expect_points(f, {c.at}, c.name);
        EXPECT_EQ(f.at(0).feed, c.feed) << c.name;
        EXPECT_TRUE(cls_told.empty()) << c.name << ": " << told_text();
    }
}

// ---------------------------------------------------------------- tools and cutters

TEST_F(ClsTest, ToolNumbers) {
    const struct {
        const char *name, *program;
        int tool;
    } cases[] = {
        {"LOADTL", "LOADTL / 3\nGOTO/1,1,1\n", 3},
        {"LOAD/TOOL", "LOAD/TOOL,5\nGOTO/1,1,1\n", 5},
        {"none", "GOTO/1,1,1\n", 1},
    };
    for (const auto &c : cases) {
        fresh();
        EXPECT_EQ(load(c.program).at(0).tool, c.tool) << c.name;
    }
    fresh();
    EXPECT_EQ(load("LOADTL/45\nGOTO/1,1,1\n").at(0).tool, 1);
    ASSERT_EQ(cls_told.size(), 1u);
    EXPECT_EQ(cls_told[0], cp("Номер инструмента вне 1..40 (файл PART.CLS, строка 1)"));
}

TEST_F(ClsTest, CutterValuesAreOfferedToToolsWithoutThem) {
    plug_cutters();
    cls_defined[2] = true;  // tool 2 has values of its own and keeps them
    std::vector<FRAME> f = load(
        "CUTTER/6.,0,3.,1.802582,31.,0,45.\n"  // 1: before the tool it describes
        "LOAD/TOOL,6\nGOTO/1,1,1\n"
        "CUTTER/14.,7.,0,7.,0,0,73.\n"         // 4
        "LOADTL/2\nGOTO/2,2,2\n");
    ASSERT_EQ(cls_offers.size(), 1u);
    EXPECT_EQ(cls_offers[0].tool, 6);
    EXPECT_EQ(cls_offers[0].d, 6.0f);
    EXPECT_EQ(cls_offers[0].r, 0.0f);
    EXPECT_EQ(f.at(0).tool, 6);
    EXPECT_EQ(f.at(1).tool, 2);
    ASSERT_EQ(cls_told.size(), 1u);
    EXPECT_EQ(cls_told[0], cp("Фреза 6: диаметр 6, радиус 0 взяты из CUTTER/ (файл PART.CLS, строка 1)"));
}

TEST_F(ClsTest, CuttersWithoutToolNumbersGetTheirOwn) {
    plug_cutters();
    std::vector<FRAME> f = load(
        "UNITS/ MM\nCUTTER/ 6.0,0.0,3.0\nGOTO/ 1,0,0\n"
        "CUTTER/ 14.0,7.0\nGOTO/ 2,0,0\n"
        "CUTTER/ 6.0,0.0,3.0\nGOTO/ 3,0,0\n");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].tool, 1);
    EXPECT_EQ(f[1].tool, 2);
    EXPECT_EQ(f[2].tool, 1);  // the first cutter again
    ASSERT_EQ(cls_offers.size(), 2u);
    EXPECT_EQ(cls_offers[1].tool, 2);
    EXPECT_EQ(cls_offers[1].d, 14.0f);
    EXPECT_EQ(cls_offers[1].r, 7.0f);
}

TEST_F(ClsTest, InchCutter) {
    plug_cutters();
    load("UNITS/INCHES\nLOADTL/1\nCUTTER/0.5,0.1\nGOTO/0,0,0\n");
    ASSERT_EQ(cls_offers.size(), 1u);
    EXPECT_NEAR(cls_offers[0].d, 12.7f, 1e-5);
    EXPECT_NEAR(cls_offers[0].r, 2.54f, 1e-5);
}

TEST_F(ClsTest, UnpluggedCutterTableOffersNothing) {
    load("CUTTER/6\nGOTO/1,1,1\n");
    EXPECT_TRUE(cls_told.empty());
}

// ---------------------------------------------------------------- arcs

double coord(const FRAME &f, int a) { return a == 0 ? f.x : a == 1 ? f.y : f.z; }

struct ARC {
    double start[3], centre[3], end[3];
    int u, v, w;   // the plane's axes (u, v) and the axis w, right-handed
    double sweep;  // radians, positive counter-clockwise about w
    int kind;
};

// Frames [first, last] run on the circle from start to end turning by sweep,
// the axial coordinate moving evenly, every chord within the tolerance.
void expect_arc(const std::vector<FRAME> &f, size_t first, size_t last, const ARC &a, const std::string &what) {
    ASSERT_LT(last, f.size()) << what;
    double r = std::hypot(a.start[a.u] - a.centre[a.u], a.start[a.v] - a.centre[a.v]);
    double pu = a.start[a.u], pv = a.start[a.v], turned = 0, max_sag = 0;
    for (size_t i = first; i <= last; ++i) {
        double cu = coord(f[i], a.u), cv = coord(f[i], a.v);
        EXPECT_EQ(f[i].kind, a.kind) << what << " frame " << i + 1;
        EXPECT_NEAR(std::hypot(cu - a.centre[a.u], cv - a.centre[a.v]), r, 2e-4) << what << " frame " << i + 1;
        double step = std::atan2(cv - a.centre[a.v], cu - a.centre[a.u]) -
                      std::atan2(pv - a.centre[a.v], pu - a.centre[a.u]);
        while (step > PI) step -= 2 * PI;
        while (step < -PI) step += 2 * PI;
        EXPECT_GT(step * a.sweep, 0) << what << " frame " << i + 1 << " turns the wrong way";
        turned += step;
        max_sag = std::max(max_sag, r - std::hypot((pu + cu) / 2 - a.centre[a.u], (pv + cv) / 2 - a.centre[a.v]));
        EXPECT_NEAR(coord(f[i], a.w), a.start[a.w] + (a.end[a.w] - a.start[a.w]) * turned / a.sweep, 2e-4)
            << what << " frame " << i + 1;
        pu = cu;
        pv = cv;
    }
    EXPECT_NEAR(turned, a.sweep, 1e-4) << what;
    EXPECT_LE(max_sag, 0.01 + 1e-4) << what;
    EXPECT_NEAR(f[last].x, a.end[0], 1e-5) << what;
    EXPECT_NEAR(f[last].y, a.end[1], 1e-5) << what;
    EXPECT_NEAR(f[last].z, a.end[2], 1e-5) << what;
}

TEST_F(ClsTest, CircleRecordsBecomeArcsToTheNextGoto) {
    const struct {
        const char *name, *program;
        ARC arc;
    } cases[] = {
        {"axis up: counter-clockwise", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,1,10\nGOTO/0,10,0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 0, 1, 2, PI / 2, 3}},
        {"axis down: clockwise", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,-1.\nGOTO/0,10,0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 0, 1, 2, -3 * PI / 2, 2}},
        {"CLOCKWISE word", "GOTO/ 10,0,0\nCIRCLE/ 0,0,0,0,0,1,10,CLOCKWISE\nGOTO/ 0,10,0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 0, 1, 2, -3 * PI / 2, 2}},
        {"COUNTERCLOCKWISE word", "GOTO/ 10,0,0\nCIRCLE/ 0,0,0,0,0,1,10,COUNTERCLOCKWISE\nGOTO/ 0,10,0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 0, 1, 2, PI / 2, 3}},
        {"full circle", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,1,10\nGOTO/10,0,0\n",
         {{10, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0, 1, 2, 2 * PI, 3}},
        {"continued record", "GOTO / 10, 0, -1\nCIRCLE / 0, 0, -1,  $\n0, 0, 1,  10\nGOTO / 0, 10, -1\n",
         {{10, 0, -1}, {0, 0, -1}, {0, 10, -1}, 0, 1, 2, PI / 2, 3}},
        {"about the X axis", "GOTO/5,10,0\nCIRCLE/5,0,0,1.,0,0\nGOTO/5,0,10\n",
         {{5, 10, 0}, {5, 0, 0}, {5, 0, 10}, 1, 2, 0, PI / 2, 3}},
        // Kinds by the right-hand rule about the nearest axis, as G2/G3 in G19 and G18.
        {"about -X: clockwise", "GOTO/0,10,0\nCIRCLE/0,0,0,-1,0,0,10\nGOTO/0,0,10\n",
         {{0, 10, 0}, {0, 0, 0}, {0, 0, 10}, 1, 2, 0, -3 * PI / 2, 2}},
        {"about +Y: counter-clockwise", "GOTO/10,0,0\nCIRCLE/0,0,0,0,1,0\nGOTO/0,0,-10\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 0, -10}, 2, 0, 1, PI / 2, 3}},
        {"about -Y: clockwise", "GOTO/10,0,0\nCIRCLE/0,0,0,0,-1,0\nGOTO/0,0,10\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 0, 10}, 2, 0, 1, -PI / 2, 2}},
        {"-X with the CLW word: counter-clockwise", "GOTO/0,10,0\nCIRCLE/0,0,0,-1,0,0,10,CLW\nGOTO/0,0,10\n",
         {{0, 10, 0}, {0, 0, 0}, {0, 0, 10}, 1, 2, 0, PI / 2, 3}},
        {"helix", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,1,10\nGOTO/0,10,-2\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 10, -2}, 0, 1, 2, PI / 2, 3}},
        {"inch", "UNITS/INCHES\nGOTO/1,0,0\nCIRCLE/0,0,0,0,0,1,1\nGOTO/-1,0,0\n",
         {{25.4, 0, 0}, {0, 0, 0}, {-25.4, 0, 0}, 0, 1, 2, PI, 3}},
    };
    for (const auto &c : cases) {
        fresh();
        std::vector<FRAME> f = load(std::string(c.program) + "UNITS/MM\nGOTO/20,20,0\n");
        ASSERT_GE(f.size(), 3u) << c.name;
        expect_arc(f, 1, f.size() - 2, c.arc, c.name);
        expect_points({f.back()}, {{20, 20, 0, 1}}, std::string(c.name) + ": the GOTO after is straight");
        EXPECT_TRUE(cls_told.empty()) << c.name << ": " << told_text();
    }
}

TEST_F(ClsTest, CircleNotThroughBothPointsIsToldAndGoesStraight) {
    expect_points(load("GOTO/10,0,0\nCIRCLE/0,0,0,0,0,1\nGOTO/0,5,0\n"), {{10, 0, 0, 1}, {0, 5, 0, 1}}, "bad");
    ASSERT_EQ(cls_told.size(), 1u);
    EXPECT_EQ(cls_told[0], cp("Ошибка в дуге (файл PART.CLS, строка 3)"));
}

// ---------------------------------------------------------------- cycles

TEST_F(ClsTest, CyclesExpandIntoMoves) {
    const int R = 0, F = 1;
    const struct {
        const char *name, *program;
        std::vector<POINT> want;
        float feed;  // of the feed moves into the holes
    } cases[] = {
        {"FEDTO, RAPTO and RTRCTO from the hole top",
         "RAPID/\nGOTO/15.,15.,25.\nCYCLE/INIT\nCYCLE/DRILL,FEDTO,10.,MMPM,200.,RAPTO,3.,RTRCTO,25.,DWELL,0\n"
         "GOTO/15.,15.,0\nGOTO/30.,15.,0\nCYCLE/OFF\nRAPID/\nGOTO/30.,15.,25.\n",
         {{15, 15, 25, R}, {15, 15, 25, R}, {15, 15, 3, R}, {15, 15, -10, F}, {15, 15, 25, R},
          {30, 15, 25, R}, {30, 15, 3, R}, {30, 15, -10, F}, {30, 15, 25, R}, {30, 15, 25, R}},
         200},
        {"RTRCTO counts from the hole top too",
         "RAPID/\nGOTO/1,1,25\nCYCLE/DRILL,FEDTO,8.,MMPM,100.,RAPTO,3.,RTRCTO,31.761364\nGOTO/1,1,-6.761364\n",
         {{1, 1, 25, R}, {1, 1, 25, R}, {1, 1, -3.761364, R}, {1, 1, -14.761364, F}, {1, 1, 25, R}},
         100},
        {"DEEP with STEP and CLEAR continued by $$",
         "RAPID\nGOTO / 0, 0, 2\nCYCLE / DEEP, DEPTH, 3.5, STEP, 1.0, MMPM, 50.0, CLEAR,$$\n 1.0\n"
         "GOTO / 0, 0, 0.5\nCYCLE / OFF\n",
         {{0, 0, 2, R}, {0, 0, 2, R}, {0, 0, 1.5, R}, {0, 0, 0.5, F}, {0, 0, 1.5, R}, {0, 0, 0.754, R},
          {0, 0, -0.5, F}, {0, 0, 1.5, R}, {0, 0, -0.246, R}, {0, 0, -1.5, F}, {0, 0, 1.5, R},
          {0, 0, -1.246, R}, {0, 0, -2.5, F}, {0, 0, 1.5, R}, {0, 0, -2.246, R}, {0, 0, -3, F}, {0, 0, 1.5, R}},
         50},
        {"DEEP2 with a first and further pecks",
         "RAPID/\nGOTO/0,0,10\nCYCLE/DEEP2,FEDTO,8.,1STPECK,5.,SUBPECK,2.,MMPM,100.,RAPTO,1.,RTRCTO,10.\n"
         "GOTO/0,0,0\n",
         {{0, 0, 10, R}, {0, 0, 10, R}, {0, 0, 1, R}, {0, 0, -4, F}, {0, 0, 1, R}, {0, 0, -3.746, R},
          {0, 0, -6, F}, {0, 0, 1, R}, {0, 0, -5.746, R}, {0, 0, -8, F}, {0, 0, 10, R}},
         100},
        {"BRKCHP backs off only a little",
         "RAPID/\nGOTO/0,0,10\nCYCLE/BRKCHP,DEPTH,5,STEP,2,MMPM,100,CLEAR,1\nGOTO/0,0,0\n",
         {{0, 0, 10, R}, {0, 0, 10, R}, {0, 0, 1, R}, {0, 0, -1, F}, {0, 0, -0.746, R}, {0, 0, -3, F},
          {0, 0, -2.746, R}, {0, 0, -5, F}, {0, 0, 1, R}},
         100},
        {"plain APT order: depth, feed, clearance", "RAPID/\nGOTO/0,0,10\nCYCLE/DRILL, 5, MMPM, 100, 2\nGOTO/1,1,0\n",
         {{0, 0, 10, R}, {1, 1, 10, R}, {1, 1, 2, R}, {1, 1, -5, F}, {1, 1, 2, R}},
         100},
        {"below the clearance: up first", "GOTO/0,0,0\nCYCLE/DRILL,DEPTH,5,MMPM,100,CLEAR,2\nGOTO/1,1,0\n",
         {{0, 0, 0, F}, {0, 0, 2, R}, {1, 1, 2, R}, {1, 1, -5, F}, {1, 1, 2, R}},
         100},
    };
    for (const auto &c : cases) {
        fresh();
        std::vector<FRAME> f = load(c.program);
        expect_points(f, c.want, c.name);
        for (size_t i = 1; i < f.size() && i < c.want.size(); ++i) {
            if (c.want[i].kind == F) {
                EXPECT_EQ(f[i].feed, c.feed) << c.name << " frame " << i + 1;
            }
        }
        EXPECT_TRUE(cls_told.empty()) << c.name << ": " << told_text();
    }
}

TEST_F(ClsTest, CycleTroubleIsTold) {
    expect_points(load("RAPID/\nGOTO/0,0,10\nCYCLE/DRILL, MMPM, 100\nGOTO/1,1,0\n"), {{0, 0, 10, 0}, {1, 1, 0, 1}},
                  "no depth: plain moves");
    ASSERT_EQ(cls_told.size(), 1u);
    EXPECT_EQ(cls_told[0], cp("Ошибка в цикле сверления (файл PART.CLS, строка 3)"));
    fresh();
    expect_points(load("RAPID/\nGOTO/0,0,10\nCYCLE/TAP,DEPTH,5,MMPM,100,CLEAR,2\nGOTO/1,1,0\n"),
                  {{0, 0, 10, 0}, {1, 1, 10, 0}, {1, 1, 2, 0}, {1, 1, -5, 1}, {1, 1, 2, 0}}, "tapping drawn as drilling");
    ASSERT_EQ(cls_told.size(), 1u);
    EXPECT_EQ(cls_told[0], cp("Не поддерживается: CYCLE/TAP (файл PART.CLS, строка 3)"));
}

// ---------------------------------------------------------------- what cannot be honoured

TEST_F(ClsTest, UnknownStatementsAreToldOnceWithTheirLine) {
    std::vector<FRAME> f = load(
        "GOTO/1,0,0\n"           // 1
        "FOO/1\n"                // 2
        "FOO/2\n"                // 3: told already
        "GOTO / 2, $\n 0, 0\n"   // 4, 5
        "BAR\n"                  // 6
        "RETRCT\n"               // 7
        "GOTO/3,0,0,1,0,0\n"     // 8: a horizontal tool
        "ROTABL/ 1.570796,AAXIS,TABLE,CCLW\n"  // 9
        " 1.000000\n");          // 10: a number alone
    ASSERT_EQ(f.size(), 3u);
    std::vector<std::string> want = {
        cp("Не поддерживается: FOO (файл PART.CLS, строка 2)"),
        cp("Не поддерживается: BAR (файл PART.CLS, строка 6)"),
        cp("Не поддерживается: RETRCT (файл PART.CLS, строка 7)"),
        cp("Не поддерживается: ось инструмента не Z (файл PART.CLS, строка 8)"),
        cp("Не поддерживается: ROTABL (файл PART.CLS, строка 9)"),
        cp("Ошибка в инструкции (файл PART.CLS, строка 10)"),
    };
    EXPECT_EQ(cls_told, want);
}

TEST_F(ClsTest, CsysIsNotAppliedAndToldUnlessItChangesNothing) {
    // As in boss.apt: the side face at X 92 is machined under a CSYS whose Z column is the
    // tool axis 1,0,0, and the GOTO points are already those of the part.
    std::vector<FRAME> f = load(
        "CSYS/1.,0,0,0,0,1.,0,0,0,0,1.,0\n"  // 1: the identity, nothing to tell
        "GOTO/1,2,3\n"                       // 2
        "CSYS/0,0,1.,0,1.,0,0,0,0,1.,0,0\n"  // 3
        "GOTO/92.,24.9625,-30.35\n"          // 4
        "CSYS/1,0\n");                        // 5: not a matrix
    expect_points(f, {{1, 2, 3, 1}, {92, 24.9625, -30.35, 1}}, "points as written");
    std::vector<std::string> want = {
        cp("CSYS/ не применяется: точки взяты в координатах детали (файл PART.CLS, строка 3)"),
        cp("Ошибка в инструкции (файл PART.CLS, строка 5)"),
    };
    EXPECT_EQ(cls_told, want);
}

TEST_F(ClsTest, ContinuationFileGoesOnFromTheLastFrame) {
    read("LOADTL/4\nGOTO/10,0,0\n");
    read("CIRCLE/0,0,0,0,0,1,10\nGOTO/-10,0,0\n", "PART-A.CLS");
    std::vector<FRAME> f = frames();
    expect_arc(f, 1, f.size() - 1, {{10, 0, 0}, {0, 0, 0}, {-10, 0, 0}, 0, 1, 2, PI, 3}, "arc across files");
    EXPECT_EQ(f.back().tool, 4);
}

TEST_F(ClsTest, FixtureInTheStyleOfACamSystem) {
    TXT_FILE file;
    ASSERT_TRUE(TXT_OPEN_READ(file, TORVELINA_SOURCE_DIR "/tests/data/cls/plate.ncl"));
    WWODCLS(file);
    TXT_CLOSE(file);
    std::vector<FRAME> f = frames();
    ASSERT_GE(f.size(), 10u);
    expect_points({f[0], f[1]}, {{10, 0, 5, 0}, {10, 0, -1, 1}}, "approach");
    size_t arc_end = f.size() - 7;
    expect_arc(f, 2, arc_end, {{10, 0, -1}, {0, 0, -1}, {0, 10, -1}, 0, 1, 2, PI / 2, 3}, "quarter");
    std::vector<FRAME> tail(f.begin() + arc_end + 1, f.end());
    expect_points(tail, {{-5, 10, -1, 1}, {-5, 10, 5, 0}, {20, 20, 5, 0}, {20, 20, 1, 0}, {20, 20, -4, 1},
                         {20, 20, 1, 0}},
                  "line, rapid and the hole; nothing after FINI");
    for (const FRAME &r : f) EXPECT_EQ(r.tool, 2);
    EXPECT_EQ(f[1].feed, 300);
    EXPECT_EQ(tail[4].feed, 60);
    EXPECT_TRUE(cls_told.empty()) << told_text();
}

TEST_F(ClsTest, GarbageNeverCrashesNorLeavesNonsense) {
    const char *words[] = {"GOTO/", "CIRCLE/", "CYCLE/", "DEEP", "DRILL", "OFF", "RAPID", "FEDRAT/", "$", "$$",
                           ",", ",", "1", "-2.5", "0", "1e5", "CUTTER/", "LOADTL/", "UNITS/", "INCHES", "MM",
                           "STEP", "DEPTH", "CLW", " ", " ", "FROM/", "7", "0.001", "\n", "\n", "\n"};
    uint32_t seed = 777;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    std::string program;
    size_t moves = 0;
    for (int i = 0; i < 40000; ++i) {
        program += words[next() % (sizeof words / sizeof words[0])];
        if (next() % 20 == 0) {
            program += "\nGOTO/" + std::to_string(next() % 100) + ",1,2\n";
            ++moves;
        }
    }
    plug_cutters();
    std::vector<FRAME> got = load(program);
    EXPECT_GT(got.size(), moves / 2);  // the reader goes on past every bad statement
    for (const FRAME &f : got) {
        ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z));
        ASSERT_LE(f.kind, 3);
        ASSERT_TRUE(f.tool >= 1 && f.tool <= 40);
    }
}

// ---------------------------------------------------------------- sample files

bool cl_sample(const std::filesystem::path &p) {
    std::string ext = p.extension().string(), name = p.filename().string();
    return ext == ".apt" || ext == ".clt" || ext == ".cls" || name.find(".ncl.") != std::string::npos;
}

TEST_F(ClsTest, EverySampleFileLoadsSanely) {
    std::filesystem::path root = TORVELINA_SOURCE_DIR "/../shared/samples";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no sample folder";
    int files = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        if (!cl_sample(e.path())) continue;
        ++files;
        std::string name = e.path().filename().string();
        fresh();
        TXT_FILE file;
        ASSERT_TRUE(TXT_OPEN_READ(file, e.path().string())) << name;
        WWODCLS(file);
        TXT_CLOSE(file);
        EXPECT_GT(KDR_COUNT, 10) << name;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            ASSERT_TRUE(std::fabs(x) < 1000 && std::fabs(y) < 1000 && std::fabs(z) < 1000)
                << name << " frame " << n << ": " << x << " " << y << " " << z;
            ASSERT_LE(kind, 3) << name;
            ASSERT_TRUE(tool >= 1 && tool <= 40) << name;
            ASSERT_GT(feed, 0) << name;
        }
        for (const std::string &t : cls_told)
            EXPECT_EQ(t.find(cp("Ошибка")), std::string::npos) << name << ": " << CP866_TO_UTF8(t);
    }
    EXPECT_GT(files, 5);
}

}  // namespace
