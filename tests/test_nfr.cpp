// Settings file CNC.NFR and the cutter list block: fixed-column writing, free-form
// reading, damaged files and the start-up directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/cp866.h"
#include "sim/nfr.h"
#include "base/txtfile.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"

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
    FREZA_TAB.cutter[1].R = 1.5f;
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
    int32_t line;  // where the end was met
};

// A file cut short is damaged: nothing of it is taken, not even the whole lines before the end.
TEST_F(NfrFile, CutterListThatEndsEarlyTakesNothing) {
    const std::string c1 = "    1      1.00   0.00   0.00    0.0    100      0 A\r\n";
    const std::string c2 = "    2      2.00   0.00   0.00    0.0    100      0 B\r\n";
    const EarlyEndCase cases[] = {
        {"empty file", "", 1},
        {"count only", "3", 1},
        {"count and heading", "3\r\n" + HEADING + "\r\n", 3},
        {"one of three lines", "3\r\n" + HEADING + "\r\n" + c1, 4},
        {"second line cut inside", "3\r\n" + HEADING + "\r\n" + c1 + "    2      2.00   0.00", 4},
        {"ctrl-z ends the file", "2\r\n" + HEADING + "\r\n" + c1 + "\x1a" + c2, 4},
    };
    for (const EarlyEndCase &c : cases) {
        SCOPED_TRACE(c.label);
        FREZA_INIT();
        FREZA_TAB.cutter[2].name = "KEPT";
        E2E_WRITE("IN.TXT", c.text);
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "IN.TXT"));
        NFR_REPORT r = FREZA_READ(f);
        TXT_CLOSE(f);
        EXPECT_TRUE(r.damaged);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].line, c.line);
        EXPECT_EQ(NFR_PROBLEM_LINE(r, r.problems[0]), std::string(T866(" Файл IN.TXT, строка ")) +
                                                          std::to_string(c.line) +
                                                          std::string(T866(": неожиданный конец файла")));
        EXPECT_EQ(FREZA_TAB.maxnum, 2);
        EXPECT_TRUE(FREZA_TAB.cutter[1].defined && FREZA_TAB.cutter[2].defined);
        EXPECT_EQ(FREZA_TAB.cutter[1].D, 20.0f);
        EXPECT_EQ(FREZA_TAB.cutter[2].name, "KEPT");
    }
    // The last line without its line end is still whole.
    FREZA_INIT();
    read_text("2\r\n" + HEADING + "\r\n" + c1 + c2.substr(0, c2.size() - 2), true, false);
    EXPECT_EQ(FREZA_TAB.cutter[2].name, "B");
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 1.0f);
}

TEST_F(NfrFile, BlankSectionThatEndsEarlyTakesNothing) {
    const ZAG_BOX_T defaults = ZAG_BOX;
    read_text("1 2 3", false, true);  // half a box: the box stays
    EXPECT_EQ(ZAG_BOX.xmin, defaults.xmin);
    EXPECT_EQ(ZAG_BOX.zmin, defaults.zmin);
    read_text("1 2 3 4 5 6\r\n  3\r\n 1 1 2 2 5 5\r\n 3 3 4", false, true);  // one clamp of three
    EXPECT_EQ(ZAG_BOX.xmax, defaults.xmax);
    EXPECT_EQ(PRIZH_TAB.count, 0);
    // A settings file whose blank section is cut short gives neither its cutters nor its blank.
    E2E_WRITE("IN.TXT", "1\r\n" + HEADING + "\r\n    5      5.00   0.00   0.00    0.0    100      0 F\r\n 1 2 3\r\n");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "IN.TXT"));
    NFR_REPORT r = NFR_READ_SECTIONS(f, true, true);
    TXT_CLOSE(f);
    EXPECT_TRUE(r.damaged);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 5);
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    EXPECT_FALSE(FREZA_TAB.cutter[5].defined);
    EXPECT_EQ(ZAG_BOX.xmax, defaults.xmax);
    EXPECT_EQ(PRIZH_TAB.count, 0);
}

struct BadNumberCase {
    const char *label;
    std::string text;
    bool cutters, blank;
    int32_t line;
    const char *shown;  // the text that is no number
};

