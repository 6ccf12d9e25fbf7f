// Tests of the RS274/NGC reader: words, arcs in every plane and form, units,
// offsets, drilling cycles, tools, warnings and the third-party sample programs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/ngc.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/frames.h"
#include "tests/tmpdir.h"

namespace {

// Feeds small G-code programs to WWODNGC and compares the frames it stores, and the warnings it
// gives, with expected values. The fixture writes each program to a file, has it read, and gets
// the result back through TEST_FRAMES. Frames, the warning handler and the chord tolerance are
// globals, so SetUp puts them in a known state and TearDown restores the handler and the
// tolerance. Reading appends to the stored frames, which is why tests that load several programs
// set KDR_COUNT to 0 in between. Arcs go through expect_arc, which checks geometry rather than a
// fixed list of points, because the number of chords depends on the tolerance.
const double PI = 3.14159265358979323846;

using FRAME = TEST_FRAME;

// RD_WARN is a plain function pointer and cannot carry a fixture with it, so the texts land in
// this namespace-level vector. It outlives each test and has to be cleared before a count or a
// text is checked.
std::vector<std::string> ngc_told;
void ngc_capture(const std::string &text) { ngc_told.push_back(text); }

// Warnings arrive in CP866 while the literals here are UTF-8; the comparison is byte by byte, so
// every expected Russian text has to be converted first.
std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

struct NgcTest : ::testing::Test {
    TEST_TMPDIR dir{"ngc"};
    void (*saved_warn)(const std::string &) = nullptr;

    void SetUp() override {
        KDR_INIT();
        // A kind of warning is told once and then remembered. Without this reset a kind told in an
        // earlier test would stay silent in the next one.
        RD_WARN_RESET();
        ngc_told.clear();
        // Saved before it is replaced: TearDown puts it back, and
        // DefaultWarningGoesToStandardError uses it to reach the default handler.
        saved_warn = RD_WARN;
        RD_WARN = ngc_capture;
        NGC_TOLERANCE = 0.01f;
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        NGC_TOLERANCE = 0.01f;
        KDR_DONE();
    }

    // Writes the program as it is (line ends included) and reads it, appending.
    void read(const std::string &text, const std::string &name = "PART.NC") {
        {
            // The inner scope destroys the stream, which flushes and closes the file before
            // TXT_OPEN_READ opens it.
            std::ofstream out(name, std::ios::binary);
            out << text;
        }
        TXT_FILE f;
        // An ASSERT leaves only the function it stands in. If the file does not open, read
        // returns, the test is marked failed, and load still goes on to return whatever frames are
        // stored.
        ASSERT_TRUE(TXT_OPEN_READ(f, name));
        WWODNGC(f);
        TXT_CLOSE(f);
    }
    static std::vector<FRAME> frames() { return TEST_FRAMES(); }
    // Returns all stored frames, not just those of this text; set KDR_COUNT to 0 first to see one
    // program alone.
    std::vector<FRAME> load(const std::string &text) {
        read(text);
        return frames();
    }
};

using POINT = TEST_POINT;

// A wanted point is x, y, z and kind: 0 for a rapid, 1 for a straight feed. Arc frames carry 2 for
// G2 and 3 for G3.
void expect_points(const std::vector<FRAME> &got, const std::vector<POINT> &want, const std::string &what) {
    TEST_EXPECT_POINTS(got, want, what, 1e-4);
}

// ---------------------------------------------------------------- words

TEST_F(NgcTest, AwkwardBlocksTokenise) {
    const struct {
        const char *name, *program;
        std::vector<POINT> want;
        // 1000 is expected where no F was given, and for a rapid even with one: "G0 X1 Y2 Z3 F200"
        // still wants 1000. The 0 in the "M2 alone ends" row is never compared, as that program
        // leaves no frame.
        float feed;  // of the last frame
    } cases[] = {
        {"no blanks", "G17G90G0X0\n", {{0, 0, 0, 0}}, 1000},
        {"N number and bare points", "N10G1X1.Y2.\n", {{1, 2, 0, 1}}, 1000},
        {"comments between words", "G1 X1 (go (there) Y2 ; Z9 is a remark\n", {{1, 2, 0, 1}}, 1000},
        {"signs and leading points", "G1X-.5Y+.25\n", {{-0.5, 0.25, 0, 1}}, 1000},
        {"lower case", "g1 x1 y2 f100\n", {{1, 2, 0, 1}}, 100},
        {"blanks inside numbers", "G 0 1 X 1 0 . 5\n", {{10.5, 0, 0, 1}}, 1000},
        {"block delete", "/G1 X5\nG1 X6\n", {{6, 0, 0, 1}}, 1000},
        {"percent lines close the program", "%\nG1 X1\n%\nG1 X2\n", {{1, 0, 0, 1}}, 1000},
        {"modal lines and an empty line", "G1 X1 F50\nX2 Y3\n\nZ-1\n", {{1, 0, 0, 1}, {2, 3, 0, 1}, {2, 3, -1, 1}}, 50},
        {"two comments", "N5 G1 X1 (a) (b) Y2\n", {{1, 2, 0, 1}}, 1000},
        {"M30 ends after its block", "G1 X1 M30\nG1 X2\n", {{1, 0, 0, 1}}, 1000},
        {"M2 alone ends", "M2\nG1 X2\n", {}, 0},
        {"rapid feed", "G0 X1 Y2 Z3 F200\n", {{1, 2, 3, 0}}, 1000},
        {"CR LF, LF and mixed", "G1 X1\r\nG1 X2\nG1 X3\r\n", {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}}, 1000},
        {"no line end at the end", "G1 X4", {{4, 0, 0, 1}}, 1000},
        {"F before the axis", "G1 F300.0 Z-1.0\n", {{0, 0, -1, 1}}, 300},
        {"spindle, coolant, dwell, plane words", "S1000 M3 M8\nG4 P2\nG17 G40 G49 G64 P0.01\nG1 X1\n",
         {{1, 0, 0, 1}}, 1000},
        {"program number", "O1234 (NAME)\nG1 X1\n", {{1, 0, 0, 1}}, 1000},
    };
    for (const auto &c : cases) {
        // The reader goes on from the last stored frame. Were the old frames left, an axis a row
        // does not name would keep the previous row's value instead of the expected 0.
        KDR_COUNT = 0;
        RD_WARN_RESET();
        ngc_told.clear();
        std::vector<FRAME> got = load(c.program);
        expect_points(got, c.want, c.name);
        if (!got.empty()) {
            EXPECT_EQ(got.back().feed, c.feed) << c.name;
        }
        EXPECT_TRUE(ngc_told.empty()) << c.name << ": " << (ngc_told.empty() ? "" : CP866_TO_UTF8(ngc_told[0]));
    }
}

