// Today's readers: one short block can not write an unbounded number of frames.
#include <gtest/gtest.h>

#include "formats/cls.h"
#include "formats/ngc.h"
#include "formats/rdwarn.h"
#include "shell/cp866.h"
#include "shell/kdr.h"
#include "shell/txtfile.h"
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

}  // namespace