// A text that is no number damages the file: its line is named and the tables stay as they were.
TEST_F(NfrFile, TextThatIsNoNumberLeavesTheTablesAndNamesTheLine) {
    const BadNumberCase cases[] = {
        {"the count", "x\r\n", true, false, 1, "x"},
        {"comma in a real", "1\r\nh\r\n 1 20,5 0 0 0 100 0 N\r\n", true, false, 3, "20,5"},
        {"a point in an integer", "1\r\nh\r\n 1 20 0 0 0 100.0 0 N\r\n", true, false, 3, "100.0"},
        {"an exponent in an integer", "1\r\nh\r\n 1 20 0 0 0 1e2 0 N\r\n", true, false, 3, "1e2"},
        {"a lone sign", "1\r\nh\r\n 1 - 0 0 0 100 0 N\r\n", true, false, 3, "-"},
        {"letter O for a zero", "1\r\nh\r\n    1     2O.00  10.00   0.00    0.0    100      0 X\r\n", true, false, 3,
         "2O.00"},
        {"in the box, after a good list", "0\r\nh\r\n1 2 3 4 5 e6\r\n", true, true, 3, "e6"},
        {"the clamp count", "1 2 3 4 5 6 box\r\n three\r\n", false, true, 2, "three"},
        {"a clamp, lone CR lines", "1 2 3 4 5 6\r 2\r 1 1 2 2 5 5\r 1 1 2 2 5 q\r", false, true, 4, "q"},
        {"numbers running over line ends", "1\nh\n 1\n 20\n\n 0 0 0 x 0 N\n", true, false, 6, "x"},
    };
    for (const BadNumberCase &c : cases) {
        SCOPED_TRACE(c.label);
        FREZA_INIT();
        ZAG_INIT();
        E2E_WRITE("IN.TXT", c.text);
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "IN.TXT"));
        NFR_REPORT r = NFR_READ_SECTIONS(f, c.cutters, c.blank);
        TXT_CLOSE(f);
        EXPECT_TRUE(r.damaged);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].line, c.line);
        EXPECT_EQ(r.problems[0].what, std::string(T866("не число \"")) + c.shown + "\"");
        EXPECT_EQ(FREZA_TAB.maxnum, 2);
        EXPECT_TRUE(FREZA_TAB.cutter[1].defined);
        EXPECT_EQ(ZAG_BOX.zmin, -50.0f);
    }
}

TEST_F(NfrFile, NegativeCountsAreDamage) {
    read_text("-1\r\nh\r\n", true, false);
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    E2E_WRITE("IN.TXT", "1 2 3 4 5 6\r\n -2\r\n");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "IN.TXT"));
    NFR_REPORT r = ZAG_READ(f);
    TXT_CLOSE(f);
    ASSERT_TRUE(r.damaged);
    EXPECT_EQ(r.problems[0].line, 2);
    EXPECT_EQ(r.problems[0].what, std::string(T866("число прижимов -2: нужно не меньше 0")));
    EXPECT_EQ(ZAG_BOX.xmax, 300.0f);
}

struct RefusedCase {
    const char *label;
    std::string line;  // the cutter line
    const char *why;
};

// Lines that read but describe no cutter that can cut are left out and named; the rest is taken.
TEST_F(NfrFile, ImpossibleCuttersAreLeftOutAndTheRestTaken) {
    const RefusedCase cases[] = {
        {"radius of a diameter 10 default", "    3     10.00  10.00   0.00    0.0    100      0 D10",
         "Радиус 10.00 недопустим: нужен от 0 до 5.00 (половины диаметра)"},
        {"radius 100", "    3     20.00 100.00   0.00    0.0    100      0 R100",
         "Радиус 100.00 недопустим: нужен от 0 до 10.00 (половины диаметра)"},
        {"negative radius", "    3     20.00  -1.00   0.00    0.0    100      0 NEG",
         "Радиус -1.00 недопустим: нужен от 0 до 10.00 (половины диаметра)"},
        {"zero diameter", "    3      0.00   0.00   0.00    0.0    100      0 ZERO", "Диаметр 0.00 недопустим: нужен больше 0"},
        {"negative diameter", "    3     -6.00   0.00   0.00    0.0    100      0 NEG",
         "Диаметр -6.00 недопустим: нужен больше 0"},
        {"angle 90", "    3     10.00   0.00  90.00    0.0    100      0 A90",
         "Угол 90.00 недопустим: нужен от 0 до 90, меньше 90"},
        {"negative angle", "    3     10.00   0.00  -5.00    0.0    100      0 A",
         "Угол -5.00 недопустим: нужен от 0 до 90, меньше 90"},
        {"negative height", "    3     10.00   0.00   0.00   -5.0    100      0 H", "Высота -5.0 недопустима: нужна не меньше 0"},
        {"number without a row", "   41     10.00   0.00   0.00    0.0    100      0 BIG", "Номер 41 недопустим: нужен от 1 до 40"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.label);
        FREZA_INIT();
        FREZA_TAB.cutter[3].D = 7.0f;
        E2E_WRITE("IN.TXT", "2\r\n" + HEADING + "\r\n" + c.line +
                                "\r\n    4      8.00   4.00  10.00   20.0    100      0 GOOD\r\n");
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "IN.TXT"));
        NFR_REPORT r = FREZA_READ(f);
        TXT_CLOSE(f);
        EXPECT_FALSE(r.damaged);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].line, 3);
        EXPECT_EQ(r.problems[0].why, CP866_FROM_UTF8(c.why));
        EXPECT_FALSE(FREZA_TAB.cutter[3].defined);
        EXPECT_EQ(FREZA_TAB.cutter[3].D, 7.0f);  // left out: as if the file had no line for it
        EXPECT_TRUE(FREZA_TAB.cutter[4].defined);
        EXPECT_EQ(FREZA_TAB.cutter[4].name, "GOOD");
        EXPECT_EQ(FREZA_TAB.maxnum, 4);
        EXPECT_FALSE(FREZA_TAB.cutter[1].defined);
    }
}