TEST_F(NgcTest, LongLinesAreReadWhole) {
    // X7 and Y8 stand after the long comment, so a reader that cut the line short would lose both
    // words.
    std::string line = "G1 (" + std::string(400, 'c') + ") X7 Y8\n";
    expect_points(load(line), {{7, 8, 0, 1}}, "400-character comment");
}

TEST_F(NgcTest, MalformedBlockIsToldAndSkipped) {
    // The bad block is dropped whole: the Y5 beside the broken number makes no frame, and G1 Y2
    // goes on from X1.
    expect_points(load("G1 X1\nG1 X1.2.3 Y5\nG1 Y2\n"), {{1, 0, 0, 1}, {1, 2, 0, 1}}, "bad number");
    ASSERT_EQ(ngc_told.size(), 1u);
    EXPECT_EQ(ngc_told[0], cp("Ошибка в кадре (файл PART.NC, строка 2)"));
}

TEST_F(NgcTest, NumbersNoMachineReachesAreMalformed) {
    expect_points(load("G1 X99999999999\nG1 X1\n"), {{1, 0, 0, 1}}, "absurd number");
    EXPECT_EQ(ngc_told, std::vector<std::string>{cp("Ошибка в кадре (файл PART.NC, строка 1)")});
}

TEST_F(NgcTest, GarbageNeverCrashesNorLeavesNonsense) {
    // Random lines between plain moves; no "%", O or M words, so nothing ends the program.
    const char alphabet[] = "GGGXYZIJKRFPQLTN0123456789..--+  ()#[;/\t";
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed gives the same garbage on each run, so a
    // failure can be repeated. The unsigned product wraps by definition. The low eight bits are
    // thrown away because they repeat quickly; the lowest one merely alternates.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    std::string program;
    size_t moves = 0;
    for (int line = 0; line < 3000; ++line) {
        // Each plain move names its own G1, so a motion mode left behind by a random line does not
        // carry over to it.
        if (next() % 2) {
            program += "G1 X" + std::to_string(next() % 200) + " Y" + std::to_string(next() % 200);
            ++moves;
        } else {
            // Lengths run from 0 to 39, so empty lines occur too. The "- 1" after sizeof keeps the
            // terminating zero of the alphabet out of the program.
            for (int i = 0, len = static_cast<int>(next() % 40); i < len; ++i)
                program += alphabet[next() % (sizeof alphabet - 1)];
        }
        program += next() % 3 ? "\n" : "\r\n";
    }
    std::vector<FRAME> got = load(program);
    // A lower bound, not an equality: a random line can happen to be a valid move and add frames
    // of its own.
    EXPECT_GE(got.size(), moves);  // the reader goes on past every bad line
    for (const FRAME &f : got) {
        ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z));
        ASSERT_LE(f.kind, 3);
        ASSERT_TRUE(f.tool >= 1 && f.tool <= 40);
    }
}

// ---------------------------------------------------------------- arcs

// Plane coordinates as RS274/NGC defines them: G17 (X, Y) about Z, G18 (Z, X)
// about Y, G19 (Y, Z) about X; a positive sweep is counter-clockwise (G3).
const int PLANE_UVW[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};

// Axis number to coordinate, 0 for X, 1 for Y, 2 for Z, so that the entries of PLANE_UVW can be
// used on a frame.
double coord(const FRAME &f, int a) { return a == 0 ? f.x : a == 1 ? f.y : f.z; }

// The expected arc. Points are in X, Y, Z order and in millimetres whatever the plane or the
// program's units; plane is the row of PLANE_UVW, so 0 is G17, 1 is G18 and 2 is G19.
struct ARC {
    double start[3], centre[3], end[3];
    int plane;
    // Needed beside the end points, because a full circle starts and ends at the same place: only
    // the sweep tells one turn (2 PI) from two (4 PI), and its sign gives the direction.
    double sweep;  // radians, signed
    int kind;
};

