// Frame store: record layout, rounding, totals and records above the count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/kdr.h"
#include "tests/tmpdir.h"

namespace {

struct KdrTest : ::testing::Test {
    TEST_TMPDIR dir{"kdr"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }
    void put(float x, float y, float z, float feed, int kind = 1, int tool = 1) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, kind, tool);
    }
};

TEST_F(KdrTest, FileLayoutIsLittleEndianSixteenByteRecords) {
    put(1.5f, -2.0f, 3.25f, 250.0f, 2, 7);
    KDR_FLUSH();
    std::ifstream in("KDR.TMP", std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(b.size(), 32u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0) << "record 0 byte " << i;
    float x;
    std::memcpy(&x, &b[16], 4);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(b[28] | (b[29] << 8), 250);
    EXPECT_EQ(b[30], 7);  // tool
    EXPECT_EQ(b[31], 2);  // kind
}

TEST_F(KdrTest, FeedRoundsTiesToEvenAndClamps) {
    const struct {
        float in;
        float out;
    } cases[] = {{100.5f, 100}, {101.5f, 102}, {99.4f, 99},    {-0.5f, 0},
                 {1e9f, 32767}, {-1e9f, -32768}, {NAN, 0},     {32767.4f, 32767}};
    for (const auto &c : cases) {
        KDR_PUT(1, 0, 0, 0, c.in, 1, 1);
        float x, y, z, f;
        int kind, tool;
        KDR_GET(1, x, y, z, f, kind, tool);
        EXPECT_EQ(f, c.out) << "feed " << c.in;
    }
}

TEST_F(KdrTest, ToolAndKindAreStoredModulo256) {
    KDR_PUT(1, 0, 0, 0, 0, 258, 300);
    float x, y, z, f;
    int kind, tool;
    KDR_GET(1, x, y, z, f, kind, tool);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(tool, 44);
}

TEST_F(KdrTest, TotalsOfEmptyAndSingleFrameAreZero) {
    float len, t;
    KDR_TOTALS(len, t);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(t, 0);
    put(5, 5, 5, 100);
    KDR_TOTALS(len, t);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(t, 0);
}

TEST_F(KdrTest, TotalsTimeUsesFeedOfTheEndFrameAndSkipsZeroFeed) {
    put(0, 0, 0, 100);
    put(30, 40, 0, 50);   // 50 long at feed 50: time 1
    put(30, 40, 10, 0);   // 10 long, feed 0: length only
    put(30, 40, 20, -5);  // negative feed: length only
    float len, t;
    KDR_TOTALS(len, t);
    EXPECT_FLOAT_EQ(len, 70.0f);
    EXPECT_FLOAT_EQ(t, 1.0f);
}

TEST_F(KdrTest, RecordsAboveTheCountSurviveAndTotalsIgnoreThem) {
    for (int i = 0; i < 100; ++i) put(static_cast<float>(i), 0, 0, 100);
    KDR_COUNT = 0;
    for (int i = 0; i < 10; ++i) put(0, static_cast<float>(i), 0, 100);
    float x, y, z, f;
    int kind, tool;
    KDR_GET(50, x, y, z, f, kind, tool);
    EXPECT_EQ(x, 49.0f);  // the earlier program's frame 50
    float len, t;
    KDR_TOTALS(len, t);
    EXPECT_FLOAT_EQ(len, 9.0f);
}

TEST_F(KdrTest, LargeStoreReadsBackAcrossCacheWindows) {
    const int n = 20000;
    for (int i = 1; i <= n; ++i) put(static_cast<float>(i), static_cast<float>(-i), 0.5f, 100, i & 3, i % 40);
    for (int i = n; i >= 1; i -= 997) {
        float x, y, z, f;
        int kind, tool;
        KDR_GET(i, x, y, z, f, kind, tool);
        ASSERT_EQ(x, static_cast<float>(i));
        ASSERT_EQ(y, static_cast<float>(-i));
        ASSERT_EQ(kind, i & 3);
        ASSERT_EQ(tool, i % 40);
    }
    KDR_FLUSH();
    EXPECT_EQ(std::filesystem::file_size("KDR.TMP"), 16u * (n + 1));
}

TEST_F(KdrTest, DoneDeletesTheFileWhereItWasCreated) {
    std::string path = KDR_PATH();
    ASSERT_TRUE(std::filesystem::exists(path));
    std::filesystem::create_directory("elsewhere");
    ASSERT_EQ(::chdir("elsewhere"), 0);
    KDR_DONE();
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(::chdir(".."), 0);
    KDR_INIT();  // for TearDown
}

}  // namespace

namespace {

// What a cache of the toolpath learns from the generation: every write moves it, reads do not.
TEST_F(KdrTest, AppendsOwnTheCountAndEveryWriteMovesTheGeneration) {
    uint64_t g = KDR_GENERATION;
    ASSERT_TRUE(KDR_APPEND(1, 2, 3, 100, 1, 4));
    EXPECT_EQ(KDR_COUNT, 1);
    EXPECT_NE(KDR_GENERATION, g);
    const float xs[3] = {5, 6, 7}, ys[3] = {8, 9, 10};
    g = KDR_GENERATION;
    EXPECT_EQ(KDR_APPEND_RUN(3, xs, ys, -1, 200, 2, 5), 3);
    EXPECT_EQ(KDR_COUNT, 4);
    EXPECT_NE(KDR_GENERATION, g);
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(3, x, y, z, feed, kind, tool);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(z, -1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(tool, 5);
    g = KDR_GENERATION;
    KDR_GET(1, x, y, z, feed, kind, tool);
    float length, time;
    KDR_TOTALS(length, time);
    EXPECT_EQ(KDR_GENERATION, g) << "reading changed nothing";
    KDR_PUT(2, 0, 0, 0, 0, 0, 1);  // a transform rewrites frames in place
    EXPECT_NE(KDR_GENERATION, g);
    g = KDR_GENERATION;
    KDR_TRUNCATE(2);
    EXPECT_EQ(KDR_COUNT, 2);
    EXPECT_NE(KDR_GENERATION, g);
    g = KDR_GENERATION;
    KDR_TRUNCATE(5);  // beyond the count: nothing to forget
    EXPECT_EQ(KDR_COUNT, 2);
    EXPECT_EQ(KDR_GENERATION, g);
    KDR_CLEAR();
    EXPECT_EQ(KDR_COUNT, 0);
    EXPECT_NE(KDR_GENERATION, g);
}

TEST_F(KdrTest, AFullCounterStoresNothingMore) {
    KDR_COUNT = INT32_MAX;  // a fixture's shortcut: no record is written at the end of the range
    const float xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
    uint64_t g = KDR_GENERATION;
    EXPECT_FALSE(KDR_APPEND(1, 1, 1, 100, 1, 1));
    EXPECT_EQ(KDR_APPEND_RUN(3, xs, ys, 0, 100, 1, 1), 0);
    EXPECT_EQ(KDR_COUNT, INT32_MAX);
    EXPECT_EQ(KDR_GENERATION, g);
    KDR_CLEAR();
}

}  // namespace
