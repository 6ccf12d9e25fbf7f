// End-to-end: the exit statuses torvelina-cli returns, each case run by the real tool, and
// every status it returns listed where users look for it: its manual page and both guides.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

std::string cli_path() { return E2E_CLI_BIN(); }

// The text between a heading and the next heading of the same kind.
std::string section(const std::string &text, const std::string &heading, const std::string &next) {
    // An absent heading gives an empty string, and a heading with no successor gives everything up
    // to the end of the text. The search for the next heading starts after this one, because ".SH
    // EXIT STATUS" itself begins with ".SH " and would otherwise end its own section at once.
    size_t from = text.find(heading);
    if (from == std::string::npos) return "";
    size_t to = text.find(next, from + heading.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

struct STATUS_CASE {
    const char *what;
    // Pasted directly before the quoted tool path, so a value that isn't empty must end with a
    // blank, as "TMPDIR=/proc " does.
    const char *env;   // before the command
    const char *args;  // after torvelina-cli
    int status;
};

const STATUS_CASE STATUS_CASES[] = {
    {"a program described", "", "info PART.N33", 0},
    {"help", "", "--help", 0},
    {"a rapid into a blank above the program", "", "check --blank -20,-20,-20,40,40,10 PART.N33", 1},
    {"a program that does not exist", "", "info NONE.N33", 2},
    {"an extension that names no format", "", "info PART.XYZ", 2},
    {"a settings file that does not exist", "", "check --nfr NONE.NFR PART.N33", 2},
    {"a parameter file that does not exist", "", "info --var NONE.VAR PART.N33", 2},
    {"no command", "", "", 2},
    {"an option unknown", "", "info --bogus PART.N33", 2},
    {"--headers naming no directory", "", "convert --headers NODIR PART.N33 OUT.CNC", 3},
    {"--headers naming a file", "", "convert --headers PART.N33 PART.N33 OUT.CNC", 3},
    {"the output's directory missing", "", "convert PART.N33 NODIR/OUT.CNC", 3},
    {"no private directory can be made", "TMPDIR=/proc ", "info PART.N33", 5},
    {"the output named is a directory", "", "convert --to cnc PART.N33 ADIR", 5},
    {"the output named is a FIFO", "", "convert --to cnc PART.N33 PIPE", 5},
    {"a program in UTF-16", "", "check U16.N33", 2},
    {"a program that gives no frame", "", "convert EMPTY.N33 OUT.CNC", 2},
    {"a staircase without bound", "", "convert --interp 1 --step 0.000001 STAIR.N33 OUT.CNC", 2},
    {"simulate to a missing directory", "", "simulate --png NODIR/P.PNG PART.N33", 3},
};

TEST(CliStatus, EachCaseEndsWithItsDocumentedStatus) {
    TEST_TMPDIR tmp("cli-status");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/PART.N33", "%\r\nN10 G0 X0 Y0\r\nN20 X500\r\nN30 G1 X1000 F450\r\nN40 M02\r\n");
    E2E_WRITE(dir + "/PART.XYZ", "G0 X0\r\n");
    fs::create_directory(dir + "/ADIR");
    // Nothing reads this pipe, so a tool that opened it for writing in the ordinary way would wait
    // for a reader and hang the test instead of returning 5.
    ASSERT_EQ(::mkfifo((dir + "/PIPE").c_str(), 0644), 0);
    // The length is given because the text holds zero bytes, at which a plain C string would stop:
    // 2 bytes of byte order mark and 11 characters of 2 bytes make 24. Where a digit follows the
    // zero byte it is spelled \000, since \01 would be read as one character.
    E2E_WRITE(dir + "/U16.N33", std::string("\xFF\xFE%\0\r\0\n\0N\0001\0000\0 \0X\0005\0\r\0\n\0", 24));
    E2E_WRITE(dir + "/EMPTY.N33", "%\r\n");
    std::string stair = "%\r\n";
    // The moves swing between X0 Z0 on even lines and X10000 Z-5000 on odd ones. One such change
    // of Z divided by the case's step of 0.000001 is already 5000000000 steps.
    for (int i = 0; i < 200; ++i) stair += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 2 * 10000) + " Z" +
                                        std::to_string(-(i % 2) * 5000) + " F100\r\n";
    E2E_WRITE(dir + "/STAIR.N33", stair);
    std::string man = section(E2E_READ(TORVELINA_SOURCE_DIR "/man/torvelina-cli.1"), ".SH EXIT STATUS", ".SH ");
    std::string guide_en = section(E2E_READ(TORVELINA_SOURCE_DIR "/docs/guide.en.md"), "## 18.", "\n## ");
    std::string guide_ru = section(E2E_READ(TORVELINA_SOURCE_DIR "/docs/guide.ru.md"), "## 18.", "\n## ");
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(guide_en.empty());
    ASSERT_FALSE(guide_ru.empty());
    for (const STATUS_CASE &c : STATUS_CASES) {
        SCOPED_TRACE(c.what);
        std::string cmd = "cd '" + dir + "' && " + c.env + "'" + cli_path() + "' " + c.args +
                          " >out.txt 2>err.txt </dev/null";
        // std::system returns a wait status, not an exit code, hence the WIFEXITED and WEXITSTATUS
        // below.
        int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        int status = WEXITSTATUS(rc);
        EXPECT_EQ(status, c.status) << E2E_READ(dir + "/err.txt");
        // a failure is never silent
        if (status >= 2) { EXPECT_NE(E2E_READ(dir + "/err.txt"), ""); }
        // The status actually returned is looked up, not the expected one. The markup around the
        // number keeps 1 from being found inside a longer number.
        std::string n = std::to_string(status);
        EXPECT_NE(man.find(".TP\n.B " + n + "\n"), std::string::npos) << "man page lacks status " << n;
        EXPECT_NE(guide_en.find("| " + n + " |"), std::string::npos) << "English guide lacks status " << n;
        EXPECT_NE(guide_ru.find("| " + n + " |"), std::string::npos) << "Russian guide lacks status " << n;
    }
    // Four cases name OUT.CNC in this directory and each must fail, so the file's presence would
    // mean a failed convert left output behind.
    EXPECT_FALSE(fs::exists(dir + "/OUT.CNC"));
}

}  // namespace
