// G-code reader: arcs whose radius or position the singles cannot resolve never give wrong frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "formats/gcode.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

std::vector<KDR_REC> gc_read(const std::string &prog, int absolute, int relative, float divisor) {
    E2E_WRITE("P.TXT", prog);
    KDR_INIT();
    TXT_FILE f;
    EXPECT_TRUE(TXT_OPEN_READ(f, "P.TXT"));
    WWODNC(f, absolute, relative, divisor);
    TXT_CLOSE(f);
    std::vector<KDR_REC> out;
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        KDR_REC r{};
        float feed;
        int kind, tool;
        KDR_GET(n, r.x, r.y, r.z, feed, kind, tool);
        r.kind = static_cast<uint8_t>(kind);
        out.push_back(r);
    }
    KDR_DONE();
    return out;
}

TEST(GcodeLimits, HugeRadiiGiveTheChordToTheBlocksEnd) {
    TEST_TMPDIR dir("gclimit");
    // The reader knows no exponents: the radii 1e17 and 1e30 written out.
    for (std::string prog : {"G2 X10 Y0 R1" + std::string(17, '0') + "\n", "G2 X10 Y0 R1" + std::string(30, '0') + "\n"}) {
        auto f = gc_read(prog, 1, 0, 1);
        ASSERT_FALSE(f.empty()) << prog;
        EXPECT_EQ(f.back().x, 10.0f) << prog;
        EXPECT_EQ(f.back().y, 0.0f) << prog;
        EXPECT_EQ(f.back().kind, 2) << prog;
        for (const KDR_REC &r : f) EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << prog;
    }
}

TEST(GcodeLimits, EnormousPositionsNeverGiveNaNFrames) {
    TEST_TMPDIR dir("gcnan");
    // In incremental mode every G59 block sets the shift to the position, so the position
    // doubles: an arc at the end (the first case), or plain moves and the rotation of an
    // infinite position (the others, G91 and rotated), used to give NaN frames.
    std::string arc, g91, g91_z, rotated, words;
    for (int i = 0; i < 70; ++i) arc += "G59 X999999999999999999\nX1\n";
    arc += "G3 X10 Y10 I5 J5\nG1 X1 Y1\n";
    g91 = "G91\nX999999999999024493\n";
    for (int i = 0; i < 140; ++i) g91 += "G59X2\nX9\n";
    g91 += "G2 X5 Y5 I1 J1\nX1\n";
    g91_z = "G91\nZ999999999999024493\n";
    for (int i = 0; i < 140; ++i) g91_z += "G59Z2\nZ9\nX1\n";
    rotated = "G91\nC30\nX999999999999024493 Y999999999999024493\n";
    for (int i = 0; i < 140; ++i) rotated += "G59X2Y2\nX9 Y9\n";
    rotated += "G3 X1 Y1 I999999999999024493 J999999999999024493\n";
    // Words of 46 digits, beyond the singles' range, as the reader scans them (C: the rotation).
    const std::string e45(45, '0');
    for (int i = 0; i < 40; ++i)
        words += "X1" + e45 + " Z-1" + e45 + "\nG2 X1 Y1 I1" + e45 + "\nG3 X-1 Y1 R1" + e45 + "\nC1" + e45 + " X2\n";
    struct CASE { const std::string *prog; int absolute; };
    for (CASE c : {CASE{&arc, 0}, CASE{&g91, 1}, CASE{&g91_z, 1}, CASE{&rotated, 1}, CASE{&words, 1}}) {
        auto f = gc_read(*c.prog, c.absolute, 0, c.absolute ? 1 : 100);
        ASSERT_GT(f.size(), 70u) << *c.prog;
        float reach = 0;
        for (const KDR_REC &r : f) {
            ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z)) << c.prog->substr(0, 40);
            reach = std::max({reach, std::fabs(r.x), std::fabs(r.z)});
        }
        // The position ran far beyond what a machine has, yet stays a number.
        EXPECT_GT(reach, 1e30f) << c.prog->substr(0, 40);
    }
}

TEST(GcodeLimits, OrdinaryArcsKeepTheirChords) {
    TEST_TMPDIR dir("gcarc");
    auto f = gc_read("G2 X20 Y0 I10 J0\n", 1, 0, 1);  // half circle about (10, 0): 32 points
    ASSERT_EQ(f.size(), 32u);
    EXPECT_NEAR(f[15].x, 10, 1e-4);
    EXPECT_NEAR(f[15].y, 10, 1e-4);
    EXPECT_NEAR(f.back().x, 20, 1e-4);
}

}  // namespace