// Start-up tells what it could not take on the message lines: the do-nothing device takes them.
class NfrStartup : public NfrFile {
protected:
    void SetUp() override {
        NfrFile::SetUp();
        DEV_INSTALL_STUBS();
    }
};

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

TEST_F(NfrStartup, SettingsThatCannotBeWrittenAreToldAndTheProgramGoesOn) {
    NFR_READ_STARTUP();
    std::filesystem::create_directories("CNC.NFR/inside");  // a directory in the file's place
    ::testing::internal::CaptureStderr();
    NFR_WRITE_EXIT();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "настройки не сохранены: " + (tmp.path / "CNC.NFR").string() + ": на месте файла каталог\n");
    EXPECT_TRUE(std::filesystem::is_directory("CNC.NFR/inside"));
    EXPECT_FALSE(std::filesystem::exists("CNC.NFR.new"));
}

TEST_F(NfrStartup, DamagedFileIsKeptAsBadAndOlderBadFilesAreNumbered) {
    const std::string damaged = "1\r\n" + HEADING + "\r\n    1     2O.00 \r\n";
    E2E_WRITE("CNC.NFR.BAD", "oldest");
    E2E_WRITE("CNC.NFR.BAD1", "older");
    E2E_WRITE("cnc.nfr", damaged);  // found regardless of case
    FREZA_START_CUTTER1();
    NFR_READ_STARTUP();
    EXPECT_TRUE(NFR_STATE.keep_bad);
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    EXPECT_EQ(E2E_READ("cnc.nfr"), damaged);  // nothing on disk changes before the exit
    NFR_WRITE_EXIT();
    EXPECT_EQ(E2E_READ("CNC.NFR.BAD"), damaged);
    EXPECT_EQ(E2E_READ("CNC.NFR.BAD1"), "older");
    EXPECT_EQ(E2E_READ("CNC.NFR.BAD2"), "oldest");
    EXPECT_EQ(E2E_READ("CNC.NFR").substr(0, 3), "2\r\n");
    EXPECT_FALSE(NFR_STATE.keep_bad);
    // Written whole, the new file reads without a word and is not set aside next time.
    NFR_READ_STARTUP();
    EXPECT_FALSE(NFR_STATE.keep_bad);
}

TEST_F(NfrStartup, SoftTextFileKeepsItsWriteFailure) {
    TXT_FILE f;
    f.soft = true;
    ASSERT_TRUE(TXT_OPEN_REPLACE(f, "SOFT.TXT"));
    std::filesystem::create_directories("SOFT.TXT/x");  // the rename at close must fail
    TXT_WRITELN(f, "text");
    TXT_CLOSE(f);
    EXPECT_NE(f.error, 0);
    EXPECT_FALSE(std::filesystem::exists("SOFT.TXT.new"));
    TXT_WRITELN(f, "after");  // a failed soft file takes no more and does not stop the program
    EXPECT_EQ(f.fp, nullptr);
}

}  // namespace
