// Settings file CNC.NFR and the cutter list block: fixed-column writing, free-form
// reading, damaged files and the start-up directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/cp866.h"
#include "shell/nfr.h"
#include "shell/txtfile.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

const std::string HEADING = std::string(T866(" Инстр. Диаметр Радиус Угол Высота Подача Врезание Название"));
const std::string BOX_LABEL = std::string(T866(" Заготовка X1,Y1,Z1,X2,Y2,Z2"));
const std::string CLAMP_LABEL = std::string(T866("  Прижимы: X1,Y1,X2,Y2,B,H"));
const std::string FREZA = std::string(T866("Фреза"));

class NfrFile : public ::testing::Test {
protected:
    TEST_TMPDIR tmp{"nfr"};
    void SetUp() override {
        FREZA_INIT();
        ZAG_INIT();
    }
    std::string write_with(void (*writer)(TXT_FILE &)) {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.TXT"));
        writer(f);
        TXT_CLOSE(f);
        return E2E_READ("OUT.TXT");
    }
    // Reads a text with one reader after another, as the settings file is read.
    void read_text(const std::string &text, bool cutters, bool blank) {
        E2E_WRITE("IN.TXT", text);
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "IN.TXT"));
        if (cutters) FREZA_READ(f);
        if (blank) ZAG_READ(f);
        TXT_CLOSE(f);
    }
    static void write_both(TXT_FILE &f) {
        FREZA_WRITE(f);
        ZAG_WRITE(f);
    }
};

// Column rules by hand: I(5), R(9,2), R(6,2), R(6,2), R(6,1), I(6), I(6), name, one blank between.
TEST_F(NfrFile, DefaultsAreWrittenInFixedColumnsWithCrLf) {
    std::string expected = "2\r\n" + HEADING + "\r\n" +
                           "    1     20.00  10.00   0.00    0.0    100      0 " + FREZA + "\r\n" +
                           "    2     10.00   0.00   0.00    0.0    100      0 " + FREZA + "\r\n" +
                           "-10.000 -10.000 -50.000 300.000 200.000  0.000" + BOX_LABEL + "\r\n" +
                           "  0" + CLAMP_LABEL + "\r\n";
    EXPECT_EQ(write_with(write_both), expected);
}

TEST_F(NfrFile, WideValuesPushTheLineAndClampsFollowInOrder) {
    FREZA_TAB.cutter[2] = FREZA_REC{"T2", 12.345f, 1.5f, 45, 7.5f, 32000, -5, true};
    FREZA_TAB.cutter[1].defined = false;
    ZAG_BOX = ZAG_BOX_T{-100, 0.0005f, -1234.5f, 1, 2, 3};
    PRIZH_TAB.count = 2;
    PRIZH_TAB.clamp[1] = PRIZH_REC{1, 2, 3, 4, 20, 10};
    PRIZH_TAB.clamp[2] = PRIZH_REC{-1, -2, -3, -4, 0.5f, 0.25f};
    std::string expected = "1\r\n" + HEADING + "\r\n" +
                           "    2     12.35   1.50  45.00    7.5  32000     -5 T2\r\n" +
                           "-100.000  0.001 -1234.500  1.000  2.000  3.000" + BOX_LABEL + "\r\n" +
                           "  2" + CLAMP_LABEL + "\r\n" +
                           " 1.000  2.000  3.000  4.000 20.000 10.000\r\n" +
                           "-1.000 -2.000 -3.000 -4.000  0.500  0.250\r\n";
    EXPECT_EQ(write_with(write_both), expected);
}

TEST_F(NfrFile, CuttersAboveMaxnumAreNotWrittenNorCounted) {
    FREZA_TAB.cutter[5].defined = true;
    FREZA_TAB.cutter[3].defined = true;
    FREZA_TAB.maxnum = 3;
    std::string text = write_with(FREZA_WRITE);
    EXPECT_EQ(text.substr(0, 3), "3\r\n");
    EXPECT_NE(text.find("\r\n    3 "), std::string::npos);
    EXPECT_EQ(text.find("\r\n    5 "), std::string::npos);
}

