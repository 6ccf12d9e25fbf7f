// Moves and modes of the RS274/NGC reader that LinuxCNC programs use: polar words, tapping and
// boring cycles, inverse-time and per-revolution feeds, homes, probes, rotary axes, lathe
// cycles and splines. The expected frames are those rs274 makes of the same blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "formats/ngc.h"
#include "base/ngcmach.h"
#include "formats/ngcmove.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/frames.h"
#include "tests/tmpdir.h"

namespace {

using FRAME = TEST_FRAME;

using POINT = TEST_POINT;

// RD_WARN is saved and restored as a plain function pointer, so a handler can hold no state of its
// own and the messages gather here. SetUp and every load() clear the list, so a test sees only the
// messages of its latest program.
std::vector<std::string> moves_told;
// Messages reach the handler in CP866, while the expected texts in this file are UTF-8. Converting
// here lets told() and the direct comparisons work on bytes.
void moves_capture(const std::string &text) { moves_told.push_back(CP866_TO_UTF8(text)); }

// Each test runs with its own frame store, warning handler and program variables. The handler and
// the variables belong to the whole process, so TearDown puts the saved ones back for the other
// tests in the same binary.
struct NgcMovesTest : ::testing::Test {
    TEST_TMPDIR dir{"ngcmoves"};
    void (*saved_warn)(const std::string &) = nullptr;
    NGC_VARS_T saved_vars;

