// N33 writer: block text, feed codes, numbering, and arc fitting on chords of known circles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/gcode.h"
#include "formats/n33w.h"
#include "formats/postust.h"
#include "base/kdr.h"
#include "tests/tmpdir.h"

namespace {

using LINES = std::vector<std::string>;

const double PI = 3.14159265358979323846;

struct N33wTest : ::testing::Test {
    TEST_TMPDIR dir{"n33w"};
    void SetUp() override {
        KDR_INIT();
        POST_RESET();
        N33_BLOCK = 0;
    }
    void TearDown() override { KDR_DONE(); }

    static void put(float x, float y, float z = 0, float feed = 500) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, 1, 1);
    }
    // Points of a circle about (cx, cy) from angle a (degrees) in `chords` equal steps of da.
    static void put_arc(double cx, double cy, double r, double a, double da, int chords, float feed = 500) {
        for (int j = 0; j <= chords; ++j) {
            double t = (a + j * da) * PI / 180;
            put(static_cast<float>(cx + r * std::cos(t)), static_cast<float>(cy + r * std::sin(t)), 0, feed);
        }
    }
    static void frame(int32_t n, float &x, float &y, float &z) {
        float feed;
        int kind, tool;
        KDR_GET(n, x, y, z, feed, kind, tool);
    }
    // Output units of a stored coordinate: hundredths, nearest.
    static long hund(int32_t n, int axis) {
        float v[3];
        frame(n, v[0], v[1], v[2]);
        return std::lround(v[axis] * 100.0);
    }
    // The file the writer makes, split into lines; every line must end in CR LF.
    static LINES written(int arcs) {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.N33"));
        WYWOD_N33(f, arcs);
        TXT_CLOSE(f);
        std::ifstream in("OUT.N33", std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        LINES lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << at;
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
};

// Expected block words, formatted independently of the writer: sign and six zero-padded digits.
std::string w(char letter, long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%c%06ld", letter, v < 0 ? '-' : '+', v < 0 ? -v : v);
    return buf;
}
std::string wi(char letter, long v) { return v == 0 ? "" : w(letter, v); }
std::string nb(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "N%03d", n);
    return buf;
}

// Sum of the X and Y increments of all blocks: where the machine ends up, in hundredths.
void end_point(const LINES &lines, long &x, long &y) {
    x = y = 0;
    for (const std::string &l : lines) {
        for (size_t p = 0; p < l.size(); ++p) {
            if ((l[p] == 'X' || l[p] == 'Y') && p + 1 < l.size()) {
                long v = std::stol(l.substr(p + 2, 6));
                (l[p] == 'X' ? x : y) += l[p + 1] == '-' ? -v : v;
            }
        }
    }
}

TEST_F(N33wTest, OnePointWritesTheBlockNumberAlone) {
    put(12.34f, 5, 6);
    EXPECT_EQ(written(1), (LINES{"N001"}));
}

TEST_F(N33wTest, EmptyStoreWritesNothing) {
    put(1, 2, 3);  // an earlier program's record above the count
    KDR_COUNT = 0;
    EXPECT_EQ(written(1), LINES{});
    EXPECT_EQ(N33_BLOCK, 0);
}

TEST_F(N33wTest, LinearBlocks) {
    put(0, 0, 0, 500);
    put(10, -0.5f, 0, 500);       // +10 mm in X, -0.5 mm in Y, same feed
    put(10, -0.5f, 2.25f, 350);   // Z only, new feed 350: code 635
    put(12345.67f, -0.5f, 2.25f, 350);  // an increment too wide for 6 digits grows
    EXPECT_EQ(written(0), (LINES{"N001", "N002X+001000Y-000050", "N003Z+000225F0635", "N004X+1233567"}));
}

TEST_F(N33wTest, RoundingDoesNotAccumulate) {
    // Steps of 0.004 mm: each alone rounds to nothing, but the position reached is tracked, so
    // the third step (0.008 in all) brings one hundredth and the total is round(1.2) = 1.
    put(0, 0);
    put(0.004f, 0);
    put(0.008f, 0);
    put(0.012f, 0);
    EXPECT_EQ(written(0), (LINES{"N001", "N002", "N003X+000001", "N004"}));
}

