// Today's readers: one short block can not write an unbounded number of frames.
#include <gtest/gtest.h>

#include "formats/cls.h"
#include "formats/ngc.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

std::vector<std::string> limit_warnings;
void limit_warn(const std::string &text) { limit_warnings.push_back(text); }

TEST(NgcLimits, HugeCyclesAndTurnsStopAtTheBlockBudgetWithAWarning) {
    TEST_TMPDIR dir("ngclimit");
    const struct {
        const char *prog;
        bool cut;  // the block asks for more than the budget
    } programs[] = {
        {"G0 Z1\nG83 X0 Y0 Z-1000 R0 Q0.001 L10000 F100\n", true},  // 10000 holes of 1000 pecks
        {"G17 G2 X0 Y0 I100000000 J0 P1000 F100\n", false},          // 1000 turns, chords capped
    };
    auto saved = RD_WARN;
    RD_WARN = limit_warn;
    for (const auto &p : programs) {
        const char *prog = p.prog;
        KDR_INIT();
        RD_WARN_RESET();
        limit_warnings.clear();
        E2E_WRITE("P.NGC", prog);
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "P.NGC"));
        WWODNGC(f);
        TXT_CLOSE(f);
        EXPECT_LE(KDR_COUNT, NGC_BLOCK_FRAMES_MAX + 1) << prog;
        EXPECT_GT(KDR_COUNT, 1000) << prog;
        if (p.cut) {
            ASSERT_FALSE(limit_warnings.empty()) << prog;
            EXPECT_NE(limit_warnings.back().find(T866("строка")), std::string::npos);
        }
        KDR_DONE();
    }
    RD_WARN = saved;
}

// A file of many budget-sized blocks stops at the load's budget: told once, the frames before
// the cut kept, the lines after it not read; the next load has its budget again. Both the
// G-code and the CL reader share it.
TEST(NgcLimits, AFileOfManyLongBlocksStopsAtTheLoadBudget) {
    TEST_TMPDIR dir("ngcload");
    auto saved = RD_WARN;
    auto saved_max = NGC_LOAD_FRAMES_MAX;
    RD_WARN = limit_warn;
    NGC_LOAD_FRAMES_MAX = 5000;
    std::string ngc = "G0 X1 Y2 Z3\n", cls = "GOTO/1,2,3\n";
    for (int k = 0; k < 20; ++k) {
        ngc += "G83 X0 Y0 Z-1000 R0 Q1 L3 F100\n";  // 3 holes of 999 pecks, 3 frames a peck
        cls += "CYCLE/DEEP,DEPTH,1000,STEP,1,MMPM,100\nGOTO/0,0,0\n";
    }
    ngc += "G0 X77\n";
    cls += "GOTO/77,0,0\n";
    const struct {
        const char *name;
        const std::string *text;
        void (*reader)(TXT_FILE &);
    } files[] = {{"P.NGC", &ngc, WWODNGC}, {"P.CLS", &cls, WWODCLS}};
    for (const auto &c : files) {
        for (int load = 0; load < 2; ++load) {  // the second load proves the budget reopens
            KDR_INIT();
            RD_WARN_RESET();
            limit_warnings.clear();
            E2E_WRITE(c.name, c.text->c_str());
            TXT_FILE f;
            ASSERT_TRUE(TXT_OPEN_READ(f, c.name));
            c.reader(f);
            TXT_CLOSE(f);
            EXPECT_EQ(KDR_COUNT, NGC_LOAD_FRAMES_MAX) << c.name;
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(1, x, y, z, feed, kind, tool);
            EXPECT_EQ(x, 1.0f) << c.name;  // the start is kept
            bool reached_end = false;
            for (int32_t n = 1; n <= KDR_COUNT; ++n) {
                KDR_GET(n, x, y, z, feed, kind, tool);
                reached_end = reached_end || x == 77.0f;
            }
            EXPECT_FALSE(reached_end) << c.name;
            int told = 0;
            for (const auto &w : limit_warnings) told += w.find(T866("остаток не прочитан")) != std::string::npos;
            EXPECT_EQ(told, 1) << c.name;
            KDR_DONE();
        }
    }
    NGC_LOAD_FRAMES_MAX = saved_max;
    RD_WARN = saved;
}

}  // namespace