TEST_F(NfrFile, WrittenAndReadBackRoundsToTheColumns) {
    FREZA_TAB.cutter[1].D = 12.345f;
    FREZA_TAB.cutter[1].name = "";
    ZAG_BOX.xmin = -100.0f;
    std::string text = write_with(write_both);
    EXPECT_NE(text.find("    1     12.35 "), std::string::npos);
    EXPECT_NE(text.find("\r\n-100.000 -10.000 -50.000 "), std::string::npos) << text;
    FREZA_INIT();
    ZAG_INIT();
    read_text(text, true, true);
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 12.35f);
    EXPECT_EQ(FREZA_TAB.cutter[1].name, "");
    EXPECT_EQ(ZAG_BOX.xmin, -100.0f);
    EXPECT_EQ(write_with(write_both), text);
}

TEST_F(NfrFile, CountZeroLeavesEveryCutterUndefinedButKeepsTheirValues) {
    FREZA_TAB.cutter[7] = FREZA_REC{"K", 7, 1, 0, 0, 50, 5, true};
    read_text("0\r\n" + HEADING + "\r\n", true, false);
    EXPECT_EQ(FREZA_TAB.maxnum, 0);
    for (int i = 1; i <= FREZA_MAX; ++i) EXPECT_FALSE(FREZA_TAB.cutter[i].defined) << i;
    EXPECT_EQ(FREZA_TAB.cutter[7].D, 7.0f);
    EXPECT_EQ(FREZA_SUMMARY(1), std::string(T866("Фреза не задана")));
}

struct NameCase {
    const char *label;
    std::string tail;  // what follows the plunge feed on the line
    std::string name;
};

TEST_F(NfrFile, NameIsTheRestOfTheLineLessOneBlank) {
    const NameCase cases[] = {
        {"one blank", " END", "END"},
        {"two blanks", "  END", " END"},
        {"line ends after the plunge feed", "", ""},
        {"only a blank", " ", ""},
        {"cut to eight", " ABCDEFGHIJK", "ABCDEFGH"},
        {"tab is kept", " \tX", "\tX"},
        {"cyrillic", " " + std::string(T866("Сверло")), std::string(T866("Сверло"))},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.label);
        read_text("1\r\n" + HEADING + "\r\n    3      6.00   0.00   0.00    0.0    100      0" + c.tail + "\r\n", true,
                  false);
        EXPECT_EQ(FREZA_TAB.cutter[3].name, c.name);
        EXPECT_TRUE(FREZA_TAB.cutter[3].defined);
        EXPECT_EQ(FREZA_TAB.maxnum, 3);
    }
    // Written again, a name that begins with a blank again stands two blanks after the feed.
    read_text("1\r\n" + HEADING + "\r\n    3      6.00   0.00   0.00    0.0    100      0  END\r\n", true, false);
    EXPECT_NE(write_with(FREZA_WRITE).find("      0  END\r\n"), std::string::npos);
}

TEST_F(NfrFile, LoneCarriageReturnsEndLinesToo) {
    read_text("1\r" + HEADING + "\r    6      6.00   0.00   0.00    0.0    100      0 SIX\r 1 2 3 4 5 6\r  0\r", true, true);
    EXPECT_EQ(FREZA_TAB.maxnum, 6);
    EXPECT_EQ(FREZA_TAB.cutter[6].name, "SIX");
    EXPECT_EQ(ZAG_BOX.zmax, 6.0f);
}

TEST_F(NfrFile, NumbersAreReadFreeForm) {
    // Numbers may stand anywhere on their lines and run over line ends; LF alone ends a line too.
    read_text("2 labels after the count\n heading\n\n 4\t8.5\n 1 +2 1e1\n-7 +9 A\r\n"
              "40 1. .5 0 0 1 2\n",
              true, false);
    const FREZA_REC &c = FREZA_TAB.cutter[4];
    EXPECT_EQ(c.D, 8.5f);
    EXPECT_EQ(c.R, 1.0f);
    EXPECT_EQ(c.A, 2.0f);
    EXPECT_EQ(c.H, 10.0f);
    EXPECT_EQ(c.feed, -7);
    EXPECT_EQ(c.plunge, 9);
    EXPECT_EQ(c.name, "A");
    EXPECT_EQ(FREZA_TAB.cutter[40].D, 1.0f);
    EXPECT_EQ(FREZA_TAB.cutter[40].R, 0.5f);
    EXPECT_EQ(FREZA_TAB.maxnum, 40);
}