// Frames [first, first + n) must run on the circle from start to end, turning
// by sweep, with the axial coordinate moving evenly and every chord within tol.
void expect_arc(const std::vector<FRAME> &f, size_t first, const ARC &arc, double tol, const std::string &what) {
    const int *uvw = PLANE_UVW[arc.plane];
    int u = uvw[0], v = uvw[1], w = uvw[2];
    // Also protects the code below: with no frames, size() - 1 would wrap round to a huge index.
    ASSERT_GT(f.size(), first) << what;
    double r = std::hypot(arc.start[u] - arc.centre[u], arc.start[v] - arc.centre[v]);
    double pu = arc.start[u], pv = arc.start[v];
    double turned = 0, max_sag = 0;
    // Everything from first to the end of f is taken as part of the arc, so a caller whose program
    // moves on afterwards must pass a copy cut at the arc's end.
    size_t last = f.size() - 1;
    for (size_t i = first; i <= last; ++i) {
        double cu = coord(f[i], u), cv = coord(f[i], v);
        EXPECT_EQ(f[i].kind, arc.kind) << what << " frame " << i + 1;
        EXPECT_NEAR(std::hypot(cu - arc.centre[u], cv - arc.centre[v]), r, 2e-4) << what << " frame " << i + 1;
        double a0 = std::atan2(pv - arc.centre[v], pu - arc.centre[u]);
        double a1 = std::atan2(cv - arc.centre[v], cu - arc.centre[u]);
        // atan2 jumps by a full turn at the negative u axis, so the difference is folded back to
        // within half a turn. From 170 to -170 degrees the raw step is -340, folded +20. This
        // holds as long as no single chord spans half a turn or more.
        double step = a1 - a0;
        while (step > PI) step -= 2 * PI;
        while (step < -PI) step += 2 * PI;
        EXPECT_GT(step * arc.sweep, 0) << what << " frame " << i + 1 << " turns the wrong way";
        turned += step;
        // The middle of a chord is its point nearest the centre, so r - mid is the largest gap
        // between the chord and the true arc. On radius 10 a gap of 0.01 allows about 5.1 degrees
        // a chord, hence at least 18 chords for a quarter.
        double mid = std::hypot((pu + cu) / 2 - arc.centre[u], (pv + cv) / 2 - arc.centre[v]);
        max_sag = std::max(max_sag, r - mid);
        // The third axis must advance in proportion to the angle turned: a full helix from Z0 to
        // Z-5 has to be at -2.5 after half a turn. For a flat arc start and end agree and this
        // stays constant.
        double axial = arc.start[w] + (arc.end[w] - arc.start[w]) * turned / arc.sweep;
        EXPECT_NEAR(coord(f[i], w), axial, 2e-4) << what << " frame " << i + 1;
        pu = cu;
        pv = cv;
    }
    EXPECT_NEAR(turned, arc.sweep, 1e-4) << what;
    EXPECT_LE(max_sag, tol + 1e-4) << what;
    // The gap grows with the square of the chord's angle, so a quarter of the tolerance means
    // chords half as long as allowed. The check thus limits the reader to about twice the chords
    // needed. A single chord cannot be too many and is let through.
    if (last > first) {
        EXPECT_GT(max_sag, tol / 4) << what << ": needlessly many chords";
    }
    // Held to 1e-5, tighter than the 2e-4 for points on the way: the last chord has to land on the
    // programmed end itself.
    EXPECT_NEAR(f[last].x, arc.end[0], 1e-5) << what;
    EXPECT_NEAR(f[last].y, arc.end[1], 1e-5) << what;
    EXPECT_NEAR(f[last].z, arc.end[2], 1e-5) << what;
}

