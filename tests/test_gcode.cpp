// Tests of the G-code reader and its line-scanning routines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/gcode.h"
#include "base/kdr.h"
#include "base/txtfile.h"

namespace {

namespace fs = std::filesystem;
const double PI = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Line scanning

struct DEL_CASE {
    const char *in, *out;
};

TEST(GcodeLine, DelProbRemovesLeadingSpacesButNotTheLastCharacter) {
    const DEL_CASE cases[] = {
        {"   X1", "X1"}, {" ", " "},     {"   ", " "},   {"", ""},
        {"\tX", "\tX"}, {"X  ", "X  "}, {" \tX", "\tX"},
    };
    for (const DEL_CASE &c : cases) {
        std::string s = c.in;
        DEL_PROB(s);
        EXPECT_EQ(s, c.out) << "input '" << c.in << "'";
    }
}

struct PROP_CASE {
    const char *line;
    int pos, want;
};

TEST(GcodeLine, PropProbSkipsSpacesUpToTheLastCharacter) {
    const PROP_CASE cases[] = {
        {"X   Y", 2, 5}, {"X   ", 2, 4}, {"X", 1, 1},   {"  ", 1, 2},
        {"", 1, 1},     {"X\tY", 2, 2}, {"X Y", 1, 1}, {"X Y", 4, 4},
    };
    for (const PROP_CASE &c : cases) {
        int pos = c.pos;
        PROP_PROB(c.line, pos);
        EXPECT_EQ(pos, c.want) << "'" << c.line << "' from " << c.pos;
    }
}

struct NUM_CASE {
    const char *line;
    int pos;
    float value;
    int end;
};

TEST(GcodeLine, ChisloGrammar) {
    const NUM_CASE cases[] = {
        {"X12.5", 1, 12.5f, 6},     // runs to the end: one past it
        {"X 12", 1, 12.0f, 5},      // blank before the number
        {"X,12", 1, 12.0f, 5},      // comma before the number
        {"X-3.25Y", 1, -3.25f, 7},  // stops on the next letter
        {"X+4", 1, 4.0f, 4},
        {"X- 4", 1, 0.0f, 3},   // no blanks after the sign
        {"X", 1, 0.0f, 2},      // nothing after the letter
        {"X.5", 1, 0.5f, 4},
        {"X1.2.3", 1, 1.2f, 5},  // a second point ends the number
        {"XA", 1, 0.0f, 2},
        {"X12 Y", 1, 12.0f, 4},
        {"X  ", 1, 0.0f, 4},
        {"N10 G1", 1, 10.0f, 4},
        {"X--5", 1, 0.0f, 3},
        {"X007", 1, 7.0f, 5},
        {"G1 X-0.75", 4, -0.75f, 10},  // from the middle of a line
        {"A\t5", 1, 0.0f, 2},          // a tab is not a blank
    };
    for (const NUM_CASE &c : cases) {
        int pos = c.pos;
        float v = CHISLO(c.line, pos);
        EXPECT_FLOAT_EQ(v, c.value) << "'" << c.line << "'";
        EXPECT_EQ(pos, c.end) << "'" << c.line << "'";
    }
}

TEST(GcodeLine, ChisloHugeNumberStaysFinite) {
    // 250 digits overflow a single; the scan must still end where the digits end.
    std::string line = "X" + std::string(250, '9') + "Y";
    int pos = 1;
    float v = CHISLO(line, pos);
    EXPECT_TRUE(std::isinf(v));
    EXPECT_EQ(pos, 252);
}

struct TRI_CASE {
    const char *line;
    int pos;
    float a, b, c;
    int end;
};

TEST(GcodeLine, TriChislaScansOnlyWhileBeforeTheLastCharacter) {
    const float keep = 99.0f;
    const TRI_CASE cases[] = {
        {"GOTO/1,2,3", 5, 1, 2, 3, 11},
        {"GOTO/1,2", 5, 1, 2, keep, 9},
        {"GOTO/1", 5, 1, keep, keep, 7},
        {"P 1 2 ", 1, 1, 2, keep, 6},  // the trailing blank is the last character
        {"P -1.5 ,2.5,-3", 1, -1.5f, 2.5f, -3, 15},
    };
    for (const TRI_CASE &c : cases) {
        float a = keep, b = keep, cc = keep;
        int pos = c.pos;
        TRI_CHISLA(c.line, pos, a, b, cc);
        EXPECT_FLOAT_EQ(a, c.a) << c.line;
        EXPECT_FLOAT_EQ(b, c.b) << c.line;
        EXPECT_FLOAT_EQ(cc, c.c) << c.line;
        EXPECT_EQ(pos, c.end) << c.line;
    }
}

struct FKOD_CASE {
    float code, feed;
};

TEST(GcodeLine, FeedCodes) {
    const FKOD_CASE cases[] = {
        {520, 20},    {635, 350},  {450, 5.0f}, {710, 1000}, {405, 0.5f},  {599, 99},
        {100, 0},     {250, 5000}, {-520, -2000},
        {520.4f, 20},  // rounded first
        {520.5f, 20},  // halves go to the even neighbour: 520
        {521.5f, 22},  // 522
        {1e20f, 4700}, // beyond 32 bits: saturated, no overflow (2147483647 mod 100 = 47)
    };
    for (const FKOD_CASE &c : cases) EXPECT_FLOAT_EQ(F_KOD(c.code), c.feed) << "F" << c.code;
}

struct UGOL_CASE {
    double x, y, angle;
};

TEST(GcodeLine, AngleOfAVector) {
    const UGOL_CASE cases[] = {
        {1, 0, 0},           {0, 1, PI / 2},      {-1, 0, PI},         {0, -1, 3 * PI / 2},
        {0, 0, 3 * PI / 2},  {1, -1, 7 * PI / 4}, {-1, -1, 5 * PI / 4}, {-1, 1, 3 * PI / 4},
        {1, 1, PI / 4},
    };
    for (const UGOL_CASE &c : cases) EXPECT_NEAR(UGOL(c.x, c.y), c.angle, 1e-12) << c.x << "," << c.y;
}

// ---------------------------------------------------------------------------------------------
// Whole programs read into the frame store

struct FRAME {
    float x, y, z, feed;
    int kind, tool;
};

std::ostream &operator<<(std::ostream &o, const FRAME &f) {
    return o << "(" << f.x << ", " << f.y << ", " << f.z << " feed " << f.feed << " kind " << f.kind
             << " tool " << f.tool << ")";
}

FRAME lin(float x, float y, float z = 0, float feed = 1000, int tool = 1) { return {x, y, z, feed, 1, tool}; }
FRAME rap(float x, float y, float z = 0, int tool = 1) { return {x, y, z, 1000, 0, tool}; }

// Chord points of an arc with a known centre, worked out with atan2 and the sweep taken the
// short or long way round as the direction demands: n = |sweep| / pi * 32 rounded, at least 8.
std::vector<FRAME> arc(double sx, double sy, double ex, double ey, double kx, double ky, bool cw,
                       float feed = 1000, float z = 0) {
    double a0 = std::atan2(sy - ky, sx - kx), a1 = std::atan2(ey - ky, ex - kx);
    double sweep = a1 - a0;
    if (cw)
        while (sweep >= 0) sweep -= 2 * PI;
    else
        while (sweep <= 0) sweep += 2 * PI;
    long n = std::max(8L, std::lround(std::fabs(sweep) / PI * 32));
    double rho = std::hypot(sx - kx, sy - ky);
    std::vector<FRAME> out;
    for (long i = 1; i <= n; ++i) {
        double a = a0 + sweep * static_cast<double>(i) / static_cast<double>(n);
        out.push_back({static_cast<float>(kx + rho * std::cos(a)), static_cast<float>(ky + rho * std::sin(a)), z,
                       feed, cw ? 2 : 3, 1});
    }
    return out;
}

std::vector<FRAME> join(std::initializer_list<std::vector<FRAME>> parts) {
    std::vector<FRAME> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct DIALECT {
    int absolute, relative;
    float divisor;
};
const DIALECT N33 = {0, 0, 100}, CNC = {1, 0, 1}, TAP = {1, 1, 100};

struct PROGRAM {
    const char *name;
    DIALECT dialect;
    std::string text;
    std::vector<FRAME> want;
};

std::string long_line() {
    // The cut at 255 characters falls inside the X number: 245 blanks, "G1 X" up to column 249,
    // digits from 250, so "123456" survives of "123456789".
    std::string s = std::string(245, ' ') + "G1 X123456789";
    return s + std::string(10000 - s.size(), '7') + "\n";
}

const double R3 = std::sqrt(3.0);
const double C30 = std::cos(PI / 6), S30 = std::sin(PI / 6);

std::vector<PROGRAM> programs() {
    const auto half = arc(0, 0, 20, 0, 10, 0, true);
    return {
        {"LinearAndRapid", CNC, "G0 X10 Y5 Z2\nG1 X20 F300\nY15\n",
         {rap(10, 5, 2), lin(20, 5, 2, 300), lin(20, 15, 2, 300)}},
        {"AxisAliasesBandA", CNC, "G1 B3 A4\n", {lin(3, 4)}},
        {"QuarterClockwise", CNC, "G2 X10 Y10 I10 J0 F250\n", arc(0, 0, 10, 10, 10, 0, true, 250)},
        {"QuarterCounterClockwise", CNC, "G03 X10 Y10 I0 J10 F250\n", arc(0, 0, 10, 10, 0, 10, false, 250)},
        {"HalfCircleCnc", CNC, "G2 X20 Y0 I10 J0\n", half},
        {"HalfCircleTap", TAP, "G2 X2000 Y0 I1000 J0\n", half},
        // Relative to the block's start (10, 0): centre (20, 0); taken as absolute it would
        // give radius 0 and no points at all.
        {"TapCentresRelativeToStart", TAP, "G1 X1000 Y0\nG2 X3000 Y0 I1000 J0\n",
         join({{lin(10, 0)}, arc(10, 0, 30, 0, 20, 0, true)})},
        {"HalfCircleN33", N33, "G02 X2000 Y0 I1000 J0\n", half},
        {"FullCircle", CNC, "G1 X10 Y0\nG2 X10 Y0 I0 J0\n", join({{lin(10, 0)}, arc(10, 0, 10, 0, 0, 0, true)})},
        {"ShortArcHasEightChords", CNC, "G1 X10 Y0\nG3 X8.660254 Y5 I0 J0\n",
         join({{lin(10, 0)}, arc(10, 0, 8.660254, 5, 0, 0, false)})},
        {"RadiusClockwise", CNC, "G2 X10 Y10 R10\n", arc(0, 0, 10, 10, 10, 0, true)},
        {"RadiusCounterClockwise", CNC, "G3 X10 Y10 R10\n", arc(0, 0, 10, 10, 0, 10, false)},
        {"RadiusShorterThanHalfChord", CNC, "G2 X10 Y10 R5\n", arc(0, 0, 10, 10, 5, 5, true)},
        // r = 0 writes nothing; the block after it is still clockwise, centre candidate (0, 0)
        // moved onto the bisector of (10,0)-(20,0): (15, -5 sqrt 3), radius 10.
        {"ZeroRadiusKeepsClockwise", CNC, "G1 X0 Y0\nG2 X10 Y0\nX20 Y0\n",
         join({{lin(0, 0)}, arc(10, 0, 20, 0, 15, -5 * R3, true)})},
        {"RotatedArc", CNC, "G2 C90 X10 Y10 I10 J0\n", arc(0, 0, -10, 10, 0, 10, true)},
        {"ArcContinuesWithCentreWords", CNC, "G2 X20 Y0 I10 J0\nX40 Y0 I30 J0\n",
         join({half, arc(20, 0, 40, 0, 30, 0, true)})},
        {"EmptyLineResetsPreviousMode", CNC, "G2 X20 Y0 I10 J0\n\nX40 Y0 I30 J0\n", join({half, {lin(40, 0)}})},
        {"NoOpLinesKeepPreviousMode", CNC, "G2 X20 Y0 I10 J0\nN10\nN10 (TEXT)\n%\nSTART\n(NOTE)\nX40 Y0 I30 J0\n",
         join({half, arc(20, 0, 40, 0, 30, 0, true)})},
        {"G59ShiftsAndDropsUnnamedAxes", CNC, "G59 X100 Y50\nG90 X0 Y0\nX7\nG59 Z5\nX1 Z0\n",
         {lin(100, 50), lin(107, 50), lin(1, 50, 5)}},
        {"JumpSkipsLines", CNC, "G1 X1\nG79 N30\nX2\nN30 Y5\nX3\n", {lin(1, 0), lin(1, 5), lin(3, 5)}},
        {"JumpJoinsBlock", CNC, "G0 X1 G79 N30\nX2\nN30 Y5\n", {rap(1, 5)}},
        {"JumpToMissingLabelEnds", CNC, "G1 X1\nG79 N99\nX2\nN98 X3\n", {lin(1, 0)}},
        {"JumpWithoutLabelDropsLine", CNC, "G79 X5\nX6\n", {lin(6, 0)}},
        {"JumpLabelBeyond16Bits", CNC, "G79 N99999\nN70000 X1\nN99999 X2\n", {lin(2, 0)}},
        {"ParameterWords", CNC, "L3=12.5\nL 4 = -2\nG1 XL3 YL4\nZ L 3\n", {lin(12.5f, -2), lin(12.5f, -2, 12.5f)}},
        {"ParameterLineGoesOnWithWords", CNC, "L4=2 G1 X5\nXL4\n", {lin(5, 0), lin(2, 0)}},
        {"ParameterScaledByDivisor", N33, "L1=1000\nG1 XL1\n", {lin(10, 0)}},
        {"ParameterOutOfRangeReadsZero", CNC, "L0=9\nL100=4\nL101=5\nL-1=3\nG1 XL101 YL-1 ZL100\n",
         {lin(0, 0, 4)}},
        {"FeedCodesN33", N33, "G1 X1000 F635\nX1000 F450\n", {lin(10, 0, 0, 350), lin(20, 0, 0, 5)}},
        {"FeedFromParameterN33", N33, "L3=250\nG1 X100 FL3\n", {lin(1, 0, 0, 250)}},
        {"FeedPlainCnc", CNC, "G1 X1 F635\n", {lin(1, 0, 0, 635)}},
        {"FeedEndsBlock", CNC, "G1 F200 X5\nY1\n", {lin(0, 1, 0, 200)}},
        {"RotationC30", CNC, "G1 C30 X10 Y0\nX0 Y10\n",
         {lin(10 * C30, 10 * S30), lin(-10 * S30, 10 * C30)}},
        {"RotationCMinus30SameAsC30", CNC, "G1 C-30 X10 Y0\n", {lin(10 * C30, 10 * S30)}},
        {"DivisorTap", TAP, "G1 X1234 Y-500\n", {lin(12.34f, -5)}},
        {"DivisorZeroIsOne", {1, 0, 0}, "G1 X7\n", {lin(7, 0)}},
        {"IncrementalN33", N33, "G1 X1000 Y500\nX1000\nG90 X0\n", {lin(10, 5), lin(20, 5), lin(0, 5)}},
        {"IncrementalG91", CNC, "G91 G1 X5\nX5 Z-1\nG90 X1\n", {lin(5, 0), lin(10, 0, -1), lin(1, 0, -1)}},
        {"G17EndsLineAfterSettingLinear", CNC, "G0 X1\nG17 X10\nY3\n", {rap(1, 0), lin(1, 3)}},
        {"M25AfterBlockNumberEnds", CNC, "G1 X1\nN50 M25\nX5\n", {lin(1, 0)}},
        {"M02Ends", CNC, "M02\nX5\n", {}},
        {"M2InsideBlockPassedOver", CNC, "G1 X1 M25 Y2\n", {lin(1, 2)}},
        {"G40PassedOver", CNC, "G40 X10 Y10\n", {lin(10, 10)}},
        {"UnknownWordKeepsTarget", CNC, "X10 Y10 S500\nG1 Z-1\n", {lin(10, 10, -1)}},
        {"ToolChange", CNC, "T5 M6\nG1 X1\n", {lin(1, 0, 0, 1000, 6)}},
        // Tool numbers saturate at the 16-bit range; the frame keeps the low byte.
        {"ToolNumbersSaturate", CNC, "T99999 G1 X1\nT-99999 X2\nT300 M6 X3\nT32767 M6 X4\n",
         {lin(1, 0, 0, 1000, 32767 & 255), lin(2, 0, 0, 1000, 0), lin(3, 0, 0, 1000, 301 & 255),
          lin(4, 0, 0, 1000, 32767 & 255)}},
        {"CommentAndDEndTheBlock", CNC, "G1 X5 (MOVE) Y7\nG1 X6 D1 Y9\n", {lin(5, 0), lin(6, 0)}},
        {"TabIsAnOrdinaryCharacter", CNC, "G1 X10\tY10\nZ1\n\tX99\n", {lin(10, 0, 1)}},
        {"CrLfAndNoFinalNewline", CNC, "G1 X5\r\nY6", {lin(5, 0), lin(5, 6)}},
        {"LongLineCutAt255", CNC, long_line(), {lin(123456, 0)}},
    };
}

// Each program runs in a fresh directory of its own, with its own frame store and an empty L_TAB.
class GcodeProgram : public ::testing::TestWithParam<PROGRAM> {
  protected:
    void SetUp() override {
        static std::atomic<int> serial{0};
        dir_ = fs::temp_directory_path() /
               ("torvelina_gcode_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        KDR_INIT();
        std::fill(std::begin(L_TAB), std::end(L_TAB), 0.0f);
    }
    void TearDown() override {
        KDR_DONE();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

    // Writes text to a file, reads it with WWODNC and returns the frames it appended.
    std::vector<FRAME> read(const std::string &text, DIALECT d) {
        {
            std::ofstream out(dir_ / "P.TXT", std::ios::binary);
            out << text;
        }
        int32_t first = KDR_COUNT + 1;
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_READ(f, (dir_ / "P.TXT").string()));
        WWODNC(f, d.absolute, d.relative, d.divisor);
        TXT_CLOSE(f);
        std::vector<FRAME> got;
        for (int32_t n = first; n <= KDR_COUNT; ++n) {
            FRAME r;
            KDR_GET(n, r.x, r.y, r.z, r.feed, r.kind, r.tool);
            got.push_back(r);
        }
        return got;
    }

    static void expect_frames(const std::vector<FRAME> &got, const std::vector<FRAME> &want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << got[i] << " want " << want[i];
            EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << got[i] << " want " << want[i];
            EXPECT_NEAR(got[i].z, want[i].z, 1e-3);
            EXPECT_EQ(got[i].feed, want[i].feed);
            EXPECT_EQ(got[i].kind, want[i].kind);
            EXPECT_EQ(got[i].tool, want[i].tool);
        }
    }

    fs::path dir_, old_;
};

TEST_P(GcodeProgram, Frames) {
    const PROGRAM &p = GetParam();
    expect_frames(read(p.text, p.dialect), p.want);
}

INSTANTIATE_TEST_SUITE_P(Gcode, GcodeProgram, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<PROGRAM> &i) { return std::string(i.param.name); });

// The fixture of the program table, used for the cases that read more than one file.
using GcodeFiles = GcodeProgram;

TEST_F(GcodeFiles, ParametersAndFramesCarryOverToTheNextFile) {
    expect_frames(read("L5=7\nG1 X1\n", CNC), {lin(1, 0)});
    // A new call starts from the origin in linear mode but keeps L5 and appends after frame 1.
    expect_frames(read("XL5 Y1\n", CNC), {lin(7, 1)});
    EXPECT_EQ(KDR_COUNT, 2);
}

TEST_F(GcodeFiles, ParameterIndexOutsideTheTableTouchesNothing) {
    read("L0=2\nL100=4\nL101=5\nL-1=3\nL1E9=6\nL99999999999=8\nL-99999999999=7\n", CNC);
    for (int k = 1; k < 100; ++k) EXPECT_EQ(L_TAB[k], 0.0f) << "L" << k;
    EXPECT_EQ(L_TAB[0], 2.0f);
    EXPECT_EQ(L_TAB[100], 4.0f);
}

TEST_F(GcodeFiles, ArcLandsOnItsEndPoint) {
    // However the chords are walked, the last one must end where the block ends.
    std::vector<FRAME> got = read("G1 X3.3 Y1.7\nG3 X-2.9 Y4.1 I-3.1 J2.4\n", CNC);
    ASSERT_GE(got.size(), 9u);
    EXPECT_NEAR(got.back().x, -2.9, 1e-5);
    EXPECT_NEAR(got.back().y, 4.1, 1e-5);
}

TEST_F(GcodeFiles, AbsurdNumbersDoNotCrash) {
    // Overflowing numbers give infinities and NaNs in the coordinates, never a crash or a hang.
    std::string huge = std::string(200, '9');
    std::vector<FRAME> got =
        read("G59 X" + huge + "\nG1 X-" + huge + "\nG2 X1 Y" + huge + " I" + huge + "\nT" + huge + " G79 N" + huge +
                 "\nN" + huge + " X1\n",
             CNC);
    EXPECT_FALSE(got.empty());
    for (const FRAME &f : got) EXPECT_LE(f.kind, 3);
}

}  // namespace