TEST_F(NfrFile, CutterNumbersWithoutARowAreDroppedAndTheRestStillReads) {
    read_text("4\r\n" + HEADING + "\r\n" +
                  "    0      1.00   0.00   0.00    0.0    100      0 ZERO\r\n"
                  "   99      2.00   0.00   0.00    0.0    100      0 BIG\r\n"
                  "   -3      3.00   0.00   0.00    0.0    100      0 NEG\r\n"
                  "    5      5.00   0.00   0.00    0.0    100      0 FIVE\r\n",
              true, false);
    EXPECT_EQ(FREZA_TAB.maxnum, 5);
    EXPECT_TRUE(FREZA_TAB.cutter[5].defined);
    EXPECT_EQ(FREZA_TAB.cutter[5].name, "FIVE");
    int defined = 0;
    for (int i = 1; i <= FREZA_MAX; ++i) defined += FREZA_TAB.cutter[i].defined;
    EXPECT_EQ(defined, 1);
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 20.0f);  // not touched by the line of cutter 0
}

TEST_F(NfrFile, FeedsBeyondSixteenBitsAreHeldAtTheLimit) {
    read_text("1\r\nh\r\n 1 1 0 0 0 99999 -99999999999 N\r\n", true, false);
    EXPECT_EQ(FREZA_TAB.cutter[1].feed, 32767);
    EXPECT_EQ(FREZA_TAB.cutter[1].plunge, -32768);
}

TEST_F(NfrFile, ClampCountAboveSixteenKeepsSixteenAndReadsPastTheRest) {
    std::string text = "1 2 3 4 5 6 box\r\n 40 clamps\r\n";
    for (int k = 1; k <= 40; ++k) text += std::to_string(k) + " 0 1 1 20 10\r\n";
    read_text(text, false, true);
    EXPECT_EQ(PRIZH_TAB.count, PRIZH_MAX);
    EXPECT_EQ(PRIZH_TAB.clamp[16].x1, 16.0f);
    EXPECT_EQ(ZAG_BOX.zmax, 6.0f);
}

struct EarlyEndCase {
    const char *label;
    std::string text;
    int maxnum;
    int defined;  // how many cutters are defined after reading
};

TEST_F(NfrFile, CutterListThatEndsEarlyKeepsTheWholeLinesRead) {
    const std::string c1 = "    1      1.00   0.00   0.00    0.0    100      0 A\r\n";
    const std::string c2 = "    2      2.00   0.00   0.00    0.0    100      0 B\r\n";
    const EarlyEndCase cases[] = {
        {"empty file", "", 0, 2},  // nothing read: the flags stay, but maxnum is 0
        {"count only", "3", 0, 0},
        {"count and heading", "3\r\n" + HEADING + "\r\n", 0, 0},
        {"one of three lines", "3\r\n" + HEADING + "\r\n" + c1, 1, 1},
        {"second line cut inside", "3\r\n" + HEADING + "\r\n" + c1 + "    2      2.00   0.00", 1, 1},
        {"second line without its line end", "2\r\n" + HEADING + "\r\n" + c1 + c2.substr(0, c2.size() - 2), 2, 2},
        {"ctrl-z ends the file", "2\r\n" + HEADING + "\r\n" + c1 + "\x1a" + c2, 1, 1},
    };
    for (const EarlyEndCase &c : cases) {
        SCOPED_TRACE(c.label);
        FREZA_INIT();
        read_text(c.text, true, false);
        EXPECT_EQ(FREZA_TAB.maxnum, c.maxnum);
        int defined = 0;
        for (int i = 1; i <= FREZA_MAX; ++i) defined += FREZA_TAB.cutter[i].defined;
        EXPECT_EQ(defined, c.defined);
    }
}

