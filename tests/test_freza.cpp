// Cutter table: defaults, the one-line summary and tool numbers without a row.
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"
#include "sim/freza.h"

namespace {

class FrezaTable : public ::testing::Test {
protected:
    void SetUp() override { FREZA_INIT(); }
};

TEST_F(FrezaTable, Defaults) {
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    const FREZA_REC &c1 = FREZA_TAB.cutter[1], &c2 = FREZA_TAB.cutter[2];
    EXPECT_TRUE(c1.defined);
    EXPECT_EQ(c1.D, 20.0f);
    EXPECT_EQ(c1.R, 10.0f);
    EXPECT_TRUE(c2.defined);
    EXPECT_EQ(c2.D, 10.0f);
    EXPECT_EQ(c2.R, 0.0f);
    for (int n = 1; n <= FREZA_MAX; ++n) {
        const FREZA_REC &f = FREZA_TAB.cutter[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(f.name, std::string(T866("Фреза")));
        EXPECT_EQ(f.feed, 100);
        EXPECT_EQ(f.plunge, 0);
        EXPECT_EQ(f.A, 0.0f);
        EXPECT_EQ(f.H, 0.0f);
        if (n > 2) {
            EXPECT_FALSE(f.defined);
            EXPECT_EQ(f.D, 0.0f);
        }
    }
}

TEST_F(FrezaTable, StartCutter1OverridesOnlyDiameterAndRadius) {
    FREZA_TAB.cutter[1] = FREZA_REC{"X", 3.0f, 1.0f, 7.0f, 9.0f, 55, 5, false};
    FREZA_START_CUTTER1();
    const FREZA_REC &c = FREZA_TAB.cutter[1];
    EXPECT_EQ(c.D, 20.0f);
    EXPECT_EQ(c.R, 10.0f);
    EXPECT_EQ(c.A, 7.0f);
    EXPECT_EQ(c.feed, 55);
    EXPECT_EQ(c.name, "X");
}

struct SummaryCase {
    const char *label;
    int n;
    int maxnum;
    FREZA_REC cutter;  // written into the table when n has a row
    std::string_view expected;
};

TEST_F(FrezaTable, Summary) {
    const std::string_view not_set = T866("Фреза не задана");
    const SummaryCase cases[] = {
        // Radius 10.00 is wider than its field of 4.
        {"default-1", 1, 2, {std::string(T866("Фреза")), 20, 10, 0, 0, 100, 0, true}, T866("Фреза@20.0 R10.00 F100")},
        {"flat", 2, 2, {"END10", 10, 0, 0, 0, 100, 0, true}, "END10@10.0 R0.00 F100"},
        {"small-wide-feed", 2, 2, {"T1", 8, 0.5f, 0, 0, 1200, 0, true}, "T1@ 8.0 R0.50 F1200"},
        {"short-feed", 2, 2, {"T2", 3, 1.5f, 0, 0, 5, 0, true}, "T2@ 3.0 R1.50 F  5"},
        {"not-defined", 2, 2, {"T3", 3, 1.5f, 0, 0, 5, 0, false}, not_set},
        {"defined-above-maxnum", 3, 2, {"T4", 3, 1, 0, 0, 5, 0, true}, not_set},
        {"zero", 0, 2, {}, not_set},
        {"above-table", 41, 40, {}, not_set},
        {"negative", -1, 2, {}, not_set},
    };
    for (const SummaryCase &c : cases) {
        SCOPED_TRACE(c.label);
        FREZA_INIT();
        FREZA_TAB.maxnum = static_cast<int16_t>(c.maxnum);
        if (FREZA_IN_TABLE(c.n) && c.cutter.D != 0) FREZA_TAB.cutter[c.n] = c.cutter;
        EXPECT_EQ(FREZA_SUMMARY(c.n), std::string(c.expected));
    }
}

TEST_F(FrezaTable, ToolNumbersWithoutRowCutAsCutter1) {
    const struct {
        int tool, cutter;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {40, 40}, {41, 1}, {255, 1}, {-3, 1}};
    for (auto c : cases) EXPECT_EQ(FREZA_TOOL_OF(c.tool), c.cutter) << "tool " << c.tool;
}

}  // namespace
