// The real program headless: format menu -> file dialog -> load, walking into a
// directory, the cutter list from the main menu, .TOL files and CNC.NFR between runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const std::string HEADING = CP866_FROM_UTF8(" Инстр. Диаметр Радиус Угол Высота Подача Врезание Название");

// The settings file of the run below, in the columns the program writes.
std::string canonical_nfr() {
    return "2\r\n" + HEADING + "\r\n" +
           "    1     20.00  10.00   0.00    0.0    100      0 BALL\r\n" +
           "    4      6.00   0.50  10.00   25.0    300     50 SIX\r\n" +
           " 0.000  0.000 -30.000 120.000 80.000  0.000" + CP866_FROM_UTF8(" Заготовка X1,Y1,Z1,X2,Y2,Z2") + "\r\n" +
           "  1" + CP866_FROM_UTF8("  Прижимы: X1,Y1,X2,Y2,B,H") + "\r\n" +
           "10.000 -5.000 10.000 85.000 20.000 10.000\r\n";
}

struct EditorE2E : ::testing::Test {
    TEST_TMPDIR tmp{"editor-e2e"};
    std::string dir = tmp.path.string();
    std::string trace() { return E2E_READ(dir + "/trace.txt"); }
    bool traced(const std::string &utf8) { return trace().find(utf8) != std::string::npos; }
};

TEST_F(EditorE2E, FormatMenuFileDialogAndLoadWithContinuation) {
    E2E_WRITE(dir + "/PART.N33", "(Title of part)\r\nN10 G1 X1000 F520\r\nN20 Y1000\r\n");
    E2E_WRITE(dir + "/PART-A.N33", "N30 X0\r\n");
    E2E_WRITE(dir + "/OTHER.N33", "N10 X1\r\n");
    // Two columns: OTHER PART / PART-A.
    E2E_RUN r = E2E_TORVELINA(dir, "2{Right}{Enter}{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced("   Файлов   3 Стрелки,Enter-Выбор, TAB-каталоги")) << trace();
    EXPECT_TRUE(traced("\t(Title of part)\n"));
    EXPECT_TRUE(traced("Файл PART.N33 Кадров   3")) << trace();
    std::string nfr = E2E_READ(dir + "/CNC.NFR");
    EXPECT_EQ(nfr.substr(0, 3 + HEADING.size() + 2), "2\r\n" + HEADING + "\r\n");
    EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
}

TEST_F(EditorE2E, WalkIntoADirectoryReadsFromThereButSettingsStayAtHome) {
    fs::create_directory(dir + "/SUB");
    E2E_WRITE(dir + "/SUB/PART.N33", "N10 G1 X1000 F520\r\nN20 Y1000\r\n");
    E2E_WRITE(dir + "/SUB/PART-A.N33", "N30 X0\r\n");
    // Tab: .. SUB; SUB; Tab: its files; PART and its continuation.
    E2E_RUN r = E2E_TORVELINA(dir, "2{Tab}{Right}{Enter}{Tab}{Enter}{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced("Файл PART.N33 Кадров   3")) << trace();
    EXPECT_TRUE(traced("  Каталогов   2 Стрелки,Enter-Выбор, TAB-файлы"));
    EXPECT_TRUE(fs::exists(dir + "/CNC.NFR"));
    EXPECT_FALSE(fs::exists(dir + "/SUB/CNC.NFR"));
    EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
    EXPECT_FALSE(fs::exists(dir + "/SUB/KDR.TMP"));
}

TEST_F(EditorE2E, LongNameChosenInTheDialogIsOpened) {
    E2E_WRITE(dir + "/LONGPARTNAME.N33", "N10 G1 X1000 F520\r\nN20 Y1000\r\n");
    E2E_RUN r = E2E_TORVELINA(dir, "2{Enter}{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced("Файл LONGPART.N33 Кадров   2")) << trace();
}

TEST_F(EditorE2E, EscapeInTheDialogLeadsToThePrompt) {
    E2E_WRITE(dir + "/PART.N33", "N10 X1\r\n");
    E2E_RUN r = E2E_TORVELINA(dir, "2{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(traced("Файл PART.N33"));
    EXPECT_TRUE(traced("\t 1 - Другой файл, 0 - Выход\n"));
}

TEST_F(EditorE2E, CutterEditedInTheListIsSavedAndShownNextRun) {
    E2E_WRITE(dir + "/PART.N33", "N10 G1 X1000 F520\r\n");
    // Item 1, cutter 3: diameter 6, name DRILL; then out of editor, list and main menu.
    E2E_RUN r = E2E_TORVELINA(dir, "13" "16{Enter}" "7{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}DRILL{Enter}" "{Esc}{Esc}{Esc}0",
                              "PART.N33");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string nfr = E2E_READ(dir + "/CNC.NFR");
    EXPECT_NE(nfr.find("\r\n    3      6.00   0.00   0.00    0.0    100      0 DRILL\r\n"), std::string::npos) << nfr;
    EXPECT_EQ(nfr.substr(0, 3), "3\r\n");
    r = E2E_TORVELINA(dir, "1{Esc}{Esc}0", "--trace-text trace.txt PART.N33");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced(" 3 :3DRILL@ 6.0 R0.00 F100")) << trace();
}

TEST_F(EditorE2E, SettingsReadFreeFormComeBackInTheirColumns) {
    E2E_WRITE(dir + "/cnc.nfr", "2 cutters\nanything\n1 20 10 0 0 100 0 BALL\n 4 6 0.5 10 25 300 50 SIX\n"
                                "0 0 -30 120 80 0\n1\n10 -5 10 85 20 10\n");
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/cnc.nfr"), canonical_nfr());
    // Written as read, the file comes back byte for byte.
    r = E2E_TORVELINA(dir, "{Esc}0", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/cnc.nfr"), canonical_nfr());
}

TEST_F(EditorE2E, DamagedSettingsFileIsToldAtStartUpAndIsKept) {
    std::string bad = "1\r\n" + HEADING + "\r\n    1     2O.00  10.00   0.00    0.0    100      0 X\r\n";
    E2E_WRITE(dir + "/CNC.NFR", bad);
    E2E_RUN r = E2E_TORVELINA(dir, "x{Esc}0", "--trace-text trace.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced("\t Файл CNC.NFR, строка 3: не число \"2O.00\"\n")) << trace();
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR.BAD"), bad);
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR").substr(0, 3), "2\r\n");
}

TEST_F(EditorE2E, TolFileWrittenFromTheListAndReadBack) {
    // No program: Escape at the format menu, any key at the prompt gives the main menu.
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}x" "1" "7" "SET{Enter}" "ntcn{Enter}" "{Esc}{Esc}0", "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string tol = E2E_READ(dir + "/SET.TOL");
    EXPECT_EQ(tol.substr(0, 9), CP866_FROM_UTF8("тест") + "\r\n2\r\n");
    // Another table in the file, read through the dialog (which shows the title).
    E2E_WRITE(dir + "/SET.TOL", "Mould cutters\r\n1\r\n" + HEADING + "\r\n    9      9.00   0.00   0.00    0.0    100      0 NINE\r\n");
    r = E2E_TORVELINA(dir, "{Esc}x" "1" "8{Enter}" "++{Esc}{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced("\tMould cutters\n")) << trace();
    EXPECT_TRUE(traced(" 4 :9NINE@ 9.0 R0.00 F100")) << trace();
    std::string nfr = E2E_READ(dir + "/CNC.NFR");
    EXPECT_EQ(nfr.substr(0, 3), "1\r\n");
    EXPECT_NE(nfr.find("    9      9.00 "), std::string::npos);
}

}  // namespace