TEST_F(N33wTest, FeedCodes) {
    const struct {
        float feed;
        int code;
    } cases[] = {{5, 450},   {20, 520},    {350, 635}, {10000, 799}, {99999, 799}, {0, 400},
                 {9, 490},   {10, 510},    {99, 599},  {100, 610},   {1000, 710},  {9900, 799},
                 {985, 698}, {995, 710},   {999, 710}, {9999, 799},  {-5, 400}};
    for (const auto &c : cases) EXPECT_EQ(N33_F_KOD(c.feed), c.code) << "feed " << c.feed;
}

TEST_F(N33wTest, FeedCodesDecodeNearTheFeed) {
    // Every feed the store can hold below 10000 must come back within the code's resolution:
    // two significant digits, so at most half a unit of the decade (5 %) away, never 0.
    for (int f = 1; f < 10000; ++f) {
        float back = F_KOD(static_cast<float>(N33_F_KOD(static_cast<float>(f))));
        EXPECT_LE(std::fabs(back - f), 0.05 * f + 1e-3) << "feed " << f << " code " << N33_F_KOD(f);
    }
}

TEST_F(N33wTest, FeedWordOnlyWhenTheFeedChanges) {
    put(0, 0, 0, 100);
    put(1, 0, 0, 100);
    put(2, 0, 0, 5);
    put(3, 0, 0, 5);
    put(4, 0, 0, 20);
    EXPECT_EQ(written(0), (LINES{"N001", "N002X+000100", "N003X+000100F0450", "N004X+000100", "N005X+000100F0520"}));
}

TEST_F(N33wTest, NumberingWrapsAfter990AndContinuesBetweenOutputs) {
    put(0, 0);
    put(1, 0);
    N33_BLOCK = 989;
    EXPECT_EQ(written(0), (LINES{"N990", "N001X+000100"}));
    EXPECT_EQ(written(0), (LINES{"N002", "N003X+000100"}));
}

TEST_F(N33wTest, QuarterCircleOf16ChordsIsOneArcBlock) {
    put_arc(0, 0, 50, 0, 5.625, 16);
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03X-005000Y+005000I+005000", "N003G01"}));
}

TEST_F(N33wTest, ArcFittingOffWritesEveryPoint) {
    put_arc(0, 0, 50, 0, 5.625, 16);
    LINES got = written(0);
    ASSERT_EQ(got.size(), 17u);
    for (int32_t n = 2; n <= 17; ++n)
        EXPECT_EQ(got[n - 1], nb(n) + wi('X', hund(n, 0) - hund(n - 1, 0)) + wi('Y', hund(n, 1) - hund(n - 1, 1)));
}

TEST_F(N33wTest, ClockwiseQuarter) {
    put_arc(0, 0, 50, 90, -5.625, 16);
    EXPECT_EQ(written(1), (LINES{"N001", "N002G02X+005000Y-005000J+005000", "N003G01"}));
}

TEST_F(N33wTest, ArcAcrossAQuadrantBoundaryIsCutThere) {
    // 45 .. 135 degrees: to (0, 50) about the centre, then on to the end; I and J are the
    // distances from each piece's start, 35.36 mm both for the first, (0, 50) for the second.
    put_arc(0, 0, 50, 45, 5.625, 16);
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03X-003536Y+001464I+003536J+003536", "N003G01",
                                 "N004G03X-003536Y-001464J+005000", "N005G01"}));
}

TEST_F(N33wTest, ArcStartingOnABoundaryHasNoEmptyPiece) {
    put_arc(0, 0, 50, 90, 5.625, 16);
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03X-005000Y-005000J+005000", "N003G01"}));
}

TEST_F(N33wTest, ArcThenLinearBlockAndTheG01NumberPast990) {
    put_arc(0, 0, 50, 0, 5.625, 16);
    put(-10, 50);  // off the circle: a straight move after the arc's end at (0, 50)
    N33_BLOCK = 988;
    EXPECT_EQ(written(1), (LINES{"N989", "N990G03X-005000Y+005000I+005000", "N991G01", "N001X-001000"}));
}

TEST_F(N33wTest, StraightRunIsNotFitted) {
    for (int j = 0; j < 10; ++j) put(10.0f * j, 0);
    LINES want{"N001"};
    for (int n = 2; n <= 10; ++n) want.push_back(nb(n) + "X+001000");
    EXPECT_EQ(written(1), want);
}

