// G-code reader: arcs whose radius or position the singles cannot resolve never give wrong frames.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/gcode.h"
#include "shell/kdr.h"
#include "shell/txtfile.h"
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
    // In incremental mode every G59 X block sets the shift to the position, so the position doubles.
    std::string prog;
    for (int i = 0; i < 70; ++i) prog += "G59 X999999999999999999\nX1\n";
    prog += "G3 X10 Y10 I5 J5\nG1 X1 Y1\n";
    auto f = gc_read(prog, 0, 0, 100);
    ASSERT_FALSE(f.empty());
    for (const KDR_REC &r : f) ASSERT_FALSE(std::isnan(r.x) || std::isnan(r.y));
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