    void SetUp() override {
        KDR_INIT();
        RD_WARN_RESET();
        NGC_RETRACT_RESET();
        moves_told.clear();
        saved_warn = RD_WARN;
        RD_WARN = moves_capture;
        saved_vars = NGC_VARS;
        // Starts from default variables, so that parameters or a known machine position left by
        // another test can not move the expected points.
        NGC_VARS = NGC_VARS_T{};
        // The spline test computes its comparison chords with this same 0.01, so the two must
        // change together.
        NGC_TOLERANCE = 0.01f;
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        NGC_VARS = saved_vars;
        NGC_TOLERANCE = 0.01f;
        KDR_DONE();
    }
    // May be called several times in one test: the frame count, the warning state and the captured
    // messages start afresh each time. NGC_VARS is left alone, so what a test sets there before
    // the call is still in place when the program is read.
    std::vector<FRAME> load(const std::string &text) {
        KDR_COUNT = 0;
        RD_WARN_RESET();
        moves_told.clear();
        return TEST_READ_TEXT("PART.NGC", text, WWODNGC);
    }
};

void expect_points(const std::vector<FRAME> &got, const std::vector<POINT> &want, const std::string &what) {
    TEST_EXPECT_POINTS(got, want, what, 1e-3);
}

// Compares the beginning only, since messages may end in a file name and a line number. rfind with
// position 0 can match nowhere but at the start of the text.
bool told(const std::string &utf8_start) {
    for (const std::string &t : moves_told)
        if (t.rfind(utf8_start, 0) == 0) return true;
    return false;
}

// ---------------------------------------------------------------- polar words

TEST_F(NgcMovesTest, PolarWordsAboutTheOriginAndByIncrements) {
    struct CASE {
        const char *blocks;
        double x, y;
    };
    // The results follow from radius and angle. X3 Y4 has radius 5, so ^90 alone gives (0, 5) and
    // @10 alone doubles the point to (6, 8). From (0, 10) the increments make radius 11 at 180
    // degrees, which is (-11, 0). In the spiral, radius 2 becomes 1.5 at 90 degrees, then ^90
    // turns it to 180 degrees, (-1.5, 0).
    const CASE cases[] = {
        {"G0 X3 Y4\nG1 ^90 F100\n", 0, 5},                     // the radius is kept
        {"G0 X3 Y4\nG1 @10 F100\n", 6, 8},                     // the angle is kept
        {"G0 X0 Y10\nG91 G1 @1 ^90 F100\n", -11, 0},           // both add to the tool's
        {"G10 L2 P1 X10 Y10\nG0 @5 ^90\n", 10, 15},            // about the work origin
        {"G20 G0 @1 ^0\n", 25.4, 0},                           // in program units
        {"G0 X2 Y0\nG91 G1 @-.5 ^90 F10\nG1 ^90\n", -1.5, 0},  // a spiral's steps
    };
    for (const CASE &c : cases) {
        std::vector<FRAME> f = load(std::string("G21 G90 G17\n") + c.blocks);
        ASSERT_FALSE(f.empty()) << c.blocks;
        EXPECT_NEAR(f.back().x, c.x, 1e-4) << c.blocks;
        EXPECT_NEAR(f.back().y, c.y, 1e-4) << c.blocks;
        // moves_told[0] is evaluated only when the expectation fails, that is when the list has at
        // least one message, so an empty list is never indexed.
        EXPECT_TRUE(moves_told.empty()) << c.blocks << moves_told[0];
    }
    std::vector<FRAME> f = load("G21 G0 X1 @5 ^90\n");
    EXPECT_TRUE(told("Ошибка: X или Y вместе с @ ^"));
}

TEST_F(NgcMovesTest, PolarHolesOfACycleGoOnFromTheHoleBefore) {
    // three holes on a circle of radius 10, then two more outward at -120 degrees; G91's R counts
    // from Z 5, where the series began, and the tool first goes up to it
    std::vector<FRAME> f = load("G21 G90 G0 X10 Y0 Z5\nG81 R1 Z-1 F100\n^120\n^240\nG91 G81 @2 R1 Z-1 L2\nM2\n");
    // A point of radius r at 120 or 240 degrees has x = -r/2 and y = r * sqrt(3)/2 up or down. The
    // radii 10, 12 and 14 therefore give x of -5, -6 and -7, with h, h12 and h14 as the heights.
    double h = 10 * std::sqrt(3.0) / 2, h12 = 12 * std::sqrt(3.0) / 2, h14 = 14 * std::sqrt(3.0) / 2;
    const int R = 0, F = 1;
    // The G81 block makes a frame over its first hole although the tool is already at X10 Y0,
    // hence the equal first two points. In the G91 series R is 5 + 1 = 6 and the bottom is 6 - 1 =
    // 5, while @2 with L2 adds 2 to the radius for each of the two holes.
    expect_points(f,
                  {{10, 0, 5, R}, {10, 0, 5, R}, {10, 0, 1, R}, {10, 0, -1, F}, {10, 0, 1, R}, {-5, h, 1, R}, {-5, h, -1, F},
                   {-5, h, 1, R}, {-5, -h, 1, R}, {-5, -h, -1, F}, {-5, -h, 1, R}, {-5, -h, 6, R}, {-6, -h12, 6, R},
                   {-6, -h12, 5, F}, {-6, -h12, 6, R}, {-7, -h14, 6, R}, {-7, -h14, 5, F}, {-7, -h14, 6, R}},
                  "polar holes");
}

// ---------------------------------------------------------------- cycles

TEST_F(NgcMovesTest, TappingAndBoringCyclesAsRs274MakesThem) {
    const int R = 0, F = 1;
    struct CASE {
        const char *cycle;
        std::vector<POINT> hole;  // from the R plane over the hole at (5, 5)
    };
    // G99 ends a hole at the R plane, Z 2, and G98 at the height before the cycle, Z 10. The
    // cycles differ in how they leave the bottom: G84 and G89 feed out, G85 feeds to R and goes on
    // rapidly if G98 asks for more, G86 leaves rapidly, and G88 stays down. G87 enters shifted
    // aside by I 0.5, feeds upwards from Z -3 to the K height -0.5, and leaves shifted again.
    const CASE cases[] = {
        {"G99 G84", {{5, 5, -3, F}, {5, 5, 2, F}}},
        {"G98 G84", {{5, 5, -3, F}, {5, 5, 10, F}}},
        {"G99 G85", {{5, 5, -3, F}, {5, 5, 2, F}, {5, 5, 2, R}}},
        {"G98 G85", {{5, 5, -3, F}, {5, 5, 2, F}, {5, 5, 10, R}}},
        {"G99 G86 P1", {{5, 5, -3, F}, {5, 5, 2, R}}},
        {"G98 G86 P1", {{5, 5, -3, F}, {5, 5, 10, R}}},
        {"G99 G88 P1", {{5, 5, -3, F}}},
        {"G99 G89 P1", {{5, 5, -3, F}, {5, 5, 2, F}}},
        {"G98 G89 P1", {{5, 5, -3, F}, {5, 5, 10, F}}},
        {"G99 G87 I0.5 J0 K-0.5",
         {{5.5, 5, 2, R}, {5.5, 5, -3, R}, {5, 5, -3, R}, {5, 5, -0.5, F}, {5, 5, -3, F}, {5.5, 5, -3, R},
          {5.5, 5, 2, R}, {5, 5, 2, R}}},
        {"G98 G87 I0.5 J0 K-0.5",
         {{5.5, 5, 2, R}, {5.5, 5, -3, R}, {5, 5, -3, R}, {5, 5, -0.5, F}, {5, 5, -3, F}, {5.5, 5, -3, R},
          {5.5, 5, 10, R}, {5, 5, 10, R}}},
    };
    for (const CASE &c : cases) {
        std::vector<FRAME> f = load(std::string("G21 G90 G17 F100 S500 M3\nG0 X0 Y0 Z10\n") + c.cycle +
                                    " X5 Y5 Z-3 R2\nG80\nM2\n");
        // These three frames are common to all the cycles: the starting point, the rapid move over
        // the hole at the old height, and the descent to R. G80 and M2 add none.
        std::vector<POINT> want = {{0, 0, 10, R}, {5, 5, 10, R}, {5, 5, 2, R}};
        want.insert(want.end(), c.hole.begin(), c.hole.end());
        expect_points(f, want, c.cycle);
    }
    // G74 is G84 turned the other way; after G88 the next hole is reached from the bottom
    std::vector<FRAME> f = load("G21 G0 X0 Y0 Z10\nM4\nG99 G74 X5 Y5 Z-3 R2 F100\nG80\nM2\n");
    expect_points(f, {{0, 0, 10, R}, {5, 5, 10, R}, {5, 5, 2, R}, {5, 5, -3, F}, {5, 5, 2, F}}, "G74");
    f = load("G21 G0 X0 Y0 Z10\nG99 G88 X5 Y5 Z-3 R2 P1 F100\nX8\nG80\nM2\n");
    expect_points(f, {{0, 0, 10, R}, {5, 5, 10, R}, {5, 5, 2, R}, {5, 5, -3, F}, {8, 5, 2, R}, {8, 5, -3, F}}, "G88");
    EXPECT_TRUE(told("G88: останов в отверстии, отвод вручную не показан"));
}

TEST_F(NgcMovesTest, LatheCyclesAreToldAndLeftOut) {  // modal lines after them too
    for (const char *code : {"G76 P0.05 Z-1 I-0.075 J0.008 K0.045 Q29.5 L2 E0.045", "G70 Q1 P2", "G71 Q1 P2 D1"}) {
        std::vector<FRAME> f = load(std::string("G21 G0 X1 Z1\n") + code + "\nX3\nG0 X2\nM2\n");
        // The bare X3 after the cycle must make no frame, as there is no motion mode for it to
        // continue. G0 gives one again, so X2 is the next point.
        expect_points(f, {{1, 0, 1, 0}, {2, 0, 1, 0}}, code);
        // The text stops at "G7" so that one check fits G76, G70 and G71.
        EXPECT_TRUE(told("Токарный цикл пропущен, это не фрезерная обработка: G7")) << code;
    }
}

// ---------------------------------------------------------------- feeds

TEST_F(NgcMovesTest, InverseTimeAndPerRevolutionFeedsBecomeMillimetresPerMinute) {
    struct CASE {
        const char *blocks;
        float feed;  // of the last frame
    };
    // Inverse time multiplies the path length by F: 10 mm at F2 is 20. Per-revolution feed
    // multiplies F by S. The expected feeds are whole numbers: the half circle is 5 * pi = 15.7 mm
    // long and gives 16, and 0.01 inch * 25.4 * 100 turns = 25.4 gives 25.
    const CASE cases[] = {
        {"G93 G1 X10 F2\n", 20},                          // 10 mm in half a minute
        {"G93 G1 X10\nG2 X20 Y0 I5 J0 F1\n", 16},         // a half circle of radius 5 in a minute
        {"G93 G1 X3 Y4 F10\n", 50},
        {"G93 G1 X10 F2\nG94 G1 X0 F300\n", 300},
        {"S1000 M3 G95 G1 X10 F0.1\n", 100},              // 0.1 mm a turn, 1000 turns a minute
        {"S1000 M3 G95 G1 X10 F0.1\nS500\nG1 X20\n", 50},  // a new speed, the same F
        {"G20 S100 G95 G1 X1 F0.01\n", 25},               // 0.01 inch a turn
    };
    for (const CASE &c : cases) {
        std::vector<FRAME> f = load(std::string("G21 G17 G90 G0 X0 Y0\n") + c.blocks);
        ASSERT_FALSE(f.empty()) << c.blocks;
        EXPECT_EQ(f.back().feed, c.feed) << c.blocks;
    }
    // Without a spindle speed F0.1 can not be converted, so the last frame keeps the feed of 200
    // from the G94 move before it.
    std::vector<FRAME> f = load("G21 G1 X1 F200\nG95 G1 X2 F0.1\n");
    EXPECT_EQ(f.back().feed, 200);
    EXPECT_TRUE(told("G95 без оборотов S: подача F не пересчитана в мм/мин"));
    // Both moves are 1 mm long, so F2 makes 2 mm/min for each; the second block has no F and must
    // be told.
    f = load("G21 G93 G1 X1 F2\nG1 X2\n");
    EXPECT_EQ(f.back().feed, 2);
    EXPECT_TRUE(told("G93 без F в кадре: взята прежняя F"));
}

// ---------------------------------------------------------------- homes, offsets, probes, axes

TEST_F(NgcMovesTest, HomesStoredByG28_1AndG30_1) {
    const int R = 0;
    std::vector<FRAME> f = load(
        "G21 G0 X5 Y5 Z5\nG28.1\nG0 X10\nG28 Z20\nG0 X1 Y2 Z3\nG30.1\nG0 X9\nG30\nG28 X4\nM2\n");
    // G28.1 stores (5, 5, 5) and G30.1 stores (1, 2, 3). G28 Z20 passes through Z 20 and then
    // brings only Z home, to 5, with X left at 10. G30 without axes goes straight home in one
    // frame. G28 X4 passes through X 4 and ends at the stored X 5, with Y and Z untouched.
    expect_points(f,
                  {{5, 5, 5, R}, {10, 5, 5, R}, {10, 5, 20, R}, {10, 5, 5, R}, {1, 2, 3, R}, {9, 2, 3, R},
                   {1, 2, 3, R}, {4, 2, 3, R}, {5, 2, 3, R}},
                  "homes");
    EXPECT_TRUE(moves_told.empty());
    // with the machine's positions known, G28 goes to #5161 .. #5163 (the machine's origin here)
    NGC_VARS.known = true;
    f = load("G21 G0 X5 Y5 Z5\nG28 Z7\nG28\nM2\n");
    expect_points(f, {{5, 5, 5, R}, {5, 5, 7, R}, {5, 5, 0, R}, {0, 0, 0, R}}, "machine origin");
}

TEST_F(NgcMovesTest, ToolTableEntriesLeaveThePathAndL20SetsAnOffsetHere) {
    std::vector<FRAME> f = load(
        "G21 G0 X5 Y5 Z1\nG10 L1 P1 Z5 R1\nG10 L10 P1 Z2\nG10 L11 P1 Z3\nG10 L20 P2 X0 Y0\nG55 G0 X1\nM2\n");
    // L20 P2 X0 Y0 makes the tool's place (5, 5) the origin of G55, so X1 there is 5 + 1 = 6. Z
    // staying at 1 shows that the L1, L10 and L11 entries shift nothing.
    expect_points(f, {{5, 5, 1, 0}, {6, 5, 1, 0}}, "G10");
    EXPECT_TRUE(moves_told.empty());
}

TEST_F(NgcMovesTest, ProbesFeedStraightToTheTargetAndAreTold) {
    std::vector<FRAME> f = load("G21 G0 Z10\nG38.2 Z-5 F100\nG38.3 X5 F50\nG38.4 X0\nG38.5 Y3\nM2\n");
    expect_points(f, {{0, 0, 10, 0}, {0, 0, -5, 1}, {5, 0, -5, 1}, {0, 0, -5, 1}, {0, 3, -5, 1}}, "probes");
    EXPECT_EQ(f[1].feed, 100);
    EXPECT_EQ(f[2].feed, 50);
    EXPECT_EQ(moves_told.size(), 1u);
    EXPECT_TRUE(told("Зондирование G38 взято как подача до цели (файл PART.NGC, строка 2)"));
}

TEST_F(NgcMovesTest, RotaryAndExtraAxesAreReadAndToldOnce) {
    std::vector<FRAME> f = load("G21 G0 X1 A30\nG1 X2 B10 F100\nG1 X3 Y1 C5 U1 V2 W3\nG0 A0\nM2\n");
    // The last block, G0 A0, names no X, Y or Z and makes no frame, so three points remain of four
    // moves.
    expect_points(f, {{1, 0, 0, 0}, {2, 0, 0, 1}, {3, 1, 0, 1}}, "axes");
    ASSERT_EQ(moves_told.size(), 1u);
    EXPECT_EQ(moves_told[0], "Оси A, B, C, U, V, W прочитаны, но не учтены: путь взят по X, Y, Z (файл PART.NGC, строка 1)");
    // The path modes G64, G61 and G61.1 must be accepted silently, with or without P and Q.
    load("G21 G64 P0.01 Q0.01\nG1 X1 F100\nG61\nG1 X2\nG61.1\nG64\nG1 X3\nM2\n");
    EXPECT_TRUE(moves_told.empty());
}

TEST_F(NgcMovesTest, FullCircleGivenByItsEndIsWhole) {
    std::vector<FRAME> f = load("G21 G0 X0 Y1.5 Z21.5\nG17 G2 F270 I-1.5 J-2.598076 X0 Y1.5 Z21.5\nM2\n");
    // Start and end coincide, so the arc could also be taken for a move of no length; the count of
    // frames tells a whole turn from that. The radius below is sqrt(1.5^2 + 2.598076^2) = 3.
    ASSERT_GT(f.size(), 20u);
    double r = 3, cx = -1.5, cy = 1.5 - 2.598076;
    for (size_t i = 1; i < f.size(); ++i) EXPECT_NEAR(std::hypot(f[i].x - cx, f[i].y - cy), r, 1e-3) << i;
    EXPECT_NEAR(f.back().x, 0, 1e-5);
    EXPECT_NEAR(f.back().y, 1.5, 1e-5);
}

// ---------------------------------------------------------------- splines

NGC_XY bezier(const std::vector<NGC_XY> &p, double t) {  // de Casteljau
    std::vector<NGC_XY> q = p;
    // Each pass replaces the points by those between neighbours, leaving one fewer, until q[0] is
    // the curve point. Working in place is sound because i rises: q[i + 1] still holds the
    // previous pass's value when q[i] is written. Any number of control points from one up will
    // do.
    for (size_t n = q.size(); n > 1; --n)
        for (size_t i = 0; i + 1 < n; ++i) q[i] = {q[i].x + (q[i + 1].x - q[i].x) * t, q[i].y + (q[i + 1].y - q[i].y) * t};
    return q[0];
}

// Greatest distance of the curve (dense samples) from the chord polyline that starts at start.
double deviation(const std::vector<NGC_XY> &curve_pts, NGC_XY start, const std::vector<NGC_XY> &chords) {
    double worst = 0;
    for (const NGC_XY &p : curve_pts) {
        // With no chords at all this value stays and becomes the result, so an empty polyline
        // fails every tolerance check.
        double best = 1e9;
        NGC_XY a = start;
        for (const NGC_XY &b : chords) {
            double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // The clamp keeps the nearest point within the chord instead of on its endless line. A
            // chord of no length gets t = 0, which avoids a division by zero and measures the
            // distance to its single point.
            double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
            a = b;
        }
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(NgcSplines, ChordsStayWithinTheToleranceAndEndOnTheCurve) {
    struct CASE {
        std::vector<NGC_XY> ctrl;
        double tol;
    };
    const CASE cases[] = {
        {{{0, 0}, {0, 10}, {10, 0}, {10, 10}}, 0.01},    // an S
        {{{0, 0}, {50, 80}, {-30, 80}, {20, 0}}, 0.001},  // a loop, tight
        {{{0, 0}, {5, 5}, {10, 0}}, 0.01},                // quadratic
        {{{0, 0}, {100, 0}, {100, 1}}, 0.05},
    };
    for (const CASE &c : cases) {
        std::vector<NGC_XY> out;
        if (c.ctrl.size() == 4)
            NGC_SPLINE_CUBIC(c.ctrl[0], c.ctrl[1], c.ctrl[2], c.ctrl[3], c.tol, out);
        else
            NGC_SPLINE_QUAD(c.ctrl[0], c.ctrl[1], c.ctrl[2], c.tol, out);
        ASSERT_GE(out.size(), 2u);
        // The end is compared exactly, since the next move starts from it and a rounding
        // difference would carry on into the path.
        EXPECT_EQ(out.back().x, c.ctrl.back().x);
        EXPECT_EQ(out.back().y, c.ctrl.back().y);
        std::vector<NGC_XY> dense;
        for (int k = 0; k <= 4000; ++k) dense.push_back(bezier(c.ctrl, k / 4000.0));
        EXPECT_LE(deviation(dense, c.ctrl[0], out), c.tol * 1.05) << out.size() << " chords";
        for (const NGC_XY &p : out) {  // every chord point lies on the curve
            std::vector<NGC_XY> one = {p};
            // Here the roles are swapped: one chord point against the dense curve. The bound is
            // much tighter than the tolerance, 0.0002 for 0.01, so a point merely near the curve
            // fails; the 1e-4 allows for the dense samples being joined by straight lines.
            EXPECT_LE(deviation(one, dense[0], dense), 0.01 * c.tol + 1e-4);
        }
        // and not wastefully many: twice the tolerance may not need fewer than half of them
        std::vector<NGC_XY> coarse;
        if (c.ctrl.size() == 4)
            NGC_SPLINE_CUBIC(c.ctrl[0], c.ctrl[1], c.ctrl[2], c.ctrl[3], 4 * c.tol, coarse);
        else
            NGC_SPLINE_QUAD(c.ctrl[0], c.ctrl[1], c.ctrl[2], 4 * c.tol, coarse);
        // The coarse run has four times the tolerance. Chord error falls with the square of the
        // chord count, so about half as many would do, but only a smaller count is demanded.
        EXPECT_LT(coarse.size(), out.size());
    }
}

TEST(NgcSplines, NurbsOfOrderThreeOnThreePointsIsTheQuadraticCurve) {
    std::vector<NGC_XY> ctrl = {{0, 0}, {5, 5}, {10, 0}};
    std::vector<NGC_XY> nurbs;
    NGC_SPLINE_NURBS(ctrl, {1, 1, 1}, 3, 0.001, nurbs);
    std::vector<NGC_XY> dense;
    for (int k = 0; k <= 2000; ++k) dense.push_back(bezier(ctrl, k / 2000.0));
    EXPECT_LE(deviation(dense, ctrl[0], nurbs), 0.0011);
    // order 2 is the polyline through the points, whatever the weights
    std::vector<NGC_XY> line;
    NGC_SPLINE_NURBS({{0, 0}, {10, 0}, {10, 10}}, {1, 5, 1}, 2, 0.01, line);
    // The three points are the corner and the middles of both sides. They must lie on the polyline
    // almost exactly, although the corner has weight 5.
    EXPECT_LE(deviation({{10, 0}, {5, 0}, {10, 5}}, {0, 0}, line), 1e-9);
    // a heavier weight pulls the curve towards its point
    std::vector<NGC_XY> light, heavy;
    NGC_SPLINE_NURBS(ctrl, {1, 1, 1}, 3, 0.001, light);
    NGC_SPLINE_NURBS(ctrl, {1, 4, 1}, 3, 0.001, heavy);
    double top_light = 0, top_heavy = 0;
    for (const NGC_XY &p : light) top_light = std::max(top_light, p.y);
    for (const NGC_XY &p : heavy) top_heavy = std::max(top_heavy, p.y);
    // With equal weights the middle of the curve is at 0.5 * 5 = 2.5, as the two end points have y
    // = 0.
    EXPECT_NEAR(top_light, 2.5, 1e-3);
    EXPECT_NEAR(top_heavy, 4.0, 1e-3);  // 5 w / (1 + w) at the middle, w = 4
    EXPECT_EQ(heavy.back().x, 10);
}

TEST_F(NgcMovesTest, SplineBlocksBecomeFeedFramesOnTheirCurves) {
    // The first G5 has control points (0, 10) and (10, 0), from I, J at its start and P, Q at its
    // end. The second gives no I, J. G5.2 takes the tool's place (35, 20) as its first point, and
    // the lines up to G5.3 add the others.
    std::vector<FRAME> f = load(
        "G21 G90 F100\nG0 X0 Y0\nG5 I0 J10 P0 Q-10 X10 Y10\nG5 P0 Q-10 X20 Y20\nG1 X25\n"
        "G5.1 X35 Y20 I5 J5\nG5.2 X35 Y30 P1 L3\nX45 Y30 P1\nG5.3\nM2\n");
    ASSERT_GT(f.size(), 20u);
    auto reaches = [&](double x, double y) {
        for (const FRAME &r : f)
            if (std::hypot(r.x - x, r.y - y) < 1e-4) return true;
        return false;
    };
    EXPECT_TRUE(reaches(10, 10));
    EXPECT_TRUE(reaches(20, 20));
    EXPECT_TRUE(reaches(35, 20));
    EXPECT_NEAR(f.back().x, 45, 1e-4);
    EXPECT_NEAR(f.back().y, 30, 1e-4);
    for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i].kind, 1) << i;
    // the second G5 goes on smoothly: its first control point mirrors the first's last
    std::vector<NGC_XY> second;
    // The mirrored control point is (10, 10) + (0, 10) = (10, 20), and P0 Q-10 from the end gives
    // (20, 10). With the tolerance SetUp gives the reader, the chords should fall on the same
    // points, so the middle one is looked for among the frames.
    NGC_SPLINE_CUBIC({10, 10}, {10, 20}, {20, 10}, {20, 20}, 0.01, second);
    bool on = false;
    for (const FRAME &r : f)
        if (std::hypot(r.x - second[second.size() / 2].x, r.y - second[second.size() / 2].y) < 1e-3) on = true;
    EXPECT_TRUE(on);
    EXPECT_TRUE(moves_told.empty()) << moves_told[0];
    // Neither block can be a spline: the first has G5 under G18, and the second has no I, J and no
    // spline before it to go on from.
    load("G21 G18 G5 I1 J1 P1 Q1 X5 Z5\nG17 G5 X5 Y5 P1 Q1\nM2\n");
    EXPECT_TRUE(told("Ошибка в сплайне G5: взят отрезок"));
}

}  // namespace