TEST_F(N33wTest, FivePointsAreTheLeastThatFit) {
    put_arc(0, 0, 50, 0, 5.625, 3);  // four points: linear blocks
    LINES four = written(1);
    ASSERT_EQ(four.size(), 4u);
    for (const std::string &l : four) EXPECT_EQ(l.find('G'), std::string::npos) << l;
    KDR_COUNT = 0;
    N33_BLOCK = 0;
    put_arc(0, 0, 50, 0, 5.625, 4);  // five points: one arc to 22.5 degrees
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03" + w('X', hund(5, 0) - 5000) + w('Y', hund(5, 1)) + "I+005000",
                                 "N003G01"}));
}

// A point of the run off the first point's height by more than 0.001 mm ends the arc before it.
TEST_F(N33wTest, HeightToleranceEdge) {
    put_arc(0, 0, 50, 0, 5.625, 16);
    float x, y, z;
    frame(12, x, y, z);
    KDR_PUT(12, x, y, 0.0009f, 500, 1, 1);
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03X-005000Y+005000I+005000", "N003G01"}));

    KDR_PUT(12, x, y, 0.0011f, 500, 1, 1);
    N33_BLOCK = 0;
    // Arc to point 11; point 12 and then 13 linear (the run from 12 breaks at 14, back at
    // height 0); a new arc from 13 to the end. 0.0011 mm is no hundredth, so no Z word.
    EXPECT_EQ(written(1),
              (LINES{"N001", "N002G03" + w('X', hund(11, 0) - 5000) + w('Y', hund(11, 1)) + "I+005000", "N003G01",
                     nb(4) + w('X', hund(12, 0) - hund(11, 0)) + w('Y', hund(12, 1) - hund(11, 1)),
                     nb(5) + w('X', hund(13, 0) - hund(12, 0)) + w('Y', hund(13, 1) - hund(12, 1)),
                     "N006G03" + w('X', -hund(13, 0)) + w('Y', 5000 - hund(13, 1)) + w('I', hund(13, 0)) +
                         w('J', hund(13, 1)),
                     "N007G01"}));
}

// Point 16 of 17 moved off the circle so that |P - C|² = (1 + e) R²: inside the 0.001 R² band
// the whole quarter is one arc; outside it the arc stops at 16 and a linear block goes to 17.
TEST_F(N33wTest, RadiusToleranceEdge) {
    for (double e : {0.00095, 0.00105}) {
        KDR_COUNT = 0;
        N33_BLOCK = 0;
        put_arc(0, 0, 50, 0, 5.625, 16);
        double t = 15 * 5.625 * PI / 180, r = 50 * std::sqrt(1 + e);
        KDR_PUT(16, static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t)), 0, 500, 1, 1);
        LINES got = written(1);
        ASSERT_GE(got.size(), 3u) << e;
        EXPECT_EQ(got[1].substr(0, 7), "N002G03") << e;
        EXPECT_EQ(got[2], "N003G01") << e;
        if (e < 0.001) {
            EXPECT_EQ(got.size(), 3u) << e;
        } else {
            ASSERT_EQ(got.size(), 4u) << e;
            EXPECT_EQ(got[3].substr(0, 4), "N004") << e;
            EXPECT_EQ(got[3].find('G'), std::string::npos) << e;
        }
        long ex, ey;
        end_point(got, ex, ey);
        EXPECT_EQ(ex, -5000) << e;  // the machine ends at point 17, (0, 50)
        EXPECT_EQ(ey, 5000) << e;
    }
}

// Four chords of 5 degrees, then one of 25 (squared 0.187 R²) or 27 (0.219 R²) degrees: a chord
// longer than about 0.447 R ends the arc.
TEST_F(N33wTest, ChordToleranceEdge) {
    put_arc(0, 0, 50, 0, 5, 4);
    put(static_cast<float>(50 * std::cos(45 * PI / 180)), static_cast<float>(50 * std::sin(45 * PI / 180)));
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03X-001464Y+003536I+005000", "N003G01"}));

    KDR_COUNT = 5;
    N33_BLOCK = 0;
    put(static_cast<float>(50 * std::cos(47 * PI / 180)), static_cast<float>(50 * std::sin(47 * PI / 180)));
    EXPECT_EQ(written(1), (LINES{"N001", "N002G03" + w('X', hund(5, 0) - 5000) + w('Y', hund(5, 1)) + "I+005000",
                                 "N003G01", nb(4) + w('X', hund(6, 0) - hund(5, 0)) + w('Y', hund(6, 1) - hund(5, 1))}));
}

