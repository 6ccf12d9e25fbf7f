// The real program on files with lines it cannot read: no run-time stop, the message line
// names the file and the line, the frames stay, the main menu's I shows the warnings again,
// and torvelina-cli info lists them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

struct RdBadE2E : ::testing::Test {
    TEST_TMPDIR tmp{"rdbad-e2e"};
    std::string dir = tmp.path.string();
    std::string trace() { return E2E_READ(dir + "/trace.txt"); }
    // How often text (UTF-8) was shown.
    int shown(const std::string &text) {
        std::string t = trace();
        int n = 0;
        for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
        return n;
    }
    E2E_RUN run(const std::string &keys, const std::string &file) {
        fs::remove(dir + "/trace.txt");
        return E2E_TORVELINA(dir, keys, "--trace-text trace.txt " + file);
    }
};

struct E2E_BAD {
    const char *file;
    const char *good;  // the file without its bad line
    const char *bad;   // the same with one line that cannot be read
    int line;          // that line
};

const E2E_BAD E2E_BADS[] = {
    {"BAD.CLD", "1 2 3 100\n4 5 6 100\n10 11 12 100\n", "1 2 3 100\n4 5 6 100\n7 8,5 9 100\n10 11 12 100\n", 3},
    {"BAD.CNC", "G1 X10 Y0 F100\nG1 X30 Y5\n", "G1 X10 Y0 F100\nG1 X20 Y0 S500\nG1 X30 Y5\n", 2},
    {"BAD.N33", "N10 G1 X1000 F520\nN40 X0\n", "N10 G1 X1000 F520\nN30 S5 Y500\nN40 X0\n", 2},
    {"BAD.TAP", "G1 X1000 F100\nG1 X3000\n", "G1 X1000 F100\nG1 X2000\tY0\nG1 X3000\n", 2},
    {"BAD.TRM", "G1 X10 F100\nG1 X30\n", "G1 X10 F100\nG1 X2O Y0\nG1 X30\n", 2},
    {"BAD.APT", "GOTO/ 1,2,3\nGOTO/ 7,8,9\n", "GOTO/ 1,2,3\nGOTO/ 4,5x,6\nGOTO/ 7,8,9\n", 2},
    {"BAD.FRN", "V100\nD100,200\nD100,0\n", "V100\nD100,200\nD1O0,200\nD100,0\n", 3},
    {"BAD.STN", "*\nx200\ncrc\n*\ncrc\n", "*\nx200\ncrc\n*\ny2OO\ncrc\n", 5},
    {"BAD.NGC", "G1 X10 F100\nG1 X30\n", "G1 X10 F100\nG1 X20 Q\nG1 X30\n", 2},
    {"BAD.CLS", "GOTO/1,2,3\nGOTO/7,8,9\n", "GOTO/1,2,3\nGOTO/a,b\nGOTO/7,8,9\n", 2},
};

// Every reader: the program runs on to the main menu (the script ends there, status 3, so the
// frame store stays on disk), the message line names file and line, and the frames are those of
// the file without its bad line.
TEST_F(RdBadE2E, EveryReaderGoesOnToTheMainMenuWithItsFrames) {
    for (const E2E_BAD &c : E2E_BADS) {
        SCOPED_TRACE(c.file);
        E2E_WRITE(dir + "/" + c.file, c.good);
        E2E_RUN r = run("", c.file);
        ASSERT_EQ(r.status, 3) << r.err;
        auto want = E2E_FRAMES(dir + "/KDR.TMP");
        E2E_WRITE(dir + "/" + c.file, c.bad);
        r = run("x", c.file);  // one key for the warning, then the main menu waits
        ASSERT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.err.find("Runtime error"), std::string::npos) << r.err;
        EXPECT_EQ(shown("(файл " + std::string(c.file) + ", строка " + std::to_string(c.line) + ")"), 1) << trace();
        EXPECT_EQ(shown("Файл " + std::string(c.file) + " Кадров"), 1) << trace();
        auto got = E2E_FRAMES(dir + "/KDR.TMP");
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 1; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << i;
            EXPECT_EQ(got[i].y, want[i].y) << i;
            EXPECT_EQ(got[i].z, want[i].z) << i;
        }
        fs::remove(dir + "/" + std::string(c.file));
    }
}

// The CLD line that stopped the program with Runtime error 106: now the header counts the
// frames around it, the main menu's I (Cyrillic Ш too) shows the warning again, and the
// program ends normally.
TEST_F(RdBadE2E, CldBadLineIsShownAgainOnIAndTheExitIsNormal) {
    E2E_WRITE(dir + "/PART.CLD", "1 2 3 100\n4 x 6 100\n7 8 9 100\n 0.0  0.0  0.0  -1\n");
    E2E_RUN r = run("xIxшx{Esc}0", "PART.CLD");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shown("\t Не число \"x\": строка пропущена (файл PART.CLD, строка 2)\n"), 3) << trace();
    EXPECT_EQ(shown("Файл PART.CLD Кадров   2"), 3) << trace();
    EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
}

