// Toolpath transforms and point picking: formulas, abandoned paths, large stores, the real program.
#include <gtest/gtest.h>

#include <cmath>

#include "base/kdr.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "toolpath/pick.h"
#include "toolpath/transform.h"

namespace {

struct Trans : ::testing::Test {
    TEST_TMPDIR dir{"trans"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }
    void put(float x, float y, float z, float feed = 100, int kind = 1, int tool = 3) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, kind, tool);
    }
    KDR_REC get(int n) {
        KDR_REC r;
        float feed;
        int kind, tool;
        KDR_GET(n, r.x, r.y, r.z, feed, kind, tool);
        r.feed = static_cast<int16_t>(feed);
        r.kind = static_cast<uint8_t>(kind);
        r.tool = static_cast<uint8_t>(tool);
        return r;
    }
};

TEST_F(Trans, EachFormulaOnAFewPointsKeepsFeedKindAndTool) {
    put(10, 0, 5, 250, 2, 7);
    put(-3, 4, 0);
    TRANS_SHIFT(1, 2, 3);
    EXPECT_EQ(get(1).x, 11);
    EXPECT_EQ(get(1).z, 8);
    EXPECT_EQ(get(1).feed, 250);
    EXPECT_EQ(get(1).kind, 2);
    EXPECT_EQ(get(1).tool, 7);
    TRANS_ROTATE(1, 2, 90);  // (11, 2) about (1, 2) by +90: (1, 12)
    EXPECT_NEAR(get(1).x, 1, 1e-4);
    EXPECT_NEAR(get(1).y, 12, 1e-4);
    EXPECT_EQ(get(1).z, 8);
    TRANS_SCALE(2, -1, 0.5f);
    EXPECT_NEAR(get(1).x, 2, 2e-4);
    EXPECT_NEAR(get(1).y, -12, 2e-4);
    EXPECT_EQ(get(1).z, 4);
}

TEST_F(Trans, MirrorInADiagonalLineAndTwiceRestores) {
    put(3, 1, 2);
    put(-7.5f, 2.25f, 0);
    ASSERT_TRUE(TRANS_MIRROR(0, 0, 5, 5));  // the line y = x swaps the coordinates
    EXPECT_NEAR(get(1).x, 1, 1e-5);
    EXPECT_NEAR(get(1).y, 3, 1e-5);
    EXPECT_EQ(get(1).z, 2);
    ASSERT_TRUE(TRANS_MIRROR(0, 0, 5, 5));
    EXPECT_NEAR(get(2).x, -7.5, 1e-5);
    EXPECT_NEAR(get(2).y, 2.25, 1e-5);
    EXPECT_FALSE(TRANS_MIRROR(4, 4, 4, 4));  // coinciding points: nothing changes
    EXPECT_NEAR(get(2).x, -7.5, 1e-5);
}

TEST_F(Trans, IdentityTransformsAndAStoreBeyond32767Frames) {
    const int n = 40000;
    for (int i = 1; i <= n; ++i) put(static_cast<float>(i), 0.5f, 0);
    TRANS_ROTATE(0, 0, 0);
    TRANS_SCALE(1, 1, 1);
    EXPECT_EQ(get(n).x, static_cast<float>(n));
    TRANS_SHIFT(0, 1, 0);
    EXPECT_EQ(get(n).y, 1.5f);
    EXPECT_EQ(get(32768).y, 1.5f);
    EXPECT_EQ(get(1).y, 1.5f);
}

struct Pick : UI_FIXTURE {
    TEST_TMPDIR dir{"pick"};
    void SetUp() override {
        UI_FIXTURE::SetUp();
        KDR_INIT();
    }
    void TearDown() override {
        KDR_DONE();
        UI_FIXTURE::TearDown();
    }
};

TEST_F(Pick, NearestFrameFirstOfEqualsAndFrameOneWhenFar) {
    WID_STD(1);
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = 0.1f;  // the window is about 64 units wide
    KDR_COUNT = 3;
    KDR_PUT(1, 50, 50, 0, 100, 1, 1);
    KDR_PUT(2, 5, 5, 10, 100, 1, 1);
    KDR_PUT(3, 5, 5, -10, 100, 1, 1);  // under frame 2 in plan view
    float x = 4, y = 4, z = 0;
    EXPECT_EQ(UKAZ_NEAREST(x, y, z), 2);
    EXPECT_EQ(z, 10);
    x = 1000, y = 1000, z = 7;
    EXPECT_EQ(UKAZ_NEAREST(x, y, z), 1);
    EXPECT_EQ(x, 50);  // frame 1's point, read during the search
    KDR_COUNT = 0;
    x = 1, y = 2, z = 3;
    EXPECT_EQ(UKAZ_NEAREST(x, y, z), 1);
    EXPECT_EQ(x, 1);
}

TEST_F(Pick, EndingKeysGiveTheirNumbers) {
    const struct {
        const char *keys;
        int n;
    } cases[] = {{"{Esc}", -2}, {"[", -2}, {"{Enter}", -1}, {"]", -1}, {" ", 0}, {"k{Enter}{Enter}{Enter}", 0}};
    for (const auto &c : cases) {
        keys(c.keys);
        EXPECT_EQ(UKAZ_TOCHKI("P").n, c.n) << c.keys;
    }
    keys("K7{Enter}{Esc}-2{Enter}");  // typed X, Y cancelled keeps the cursor's, typed Z
    float cy = VIEW_CURSOR.p[1];
    UKAZ_RESULT r = UKAZ_TOCHKI("P");
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.y, cy);
    EXPECT_EQ(r.z, -2);
}

TEST(TransE2E, ShiftFromTheMenuRewritesTheStore) {
    TEST_TMPDIR tmp("transe2e");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/P.CNC", "G1 X1 Y2 Z3 F100\nG0 X4 Y5 Z6\n");
    // 7 transforms, 1 shift by (10, empty, -1), then Esc to the prompt.
    E2E_RUN r = E2E_TORVELINA(dir, "7110{Enter}{Enter}-1{Enter}{Esc}", "P.CNC");
    EXPECT_EQ(r.status, 3) << r.err;
    auto recs = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].x, 11);
    EXPECT_EQ(recs[1].y, 2);
    EXPECT_EQ(recs[1].z, 2);
    EXPECT_EQ(recs[2].kind, 0);
    EXPECT_EQ(recs[2].x, 14);
}

TEST(TransE2E, CancelledZShiftAbandonsAndStaysInTheMenu) {
    TEST_TMPDIR tmp("transcancel");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/P.CNC", "G1 X1 Y2 Z3 F100\n");
    E2E_RUN r = E2E_TORVELINA(dir, "715{Enter}5{Enter}{Esc}{Esc}{Esc}", "P.CNC");
    EXPECT_EQ(r.status, 3) << r.err;
    auto recs = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].x, 1);
}

}  // namespace