// Circular blocks carry no feed, so a run is not fitted across a feed change: the move to point
// 2 sets the new feed and the arc starts there.
TEST_F(N33wTest, FeedChangeEndsTheRun) {
    put_arc(0, 0, 50, 0, 5.625, 16, 300);
    float x, y, z;
    frame(1, x, y, z);
    KDR_PUT(1, x, y, z, 1000, 1, 1);
    EXPECT_EQ(written(1),
              (LINES{"N001", nb(2) + w('X', hund(2, 0) - 5000) + w('Y', hund(2, 1)) + "F0630",
                     "N003G03" + w('X', -hund(2, 0)) + w('Y', 5000 - hund(2, 1)) + w('I', hund(2, 0)) + w('J', hund(2, 1)),
                     "N004G01"}));

    // A new feed at the run's last point: the arc stops before it and the move there carries it.
    KDR_COUNT = 0;
    N33_BLOCK = 0;
    put_arc(0, 0, 50, 0, 5.625, 16, 500);
    frame(17, x, y, z);
    KDR_PUT(17, x, y, z, 300, 1, 1);
    EXPECT_EQ(written(1),
              (LINES{"N001", "N002G03" + w('X', hund(16, 0) - 5000) + w('Y', hund(16, 1)) + "I+005000", "N003G01",
                     nb(4) + w('X', hund(17, 0) - hund(16, 0)) + w('Y', hund(17, 1) - hund(16, 1)) + "F0630"}));
}

// Points that coincide have no circle through them: no zero-radius arc, just block numbers.
TEST_F(N33wTest, CoincidentPointsAreNotAnArc) {
    for (int j = 0; j < 6; ++j) put(3, 4, 5);
    EXPECT_EQ(written(1), (LINES{"N001", "N002", "N003", "N004", "N005", "N006"}));
}

// Absurd frames (far beyond the 32-bit range, not numbers at all) still give one block each.
TEST_F(N33wTest, AbsurdCoordinatesGiveOneBlockEach) {
    const float big = 1e30f, nan = std::nanf("");
    const float pts[][3] = {{0, 0, 0}, {big, 0, 0}, {-big, big, 0}, {nan, 0, 0}, {0, nan, nan},
                            {big, big, big}, {1, 1, 1}, {2, 2, 2}};
    for (const auto &p : pts) put(p[0], p[1], p[2]);
    LINES got = written(1);
    ASSERT_EQ(got.size(), 8u);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(got[n - 1].substr(0, 4), nb(n));
}

// The G-code reader takes the written program back: incremental hundredths from the first point,
// the arc rebuilt from its end and its I, J distances.
TEST_F(N33wTest, ReadBackByTheN33Reader) {
    put_arc(-50, 0, 50, 0, 5.625, 16);  // starts at the origin, ends at (-50, 50)
    put(-60, 50, -2);
    float orig[18][3];
    for (int32_t n = 1; n <= 18; ++n) frame(n, orig[n - 1][0], orig[n - 1][1], orig[n - 1][2]);
    written(1);
    KDR_COUNT = 0;
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "OUT.N33"));
    WWODNC(f, 0, 0, 100.0f);
    TXT_CLOSE(f);
    // The reader's quarter circle has 16 chords, as the points had; the start point is not
    // written again.
    ASSERT_EQ(KDR_COUNT, 17);
    for (int32_t n = 1; n <= 17; ++n) {
        float x, y, z;
        frame(n, x, y, z);
        EXPECT_NEAR(x, orig[n][0], 0.01) << "point " << n + 1;
        EXPECT_NEAR(y, orig[n][1], 0.01) << "point " << n + 1;
        EXPECT_NEAR(z, orig[n][2], 0.01) << "point " << n + 1;
    }
}

}  // namespace