TEST_F(RdBadE2E, IWithNothingToShowSaysSo) {
    E2E_WRITE(dir + "/PART.CLD", "1 2 3 100\n");
    E2E_RUN r = run("ix{Esc}0", "PART.CLD");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shown("\t Замечаний при вводе нет\n"), 1) << trace();
}

// Twelve bad lines: the count line first, then the first ten, three a page; Escape ends the
// list early, and I starts it again from the top.
TEST_F(RdBadE2E, TwelveBadLinesCountedFirstTenListedInPages) {
    std::string text = "1 2 3 100\n";
    for (int i = 0; i < 12; ++i) text += "4 5x 6 100\n";
    E2E_WRITE(dir + "/PART.CLD", text);
    // Load: four pages (count line and ten warnings); then I, and Escape on its first page.
    E2E_RUN r = run("xxxxI{Esc}{Esc}0", "PART.CLD");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shown("\t Замечаний при вводе: 12, не прочитано строк: 12, показаны первые 10\n"), 2) << trace();
    for (int line = 2; line <= 11; ++line)
        EXPECT_EQ(shown("(файл PART.CLD, строка " + std::to_string(line) + ")"), line <= 3 ? 2 : 1) << line;
    EXPECT_EQ(shown("(файл PART.CLD, строка 12)"), 0);
    EXPECT_EQ(shown("\t ... еще 8: любая клавиша, Esc - конец\n"), 2);
    EXPECT_EQ(shown("\t ... еще 2: любая клавиша, Esc - конец\n"), 1);
}

// A continuation file that cannot be read (a directory of that name) is named with its line;
// the frames of the first file stay and the program ends normally.
TEST_F(RdBadE2E, UnreadableContinuationFileIsNamed) {
    E2E_WRITE(dir + "/PART.CNC", "G1 X10 F100\nG1 X20\n");
    fs::create_directory(dir + "/PART-A.CNC");
    E2E_RUN r = run("x{Esc}0", "PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shown("\t Ошибка чтения: остаток файла не прочитан (файл PART-A.CNC, строка 1)\n"), 1) << trace();
    EXPECT_EQ(shown("Файл PART.CNC Кадров   2"), 1) << trace();
}

// info lists every warning of the load, the twelfth bad line too, in text and in JSON.
TEST_F(RdBadE2E, InfoListsAllTheWarnings) {
    std::string text = "G1 X1 F100\n";
    for (int i = 0; i < 12; ++i) text += "G1 X2 S5\n";
    text += "G1 X3\n";
    E2E_WRITE(dir + "/PART.CNC", text);
    E2E_RUN r = E2E_CLI(dir, "info PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nwarnings: 12, lines not read: 12\n"), std::string::npos) << r.out;
    for (int line = 2; line <= 13; ++line)
        EXPECT_NE(r.out.find("  Непонятный знак \"S\": конец строки пропущен (файл PART.CNC, строка " +
                             std::to_string(line) + ")\n"),
                  std::string::npos)
            << line;
    // JSON read back by a parser: every warning in order, the counts; a byte of the file's own
    // code page in the quoted text comes out as the UTF-8 of its letter.
    E2E_WRITE(dir + "/PART.CNC", text + "G1 X9 \x86 Y1\n");  // the letter Ж in code page 866
    r = E2E_CLI(dir, "info --json PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j["warnings_total"], 13);
    EXPECT_EQ(j["unread_lines"], 13);
    ASSERT_EQ(j["warnings"].size(), 13u);
    for (int line = 2; line <= 13; ++line)
        EXPECT_EQ(j["warnings"][line - 2].get<std::string>(),
                  "Непонятный знак \"S\": конец строки пропущен (файл PART.CNC, строка " + std::to_string(line) + ")");
    EXPECT_EQ(j["warnings"][12].get<std::string>(), "Непонятный знак \"Ж\": конец строки пропущен (файл PART.CNC, строка 15)");
    // A clean program: no warnings, in both forms.
    E2E_WRITE(dir + "/GOOD.CNC", "G1 X1 F100\n");
    EXPECT_NE(E2E_CLI(dir, "info GOOD.CNC").out.find("\nwarnings: 0, lines not read: 0\n"), std::string::npos);
    EXPECT_NE(E2E_CLI(dir, "info --json GOOD.CNC").out.find("\"warnings\":[],\"warnings_total\":0"), std::string::npos);
}

}  // namespace
