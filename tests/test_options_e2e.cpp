// Both executables read the values they share alike: one message for a bad one, status 2,
// nothing started.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

struct SHARED_OPTION_CASE {
    const char *args;     // after the command (torvelina) or the subcommand (torvelina-cli)
    const char *message;  // what standard error says
};

const SHARED_OPTION_CASE SHARED_OPTION_CASES[] = {
    {"--screen 640x", "--screen wants WxH from 160x100 to 4096x4096"},
    {"--screen 100x100", "--screen wants WxH from 160x100 to 4096x4096"},
    {"--screen 640x480x", "--screen wants WxH from 160x100 to 4096x4096"},
    {"--date 2026-13-01", "--date wants YYYY-MM-DD"},
    {"--date 2026-01-01x", "--date wants YYYY-MM-DD"},
    {"--var NONE.VAR", "--var: cannot read NONE.VAR"},
};

TEST(SharedOptions, BothExecutablesRefuseABadValueAlike) {
    TEST_TMPDIR dir{"options"};
    const std::string d = std::filesystem::current_path().string();
    E2E_WRITE(d + "/P.NGC", "G1 X10 F100\nM2\n");
    for (const SHARED_OPTION_CASE &c : SHARED_OPTION_CASES) {
        E2E_RUN app = E2E_TORVELINA(d, "0", std::string(c.args) + " P.NGC");
        EXPECT_EQ(app.status, 2) << "torvelina " << c.args;
        EXPECT_NE(app.err.find(c.message), std::string::npos) << "torvelina " << c.args << ": " << app.err;
        EXPECT_FALSE(std::filesystem::exists(d + "/KDR.TMP")) << "torvelina " << c.args << " started";
        // The batch tool takes each where a command has it: --date with convert, --screen with
        // simulate, --var with every command.
        std::string cmd = std::string(c.args).rfind("--date", 0) == 0 ? "convert P.NGC OUT.N33 "
                                                                      : "simulate P.NGC ";
        E2E_RUN cli = E2E_CLI(d, cmd + c.args);
        EXPECT_EQ(cli.status, 2) << "torvelina-cli " << cmd << c.args;
        EXPECT_NE(cli.err.find(c.message), std::string::npos) << "torvelina-cli " << c.args << ": " << cli.err;
        EXPECT_FALSE(std::filesystem::exists(d + "/OUT.N33"));
    }
}

}  // namespace