TEST_F(NfrFile, BlankSectionThatEndsEarlyKeepsWhatWasReadWhole) {
    const ZAG_BOX_T defaults = ZAG_BOX;
    read_text("1 2 3", false, true);  // half a box: the box stays
    EXPECT_EQ(ZAG_BOX.xmin, defaults.xmin);
    EXPECT_EQ(ZAG_BOX.zmin, defaults.zmin);
    read_text("1 2 3 4 5 6\r\n  3\r\n 1 1 2 2 5 5\r\n 3 3 4", false, true);
    EXPECT_EQ(ZAG_BOX.xmax, 4.0f);
    EXPECT_EQ(PRIZH_TAB.count, 1);
    EXPECT_EQ(PRIZH_TAB.clamp[1].b, 5.0f);
    // A cutter list cut short leaves the blank for the blank reader to find nothing.
    ZAG_INIT();
    read_text("2\r\n" + HEADING + "\r\n", true, true);
    EXPECT_EQ(ZAG_BOX.xmax, defaults.xmax);
    EXPECT_EQ(PRIZH_TAB.count, 0);
}

TEST_F(NfrFile, TextThatIsNoNumberStopsWithError106) {
    const std::string bad[] = {
        "x\r\n",                                        // the count
        "1\r\nh\r\n 1 20,5 0 0 0 100 0 N\r\n",          // comma in a real
        "1\r\nh\r\n 1 20 0 0 0 100.0 0 N\r\n",          // a point in an integer
        "1\r\nh\r\n 1 20 0 0 0 1e2 0 N\r\n",            // an exponent in an integer
        "1\r\nh\r\n 1 - 0 0 0 100 0 N\r\n",             // a lone sign
    };
    for (size_t k = 0; k < sizeof bad / sizeof bad[0]; ++k)
        EXPECT_EXIT(read_text(bad[k], true, false), ::testing::ExitedWithCode(106), "Runtime error 106") << k;
    EXPECT_EXIT(read_text("0\r\nh\r\n1 2 3 4 5 e6\r\n", true, true), ::testing::ExitedWithCode(106),
                "Runtime error 106");
    EXPECT_EXIT(read_text("1 2 3 4 5 6 box\r\n three\r\n", false, true), ::testing::ExitedWithCode(106),
                "Runtime error 106");
}

class NfrStartup : public NfrFile {};

TEST_F(NfrStartup, MissingFileKeepsTheDefaults) {
    FREZA_START_CUTTER1();
    NFR_READ_STARTUP();
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 20.0f);
    EXPECT_EQ(ZAG_BOX.zmin, -50.0f);
}

TEST_F(NfrStartup, WrittenAtExitIntoTheStartUpDirectoryAndReadNextTime) {
    E2E_WRITE("cnc.nfr", "1\r\n" + HEADING + "\r\n    9      9.00   0.00   0.00    0.0    100      0 NINE\r\n" +
                             " 0 0 -5 50 50 0 b\r\n 0 c\r\n");
    NFR_READ_STARTUP();  // names match regardless of case
    EXPECT_EQ(FREZA_TAB.maxnum, 9);
    EXPECT_EQ(ZAG_BOX.xmax, 50.0f);
    std::filesystem::create_directory("SUB");
    std::filesystem::current_path("SUB");
    FREZA_TAB.cutter[9].D = 4.5f;
    NFR_WRITE_EXIT();
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), tmp.path / "SUB"));
    EXPECT_FALSE(std::filesystem::exists("CNC.NFR"));
    std::filesystem::current_path(tmp.path);
    std::string text = E2E_READ("cnc.nfr");  // the old file replaced, not joined by a twin
    int settings_files = 0;
    for (const auto &e : std::filesystem::directory_iterator("."))
        settings_files += e.path().filename() == "cnc.nfr" || e.path().filename() == "CNC.NFR";
    EXPECT_EQ(settings_files, 1);
    EXPECT_NE(text.find("    9      4.50 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 0.000  0.000 -5.000 50.000 50.000  0.000"), std::string::npos) << text;
}

TEST_F(NfrStartup, SettingsThatCannotBeCreatedStopTheProgram) {
    NFR_READ_STARTUP();
    std::filesystem::create_directory("CNC.NFR");  // a directory in the file's place
    EXPECT_EXIT(NFR_WRITE_EXIT(), ::testing::ExitedWithCode(101), "Runtime error 101");
    EXPECT_TRUE(std::filesystem::is_directory("CNC.NFR"));
}

}  // namespace
