// CL data files: reading points until the terminator, bad numbers, the writer's exact text, read-back.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/cld.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"

namespace {

struct PT {
    float x, y, z, feed;
};

struct CldTest : ::testing::Test {
    TEST_TMPDIR dir{"cld"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }

    static void put(float x, float y, float z, float feed, int kind = 1, int tool = 1) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, kind, tool);
    }
    static void load(const std::string &bytes) {
        std::ofstream("IN.CLD", std::ios::binary) << bytes;
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "IN.CLD"));
        WWODCLD(f);
        TXT_CLOSE(f);
    }
    static std::string written() {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.CLD"));
        WYWOD_CLD(f);
        TXT_CLOSE(f);
        std::ifstream in("OUT.CLD", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Checks the frame store against want: points with tool 1 and the feed-move kind.
    static void expect_points(const std::vector<PT> &want, const char *name) {
        ASSERT_EQ(KDR_COUNT, static_cast<int32_t>(want.size())) << name;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            const PT &w = want[n - 1];
            EXPECT_EQ(x, w.x) << name << " frame " << n;
            EXPECT_EQ(y, w.y) << name << " frame " << n;
            EXPECT_EQ(z, w.z) << name << " frame " << n;
            EXPECT_EQ(feed, w.feed) << name << " frame " << n;
            EXPECT_EQ(tool, 1) << name << " frame " << n;
            EXPECT_EQ(kind, CLD_KIND) << name << " frame " << n;
        }
    }
};

struct CLD_CASE {
    const char *name;
    const char *file;
    std::vector<PT> want;
};