TEST_F(NgcTest, ArcsInEachPlaneAndForm) {
    // sqrt(10 * 10 - 5 * 5), about 8.66. Two centres fit such a chord, at +h and -h. For G2 from 0
    // to X10 a positive R takes -h and turns 60 degrees; a negative R takes +h and turns 300.
    const double h = std::sqrt(75.0);  // centre offset of a chord 10 long on a radius 10
    const struct {
        const char *name, *program;
        // In G18 the first axis is Z and the second X, which makes directions look reversed in (X,
        // Z). From X10 Z0 to X0 Z10 the angle goes from 90 to 0 degrees, so G2 is the quarter and
        // G3 the three quarters.
        ARC arc;
    } cases[] = {
        {"G17 quarter clockwise", "G0 X10 Y0\nG17 G2 X0 Y-10 I-10 J0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, -10, 0}, 0, -PI / 2, 2}},
        {"G17 half counter-clockwise", "G0 X10 Y0\nG3 X-10 Y0 I-10 J0\n",
         {{10, 0, 0}, {0, 0, 0}, {-10, 0, 0}, 0, PI, 3}},
        {"R positive: the short way", "G0 X0 Y0\nG2 X10 Y0 R10\n",
         {{0, 0, 0}, {5, -h, 0}, {10, 0, 0}, 0, -PI / 3, 2}},
        {"R negative: the long way", "G0 X0 Y0\nG2 X10 Y0 R-10\n",
         {{0, 0, 0}, {5, h, 0}, {10, 0, 0}, 0, -5 * PI / 3, 2}},
        {"G3 with R", "G0 X0 Y0\nG3 X10 Y0 R10\n", {{0, 0, 0}, {5, h, 0}, {10, 0, 0}, 0, PI / 3, 3}},
        {"full circle", "G0 X10 Y0\nG3 X10 Y0 I-10 J0\n", {{10, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0, 2 * PI, 3}},
        {"helix", "G0 X10 Y0 Z0\nG3 X10 Y0 Z-5 I-10 J0\n", {{10, 0, 0}, {0, 0, 0}, {10, 0, -5}, 0, 2 * PI, 3}},
        {"two turns", "G0 X10 Y0\nG3 X10 Y0 I-10 J0 P2\n", {{10, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0, 4 * PI, 3}},
        {"G18 clockwise", "G0 X10 Y0 Z0\nG18 G2 X0 Z10 I-10 K0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 0, 10}, 1, -PI / 2, 2}},
        {"G18 counter-clockwise", "G0 X10 Y0 Z0\nG18 G3 X0 Z10 I-10 K0\n",
         {{10, 0, 0}, {0, 0, 0}, {0, 0, 10}, 1, 3 * PI / 2, 3}},
        {"G18 radius: the centre on the right in (Z, X)", "G0 X0 Y0 Z0\nG18 G2 X10 Z0 R10\n",
         {{0, 0, 0}, {5, 0, h}, {10, 0, 0}, 1, -PI / 3, 2}},
        {"G19 counter-clockwise", "G0 X0 Y10 Z0\nG19 G3 Y0 Z10 J-10 K0\n",
         {{0, 10, 0}, {0, 0, 0}, {0, 0, 10}, 2, PI / 2, 3}},
        {"G19 helix along X", "G0 X0 Y10 Z0\nG19 G2 X5 Y0 Z10 J-10 K0\n",
         {{0, 10, 0}, {0, 0, 0}, {5, 0, 10}, 2, -3 * PI / 2, 2}},
        {"G90.1 absolute centre", "G90.1\nG0 X10 Y0\nG3 X-10 Y0 I0 J0\n",
         {{10, 0, 0}, {0, 0, 0}, {-10, 0, 0}, 0, PI, 3}},
        {"inch", "G20\nG0 X1 Y0\nG3 X-1 Y0 I-1 J0\n", {{25.4, 0, 0}, {0, 0, 0}, {-25.4, 0, 0}, 0, PI, 3}},
        {"work offset", "G10 L2 P1 X100\nG0 X10 Y0\nG3 X-10 Y0 I-10 J0\n",
         {{110, 0, 0}, {100, 0, 0}, {90, 0, 0}, 0, PI, 3}},
        {"work offset, absolute centre", "G10 L2 P1 X100\nG90.1\nG0 X10 Y0\nG3 X-10 Y0 I0 J0\n",
         {{110, 0, 0}, {100, 0, 0}, {90, 0, 0}, 0, PI, 3}},
        // A centre word and no axis word: a whole circle from where the tool is.
        {"full circle, no axis words", "G0 X1 Y2 Z3\nG2 J-1.1\n", {{1, 2, 3}, {1, 0.9, 3}, {1, 2, 3}, 0, -2 * PI, 2}},
        {"full circle, G91 centre offsets", "G0 X1 Y2 Z3\nG91 G3 I0.5 J0.5\n",
         {{1, 2, 3}, {1.5, 2.5, 3}, {1, 2, 3}, 0, 2 * PI, 3}},
        {"full circle, G90.1 centre", "G0 X1 Y2 Z3\nG90.1 G2 I1 J3\n", {{1, 2, 3}, {1, 3, 3}, {1, 2, 3}, 0, -2 * PI, 2}},
        {"full circle, inch, as in 3dtest.ngc", "G20\nG0 X1 Y1 Z0\ng17 g02 i.5 j.5\n",
         {{25.4, 25.4, 0}, {38.1, 38.1, 0}, {25.4, 25.4, 0}, 0, -2 * PI, 2}},
        {"full circle in G18", "G0 X1 Y2 Z3\nG18 G2 I1 K0\n", {{1, 2, 3}, {2, 2, 3}, {1, 2, 3}, 1, -2 * PI, 2}},
        {"full circle in G19", "G0 X1 Y2 Z3\nG19 G3 J0 K-1\n", {{1, 2, 3}, {1, 2, 2}, {1, 2, 3}, 2, 2 * PI, 3}},
        {"full circle, two turns", "G0 X1 Y2 Z3\nG3 I1 P2\n", {{1, 2, 3}, {2, 2, 3}, {1, 2, 3}, 0, 4 * PI, 3}},
    };
    for (const auto &c : cases) {
        // Drops only the frames. The rows also rely on each call of WWODNGC starting with fresh
        // modes and offsets: the "work offset" row follows a G20 program and still counts in
        // millimetres.
        KDR_COUNT = 0;
        ngc_told.clear();
        std::vector<FRAME> f = load(c.program);
        // Each program makes one rapid before its arc; words such as G20 or G10 store no frame.
        // Frame 0 is therefore the rapid and the arc starts at index 1.
        ASSERT_GE(f.size(), 2u) << c.name;
        EXPECT_EQ(f[0].kind, 0) << c.name;
        expect_arc(f, 1, c.arc, 0.01, c.name);
        EXPECT_TRUE(ngc_told.empty()) << c.name;
    }
}

TEST_F(NgcTest, ToleranceSetsTheChords) {
    NGC_TOLERANCE = 0.5f;
    std::vector<FRAME> coarse = load("G0 X50 Y0\nG3 X-50 Y0 I-50 J0\n");
    expect_arc(coarse, 1, {{50, 0, 0}, {0, 0, 0}, {-50, 0, 0}, 0, PI, 3}, 0.5, "coarse");
    KDR_COUNT = 0;
    NGC_TOLERANCE = 0.01f;
    std::vector<FRAME> fine = load("G0 X50 Y0\nG3 X-50 Y0 I-50 J0\n");
    // The chord count goes with one over the square root of the tolerance. For a half circle of
    // radius 50 at least 12 chords are needed at 0.5 and 79 at 0.01, which with the rapid makes 13
    // and 80 frames, and 80 is above 5 * 13.
    EXPECT_GT(fine.size(), 5 * coarse.size());
}

TEST_F(NgcTest, ModalArcLinesWithoutAGWord) {
    std::vector<FRAME> f = load(
        "G0 X10 Y0\nG3 X0 Y10 I-10 J0\nX-10 Y0 I0 J-10\n"  // two quarters counter-clockwise
        "G0 X0 Y0\nG2 X10 Y0 R5\nX20 R5\n");                 // two halves clockwise by radius
    // The number of chords is not fixed, so the joints between the four arcs are found by looking
    // for their known end points or for the rapid. Index 0 is the opening rapid.
    size_t q1 = 1;
    size_t q2 = q1;
    while (q2 < f.size() && !(std::fabs(f[q2].x) < 1e-5 && std::fabs(f[q2].y - 10) < 1e-5)) ++q2;
    ASSERT_LT(q2, f.size());
    // Iterator ranges leave out their end, so the + 1 keeps the frame that closes the quarter. The
    // copy for the second quarter has no + 1, because it must stop before the rapid.
    std::vector<FRAME> first(f.begin(), f.begin() + q2 + 1);
    expect_arc(first, q1, {{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 0, PI / 2, 3}, 0.01, "first quarter");
    size_t rapid = q2 + 1;
    while (rapid < f.size() && f[rapid].kind != 0) ++rapid;
    ASSERT_LT(rapid, f.size());
    std::vector<FRAME> second(f.begin(), f.begin() + rapid);
    expect_arc(second, q2 + 1, {{0, 10, 0}, {0, 0, 0}, {-10, 0, 0}, 0, PI / 2, 3}, 0.01, "modal quarter");
    size_t half = rapid + 1;
    while (half < f.size() && !(std::fabs(f[half].x - 10) < 1e-5 && std::fabs(f[half].y) < 1e-5)) ++half;
    ASSERT_LT(half, f.size());
    std::vector<FRAME> third(f.begin(), f.begin() + half + 1);
    expect_arc(third, rapid + 1, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0, -PI, 2}, 0.01, "R half");
    expect_arc(f, half + 1, {{10, 0, 0}, {15, 0, 0}, {20, 0, 0}, 0, -PI, 2}, 0.01, "modal R half");
}

TEST_F(NgcTest, FullCirclesKeepTheModalArc) {
    // rs274 -g: ARC_FEED about (1, 0.9) and then about (2.1, 2), both clockwise; G1 with only a
    // centre word moves nothing; R alone makes no circle.
    std::vector<FRAME> f = load("G0 X1 Y2\nG2 J-1.1\nI1.1\nG1 I1\nG2 R5\nG0 X5\n");
    // The search starts at 1 because frame 0, the rapid, stands at the same point where the circle
    // closes.
    size_t one = 1;
    while (one < f.size() && !(std::fabs(f[one].x - 1) < 1e-5 && std::fabs(f[one].y - 2) < 1e-5)) ++one;
    ASSERT_LT(one, f.size());
    expect_arc(std::vector<FRAME>(f.begin(), f.begin() + one + 1), 1, {{1, 2, 0}, {1, 0.9, 0}, {1, 2, 0}, 0, -2 * PI, 2},
               0.01, "first circle");
    // Leaves room after the first circle for at least one chord of the second and for the final
    // rapid, which the next copy cuts off.
    ASSERT_GE(f.size(), one + 3);
    // Also shows that "G1 I1" and "G2 R5" store nothing: a frame from either would fall in this
    // range and fail the arc check.
    expect_arc(std::vector<FRAME>(f.begin(), f.end() - 1), one + 1, {{1, 2, 0}, {2.1, 2, 0}, {1, 2, 0}, 0, -2 * PI, 2},
               0.01, "modal circle");
    expect_points({f.back()}, {{5, 2, 0, 0}}, "the rapid after");
    EXPECT_TRUE(ngc_told.empty());
}

TEST_F(NgcTest, ArcsThatCannotBeMadeAreToldAndGoStraight) {
    expect_points(load("G0 X0 Y0\nG2 X10 Y0\n"), {{0, 0, 0, 0}, {10, 0, 0, 1}}, "no centre");
    ASSERT_EQ(ngc_told.size(), 1u);
    EXPECT_EQ(ngc_told[0], cp("Ошибка в дуге (файл PART.NC, строка 2)"));
    KDR_COUNT = 0;
    // The next program gives the same kind of warning, which would not be told again without the
    // reset.
    RD_WARN_RESET();
    ngc_told.clear();
    // A radius too short to reach is told and drawn as the half circle over the chord.
    std::vector<FRAME> f = load("G0 X0 Y0\nG2 X10 Y0 R2\n");
    EXPECT_EQ(ngc_told.size(), 1u);
    expect_arc(f, 1, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, 0, -PI, 2}, 0.01, "short radius");
}

// ---------------------------------------------------------------- units, offsets, tools

TEST_F(NgcTest, InchProgramsBecomeMillimetres) {
    std::vector<FRAME> f = load("G20\nG1 X1 Y2 F10\nG21\nG1 X1\n");
    // An axis not named keeps its place in millimetres: Y stays at 50.8 after G21, while X1 now
    // means 1.
    expect_points(f, {{25.4, 50.8, 0, 1}, {1, 50.8, 0, 1}}, "inch then mm");
    EXPECT_EQ(f[0].feed, 254);
    EXPECT_EQ(f[1].feed, 254);  // the speed stays; only the numbers change meaning
}

TEST_F(NgcTest, OffsetsAsPlainNumbers) {
    const struct {
        const char *name, *program;
        // Frames hold the program's number plus the offsets in force. With G55 at Y-101.6, Y2
        // becomes -99.6. G10 L20 at X7 declares this spot to be 0, so the offset is 7 and X1
        // becomes 8. G92 X0 at X5 shifts by 5, so X1 is 6; after G92.1 or G92.2 it is 1, and G92.3
        // brings the 6 back.
        std::vector<POINT> want;
    } cases[] = {
        {"G10 L2 and G55", "G10 L2 P2 X0 Y-101.6 Z0\nG55\nG0 X1 Y2\nG54\nG0 X1 Y2\n",
         {{1, -99.6, 0, 0}, {1, 2, 0, 0}}},
        {"G10 L2 P0 is the active system", "G56\nG10 L2 P0 X5\nG0 X1\nG54\nG0 X1\n", {{6, 0, 0, 0}, {1, 0, 0, 0}}},
        {"G10 L20 makes here read the numbers", "G0 X7\nG10 L20 P1 X0\nG0 X1\n", {{7, 0, 0, 0}, {8, 0, 0, 0}}},
        {"G92 and G92.1", "G0 X5 Y5\nG92 X0 Y0\nG0 X1\nG92.1\nG0 X1\n",
         {{5, 5, 0, 0}, {6, 5, 0, 0}, {1, 5, 0, 0}}},
        {"G92.2 suspends, G92.3 restores", "G0 X5\nG92 X0\nG92.2\nG0 X1\nG92.3\nG0 X1\n",
         {{5, 0, 0, 0}, {1, 0, 0, 0}, {6, 0, 0, 0}}},
        {"G91 incremental", "G91\nG1 X1 Y1\nX1\nG90 X0\n", {{1, 1, 0, 1}, {2, 1, 0, 1}, {0, 1, 0, 1}}},
        {"inch offsets", "G20\nG10 L2 P1 X1\nG0 X0\n", {{25.4, 0, 0, 0}}},
    };
    for (const auto &c : cases) {
        KDR_COUNT = 0;
        ngc_told.clear();
        expect_points(load(c.program), c.want, c.name);
        EXPECT_TRUE(ngc_told.empty()) << c.name;
    }
}

TEST_F(NgcTest, ToolsWithOrWithoutM6) {
    const struct {
        const char *name, *program;
        // The cutter of each frame in order. In the third row the M6 has shown that the program
        // changes tools by M6, so T2 alone leaves cutter 1 in place until the next M6.
        std::vector<int> tools;
    } cases[] = {
        {"T M6 in one block", "T5 M6\nG1 X1\n", {5}},
        {"T without M6 loads at once", "T3\nG1 X1\nT4\nG1 X2\n", {3, 4}},
        {"after an M6, T only selects", "T1 M6\nG1 X1\nT2\nG1 X2\nM6\nG1 X3\n", {1, 1, 2}},
        {"T0 keeps the cutter", "T2 M6\nG1 X1\nT0 M6\nG1 X2\n", {2, 2}},
    };
    for (const auto &c : cases) {
        KDR_COUNT = 0;
        std::vector<FRAME> f = load(c.program);
        ASSERT_EQ(f.size(), c.tools.size()) << c.name;
        for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].tool, c.tools[i]) << c.name << " frame " << i + 1;
    }
    KDR_COUNT = 0;
    ngc_told.clear();
    std::vector<FRAME> f = load("T99 M6\nG1 X1\n");
    // The refused T99 leaves cutter 1 in force. at() throws if no frame was stored, where [] would
    // read past the end.
    EXPECT_EQ(f.at(0).tool, 1);
    ASSERT_EQ(ngc_told.size(), 1u);
    EXPECT_EQ(ngc_told[0], cp("Номер инструмента вне 1..40 (файл PART.NC, строка 1)"));
}

// ---------------------------------------------------------------- drilling cycles

TEST_F(NgcTest, DrillingCyclesExpandIntoMoves) {
    // In G99 the tool returns to R and crosses to the next hole there; in G98 it returns to the
    // level it started from. When the start lies below R, it first rises to R and ends there too.
    // A dwell adds no frame, so G82 looks like G81.
    const int R = 0, F = 1;  // kinds: rapid, feed
    const struct {
        const char *name, *program;
        // With R1, Z-5 and Q2 the pecks reach -1, -3 and -5. G83 goes up to R after each and comes
        // back by rapid to 0.254 above the last depth, -1 + 0.254 = -0.746; G73 only lifts by that
        // 0.254. In the G91 row R-8 counts from Z10, giving 2, and Z-5 counts from R, giving -3,
        // while L3 steps X by 10 each time.
        std::vector<POINT> want;
    } cases[] = {
        {"G81 G99 back to R, then modal", "G0 X0 Y0 Z10\nG99 G81 X5 Y5 Z-3 R2 F100\nX10\nG80\nG0 X40\n",
         {{0, 0, 10, R}, {5, 5, 10, R}, {5, 5, 2, R}, {5, 5, -3, F}, {5, 5, 2, R},
          {10, 5, 2, R}, {10, 5, -3, F}, {10, 5, 2, R}, {40, 5, 2, R}}},
        {"G81 G98 back to the start level", "G0 X0 Y0 Z10\nG98 G81 X5 Y5 Z-3 R2\nX10\n",
         {{0, 0, 10, R}, {5, 5, 10, R}, {5, 5, 2, R}, {5, 5, -3, F}, {5, 5, 10, R},
          {10, 5, 10, R}, {10, 5, 2, R}, {10, 5, -3, F}, {10, 5, 10, R}}},
        {"G82 dwells where G81 would not", "G0 X0 Y0 Z10\nG98 G82 X1 Z-1 R1 P0.5\n",
         {{0, 0, 10, R}, {1, 0, 10, R}, {1, 0, 1, R}, {1, 0, -1, F}, {1, 0, 10, R}}},
        {"without G98 holes end at R", "G0 X0 Y0 Z10\nG81 X1 Z-1 R1\n",
         {{0, 0, 10, R}, {1, 0, 10, R}, {1, 0, 1, R}, {1, 0, -1, F}, {1, 0, 1, R}}},
        {"G83 pecks to R", "G0 X0 Y0 Z5\nG98 G83 X1 Y1 Z-5 R1 Q2\n",
         {{0, 0, 5, R}, {1, 1, 5, R}, {1, 1, 1, R}, {1, 1, -1, F}, {1, 1, 1, R}, {1, 1, -0.746, R},
          {1, 1, -3, F}, {1, 1, 1, R}, {1, 1, -2.746, R}, {1, 1, -5, F}, {1, 1, 5, R}}},
        {"G73 breaks the chip", "G0 X0 Y0 Z5\nG98 G73 X1 Y1 Z-5 R1 Q2\n",
         {{0, 0, 5, R}, {1, 1, 5, R}, {1, 1, 1, R}, {1, 1, -1, F}, {1, 1, -0.746, R}, {1, 1, -3, F},
          {1, 1, -2.746, R}, {1, 1, -5, F}, {1, 1, 5, R}}},
        {"below R: up first", "G0 X0 Y0 Z0\nG98 G81 X5 Z-3 R2\n",
         {{0, 0, 0, R}, {0, 0, 2, R}, {5, 0, 2, R}, {5, 0, -3, F}, {5, 0, 2, R}}},
        {"G91 with repeats", "G0 X0 Y0 Z10\nG91 G99 G81 X10 Z-5 R-8 L3\n",
         {{0, 0, 10, R}, {10, 0, 10, R}, {10, 0, 2, R}, {10, 0, -3, F}, {10, 0, 2, R},
          {20, 0, 2, R}, {20, 0, -3, F}, {20, 0, 2, R}, {30, 0, 2, R}, {30, 0, -3, F}, {30, 0, 2, R}}},
        {"inch cycle", "G20\nG0 X0 Y0 Z1\nG99 G81 X1 Z-0.5 R0.1\n",
         {{0, 0, 25.4, R}, {25.4, 0, 25.4, R}, {25.4, 0, 2.54, R}, {25.4, 0, -12.7, F}, {25.4, 0, 2.54, R}}},
    };
    for (const auto &c : cases) {
        KDR_COUNT = 0;
        ngc_told.clear();
        expect_points(load(c.program), c.want, c.name);
        EXPECT_TRUE(ngc_told.empty()) << c.name;
    }
}

TEST_F(NgcTest, CycleWithoutItsWordsIsTold) {
    // Z and R are missing, so the whole block is dropped: not even the move to X1 Y1 is made, and
    // only the rapid remains.
    EXPECT_TRUE(load("G0 Z5\nG81 X1 Y1\n").size() == 1u);
    ASSERT_EQ(ngc_told.size(), 1u);
    EXPECT_EQ(ngc_told[0], cp("Ошибка в цикле сверления (файл PART.NC, строка 2)"));
}

// ---------------------------------------------------------------- what cannot be honoured

TEST_F(NgcTest, UnsupportedKindsAreToldOnceWithTheirLine) {
    std::vector<FRAME> f = load(
        "G0 X0 Y0 F100\n"     // 1
        "G17.1 G1 X1\n"       // 2
        "G1 X2\n"             // 3
        "G18.1 G1 X3\n"       // 4
        "G17.1 G1 X4\n"       // 5: told already
        "#1 = 5\n"            // 6: parameters and expressions are read, not told
        "G1 X[#1 - 1]\n"      // 7
        "O100 sub\n"          // 8
        "G1 X50\n"            // 9: inside the definition, not run
        "O100 endsub\n"       // 10
        "G1 X5 A3\n"          // 11
        "G93 G1 X6 F2\n"     // 12: 1 mm in half a minute
        "G94 G1 @5 ^90\n");  // 13: polar words
    // The second 4 is X[#1 - 1] with #1 = 5: a move to where the tool already stands still stores
    // a frame. X50 is absent because the subroutine is never called. The polar move is the ninth
    // frame, checked on its own below.
    const float xs[] = {0, 1, 2, 3, 4, 4, 5, 6};
    ASSERT_EQ(f.size(), std::size(xs) + 1);
    for (size_t i = 0; i < std::size(xs); ++i) EXPECT_NEAR(f[i].x, xs[i], 1e-6) << "frame " << i + 1;
    EXPECT_EQ(f[6].feed, 100);
    // Under G93, F is the inverse of the time in minutes: F2 is half a minute, and 1 mm in that
    // time is 2 mm a minute.
    EXPECT_EQ(f[7].feed, 2);
    EXPECT_NEAR(f[8].x, 0, 1e-5);
    EXPECT_NEAR(f[8].y, 5, 1e-5);
    std::vector<std::string> want = {
        cp("Не поддерживается: G17.1 (файл PART.NC, строка 2)"),
        cp("Не поддерживается: G18.1 (файл PART.NC, строка 4)"),
        cp("Оси A, B, C, U, V, W прочитаны, но не учтены: путь взят по X, Y, Z (файл PART.NC, строка 11)"),
    };
    // Comparing the whole list fixes the order as well, and shows that the second G17.1 and the
    // lines with parameters and O words added nothing.
    EXPECT_EQ(ngc_told, want);
}

TEST_F(NgcTest, ResetLetsAKindBeToldAgain) {
    read("G17.1 G1 X1\n");
    RD_WARN_RESET();
    read("G17.1 G1 X2\n", "NEXT.NGC");
    ASSERT_EQ(ngc_told.size(), 2u);
    EXPECT_EQ(ngc_told[1], cp("Не поддерживается: G17.1 (файл NEXT.NGC, строка 1)"));
}

TEST_F(NgcTest, DefaultWarningGoesToStandardError) {
    // Puts the default handler back for this test, in place of the capturing one SetUp installed.
    RD_WARN = saved_warn;
    testing::internal::CaptureStderr();
    RD_WARN_ONCE("G41", "/some/dir/PART.NC", 12, cp("Не поддерживается: G41"));
    // The same kind on another line must print nothing. The expected output also shows the path
    // cut to the file name and the CP866 text turned into UTF-8.
    RD_WARN_ONCE("G41", "/some/dir/PART.NC", 13, cp("Не поддерживается: G41"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Не поддерживается: G41 (файл PART.NC, строка 12)\n");
}

TEST_F(NgcTest, ContinuationFileGoesOnFromTheLastFrame) {
    read("G0 X1 Y1\nT3 M6\nG1 X2\n");
    read("G91 G1 X1\n", "PART-A.NC");
    std::vector<FRAME> f = frames();
    // The second file opens with G91, so its X1 counts from the last stored X2 and gives 3; the
    // tool carries over as well.
    expect_points(f, {{1, 1, 0, 0}, {2, 1, 0, 1}, {3, 1, 0, 1}}, "two files");
    EXPECT_EQ(f[2].tool, 3);
}

TEST_F(NgcTest, FixtureWithMixedLineEnds) {
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, TORVELINA_SOURCE_DIR "/tests/data/ngc/mixed_eol.ngc"));
    WWODNGC(f);
    TXT_CLOSE(f);
    // G21 G90, a rapid, a feed move, a quarter arc, then a square of modal lines.
    std::vector<FRAME> got = frames();
    // Two first moves, at least one chord and the four sides of the square; this also keeps end()
    // - 4 inside the vector.
    ASSERT_GE(got.size(), 7u);
    expect_points({got[0], got[1]}, {{0, 0, 5, 0}, {0, 0, -1, 1}}, "first moves");
    std::vector<FRAME> tail(got.end() - 4, got.end());
    expect_points(tail, {{20, 10, -1, 1}, {20, 20, -1, 1}, {10, 20, -1, 1}, {10, 10, -1, 1}}, "square");
    EXPECT_TRUE(ngc_told.empty());
}

// ---------------------------------------------------------------- sample programs

TEST_F(NgcTest, EverySampleProgramLoadsSanely) {
    std::filesystem::path root = TORVELINA_SOURCE_DIR "/../shared/samples";
    // An absent sample folder skips the test instead of failing it.
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no sample folder";
    int files = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        std::string ext = e.path().extension().string();
        // The comparison is case-sensitive, so a file ending in ".NC" is passed over.
        if (ext != ".nc" && ext != ".ngc" && ext != ".gcode") continue;
        ++files;
        std::string name = e.path().filename().string();
        KDR_COUNT = 0;
        RD_WARN_RESET();
        ngc_told.clear();
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, e.path().string())) << name;
        WWODNGC(f);
        TXT_CLOSE(f);
        EXPECT_GT(KDR_COUNT, 10) << name;
        // Frames are numbered from 1, so the last one is KDR_COUNT itself.
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            // Catches NaN as well, since a comparison with NaN is false.
            ASSERT_TRUE(std::fabs(x) < 1000 && std::fabs(y) < 1000 && std::fabs(z) < 1000)
                << name << " frame " << n << ": " << x << " " << y << " " << z;
            ASSERT_LE(kind, 3) << name;
            ASSERT_TRUE(tool >= 1 && tool <= 40) << name;
            ASSERT_GT(feed, 0) << name;
        }
        // Only texts containing the word for "error" fail a sample; a note that some word is not
        // supported is accepted.
        for (const std::string &t : ngc_told)
            EXPECT_EQ(t.find(cp("Ошибка")), std::string::npos) << name << ": " << CP866_TO_UTF8(t);
    }
    // Keeps the test from passing when the folder exists but holds few or no programs.
    EXPECT_GT(files, 5);
}

}  // namespace