const CLD_CASE CLD_CASES[] = {
    {"TwoPointsAndTerminator", " 12.500 -3.000 5.000 500\r\n 1 2 3 0\r\n 0.0  0.0  0.0  -1\r\n 7 7 7 7\r\n",
     {{12.5f, -3, 5, 500}, {1, 2, 3, 0}}},
    {"TerminatorOnly", " 0.0  0.0  0.0  -1\r\n", {}},
    {"EmptyFile", "", {}},
    {"NoTerminatorReadsAllPoints", "1 2 3 100\n4 5 6 200", {{1, 2, 3, 100}, {4, 5, 6, 200}}},
    {"NumbersSpreadOverLines", "1 2\n\n3\t\t4\n5 6 7 8\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
    {"RestOfLineSkipped", "1 2 3 4 extra words, 9\n5 6 7 8\n", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
    {"NumberForms", "+1.5 -.5 2.5E1 1e2\n-0 3. 1.25e-1 7\n", {{1.5f, -0.5f, 25, 100}, {0, 3, 0.125f, 7}}},
    {"FeedRoundsInTheStore", "0 0 0 100.5\n0 0 0 101.5\n0 0 0 99.4\n", {{0, 0, 0, 100}, {0, 0, 0, 102}, {0, 0, 0, 99}}},
    {"UnfinishedPointAtEndIsNoPoint", "1 2 3 4\n5 6\n", {{1, 2, 3, 4}}},
    {"CtrlZEndsTheFile", "1 2 3 4\r\n\x1A", {{1, 2, 3, 4}}},
    {"CtrlZAfterANumber", "1 2 3 4\x1A 5 6 7 8\n", {{1, 2, 3, 4}}},
    {"NegativeFeedOfAnyValueEnds", "1 2 3 4\n0 0 0 -0.5\n9 9 9 9\n", {{1, 2, 3, 4}}},
};

TEST_F(CldTest, Reader) {
    for (const CLD_CASE &c : CLD_CASES) {
        KDR_COUNT = 0;
        load(c.file);
        expect_points(c.want, c.name);
    }
}

TEST_F(CldTest, ReaderReplacesTheFrameStore) {
    for (int i = 0; i < 5; ++i) put(9, 9, 9, 9, 0, 4);
    load("1 2 3 4\n");
    expect_points({{1, 2, 3, 4}}, "replace");
}

TEST_F(CldTest, LineOfLongerThan255CharactersKeepsItsNumbers) {
    // Numbers are read from the text file itself, not from a 255-character line.
    load(std::string(300, ' ') + "1 2 3 4\n");
    expect_points({{1, 2, 3, 4}}, "long line");
}

// A token that is no number leaves its point out and is told with the file and the line; the
// points before and after it stay.
TEST_F(CldTest, BadNumberLeavesItsPointOutAndIsTold) {
    auto saved = RD_WARN;
    RD_WARN = [](const std::string &) {};
    for (const char *bad : {"1 2 x 4\n", "1,5 2 3 4\n", "1 2 3 4a\n", "1 2 3 1e\n", "1 2 3 .\n", "1e39 0 0 0\n",
                            "1 2 3 -\n", "1 2\n3 x\n"}) {
        RD_WARN_RESET();
        KDR_COUNT = 0;
        load(std::string("1 2 3 4\n") + bad + "5 6 7 8\n");
        expect_points({{1, 2, 3, 4}, {5, 6, 7, 8}}, bad);
        EXPECT_EQ(RD_LOAD.bad_lines, 1) << bad;
        ASSERT_EQ(RD_LOAD.told.size(), 1u) << bad;
        int line = std::string(bad).find('\n') + 1 < std::string(bad).size() ? 3 : 2;
        std::string where = CP866_FROM_UTF8("(файл IN.CLD, строка " + std::to_string(line) + ")");
        EXPECT_NE(RD_LOAD.told[0].find(where), std::string::npos) << CP866_TO_UTF8(RD_LOAD.told[0]);
    }
    RD_WARN = saved;
}

TEST_F(CldTest, WriterExactText) {
    put(12.5f, -3, 5, 500, 0, 3);
    put(-1234.5f, 0.0004f, 0, 0, 2, 1);
    put(1, 2, 3, 7);
    EXPECT_EQ(written(),
              " 12.500 -3.000 5.000 500\r\n"
              " -1234.500 0.000 0.000 0\r\n"
              " 1.000 2.000 3.000 7\r\n"
              " 0.0  0.0  0.0  -1\r\n");
}

TEST_F(CldTest, WriterEmptyStoreGivesOnlyTheTerminator) {
    put(1, 2, 3, 4);  // an earlier program's record above the count
    KDR_COUNT = 0;
    EXPECT_EQ(written(), " 0.0  0.0  0.0  -1\r\n");
}

TEST_F(CldTest, WrittenFileReadsBack) {
    const PT in[] = {{1.25f, -2.5f, 30, 250}, {0, 0, -0.125f, 0}, {100, 200, 300, 32000}};
    put(in[0].x, in[0].y, in[0].z, in[0].feed, 0, 7);
    put(in[1].x, in[1].y, in[1].z, in[1].feed, 2, 8);
    put(in[2].x, in[2].y, in[2].z, in[2].feed, 3, 9);
    std::string text = written();
    load(text);
    expect_points({in[0], in[1], in[2]}, "read back");
}

}  // namespace

namespace {

// A token's value as the library's correct reader gives it, as a single; false for no number.
bool cld_general_value(std::string token, float &v) {
    if (!token.empty() && token[0] == '+') token.erase(0, 1);
    double d = 0;
    auto r = std::from_chars(token.data(), token.data() + token.size(), d);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return false;
    v = static_cast<float>(d);
    return true;
}

// Numbers in every spelling a file may have, those read the quick way and those read the general
// way alike: each is the single of the library's reading, bit for bit (the sign of -0 too).
TEST_F(CldTest, NumbersInEverySpellingAsTheLibraryReadsThem) {
    const char *const numbers[] = {"1.", ".5", "-0", "-.5", "+3", "1E3", "1e-3", "+.5e+1", "12.500", "0.1", "-0.000",
                                   "0.30000000000000004", "123456789012345", "1234567890123456", "16777217",
                                   "0.000000059604644775390625", "3.4028234e38", "99999.999999999", "007"};
    std::string text;
    for (const char *n : numbers) text += std::string(" ") + n + " 2 3 100\n";
    text += " 1.5D2 2 3 100\n 1-2 2 3 100\n . 2 3 100\n - 2 3 100\n 4 5 6 100\n";  // no numbers, then one
    RD_WARN_RESET();
    load(text);
    std::vector<PT> want;
    for (const char *n : numbers) {
        float v = 0;
        ASSERT_TRUE(cld_general_value(n, v)) << n;
        want.push_back({v, 2, 3, 100});
    }
    want.push_back({4, 5, 6, 100});
    expect_points(want, "numbers");
    for (int32_t k = 1; k <= KDR_COUNT; ++k) {
        float x, y, z, feed;
        int kind, tool;
        KDR_GET(k, x, y, z, feed, kind, tool);
        EXPECT_EQ(std::signbit(x), std::signbit(want[k - 1].x)) << "frame " << k;
    }
    EXPECT_EQ(RD_LOAD.bad_lines, 4);
}

}  // namespace
