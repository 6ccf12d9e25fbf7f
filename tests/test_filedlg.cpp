// File selection dialog: the sorted list, the header, first lines, keys, Tab and
// walking the directory tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/filedlg.h"

namespace fs = std::filesystem;

namespace {

struct DRAWN {
    std::string text;
    int x, y, colour, esc;
};
std::vector<DRAWN> drawn;

void record(const std::string &text, int x0, int y0, int, int, int, int) {
    drawn.push_back({text, x0, y0, DEV_GETCOLOR(), TEXT_ESC});
}

std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

struct FileDialog : UI_FIXTURE {
    TEST_TMPDIR tmp{"filedlg"};
    void SetUp() override {
        UI_FIXTURE::SetUp();
        drawn.clear();
        TEXT_TRACE = record;
    }
    void TearDown() override {
        TEXT_TRACE = nullptr;
        UI_FIXTURE::TearDown();
    }
    std::string run(const std::string &script, int form = 0, const std::string &mask = "*.TOL") {
        keys(script);
        drawn.clear();
        return FILE_DIALOG(form, mask);
    }
    static bool shown(const std::string &text, int x, int y) {
        for (const DRAWN &d : drawn)
            if (d.text == text && d.x == x && d.y == y) return true;
        return false;
    }
    static bool shown_text(const std::string &text) {
        for (const DRAWN &d : drawn)
            if (d.text == text) return true;
        return false;
    }
    std::vector<std::string> list() const {
        return std::vector<std::string>(FILE_LIST.name + 1, FILE_LIST.name + 1 + FILE_LIST.count);
    }
    static int name_y(int r) { return r * (SCREEN_LAYOUT.pitch + 1) + 2 * SCREEN_LAYOUT.pitch + 1; }
};

TEST_F(FileDialog, NamesAreSortedByByteValueAndCut) {
    for (const char *n : {"b.TOL", "B.TOL", "a.tol", "A.TOL", "Я.TOL", "LONGFILENAME.TOL", "x.N33", "k.TOLX"})
        E2E_WRITE(n, "");
    fs::create_directory("D.TOL");
    EXPECT_EQ(run("{Esc}"), "");
    EXPECT_EQ(FILE_DIALOG_STEM, "");
    // Upper-case Latin before lower case, Latin before Cyrillic; directories are not files.
    std::vector<std::string> expected = {"A", "B", "LONGFILE", "a", "b", cp("Я")};
    EXPECT_EQ(list(), expected);
    for (int k = FILE_LIST.count + 1; k <= FILE_LIST_MAX; ++k) EXPECT_EQ(FILE_LIST.name[k], "") << k;
}

TEST_F(FileDialog, HeaderAndNarrowColumns) {
    for (int k = 0; k < 10; ++k) E2E_WRITE("F" + std::to_string(k) + ".TOL", "");
    run("{Esc}");
    std::string dir = CP866_FROM_UTF8(fs::current_path().string());
    EXPECT_EQ(FILE_DIALOG_DIR(), dir);
    const int lp = SCREEN_LAYOUT.pitch;
    EXPECT_TRUE(shown(dir + cp("   Файлов  10 Стрелки,Enter-Выбор, TAB-каталоги"), 90, lp));
    // Eight columns 80 pixels wide: F8 starts the second row.
    EXPECT_TRUE(shown("F0", 10, name_y(0)));
    EXPECT_TRUE(shown("F7", 7 * 80 + 10, name_y(0)));
    EXPECT_TRUE(shown("F8", 10, name_y(1)));
    // The first selection brackets, drawn and then wiped when the key came.
    const int cw = SCREEN_LAYOUT.char_w;
    int lit = -1, wiped = -1;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].text == "]" && drawn[i].x == 10 * cw && drawn[i].y == name_y(0) - 1)
            (drawn[i].colour == 15 ? lit : wiped) = static_cast<int>(i);
    }
    EXPECT_GE(lit, 0);
    EXPECT_GT(wiped, lit);
    for (const DRAWN &d : drawn) {
        if (d.text.find(dir) == 0) {
            EXPECT_EQ(d.esc, 2);  // paths show their back-slashes
        }
    }
    EXPECT_EQ(TEXT_ESC, 0);
}

TEST_F(FileDialog, TwoColumnFormShowsEachFirstLineCutTo34) {
    E2E_WRITE("ONE.TOL", "Short title\r\n2\r\n");
    E2E_WRITE("TWO.tol", std::string(40, 'x') + "\r\n");
    E2E_WRITE("THREE.TOL", "");  // no line at all
    E2E_WRITE("LONGFILENAME.TOL", "From the long name\r\n");
    run("{Esc}", 1);
    const int cw = SCREEN_LAYOUT.char_w, half = DEV_MAXX() / 2;
    // LONGFILE ONE / THREE TWO
    EXPECT_TRUE(shown("LONGFILE", 10, name_y(0)));
    EXPECT_TRUE(shown("From the long name", 11 * cw, name_y(0)));
    EXPECT_TRUE(shown("ONE", half + 10, name_y(0)));
    EXPECT_TRUE(shown("Short title", half + 11 * cw, name_y(0)));
    EXPECT_TRUE(shown("THREE", 10, name_y(1)));
    EXPECT_TRUE(shown(std::string(34, 'x'), half + 11 * cw, name_y(1)));
}

TEST_F(FileDialog, FirstLineOfAPipeIsNotReadSoTheDialogDoesNotHang) {
    ASSERT_EQ(::mkfifo("PIPE.TOL", 0644), 0);
    E2E_WRITE("PLAIN.TOL", "title\r\n");
    EXPECT_EQ(run("{Enter}", 1), "PIPE");
    EXPECT_TRUE(shown_text("title"));
}

TEST_F(FileDialog, FirstLineOfAFileThatCannotBeReadIsLeftOut) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    E2E_WRITE("SECRET.TOL", "hidden\r\n");
    fs::permissions("SECRET.TOL", fs::perms::none);
    EXPECT_EQ(run("{Enter}", 1), "SECRET");
    EXPECT_TRUE(shown_text("SECRET"));
    EXPECT_FALSE(shown_text("hidden"));
}

struct ChoiceCase {
    const char *label;
    const char *script;
    int form;
    std::string name;
};

TEST_F(FileDialog, KeysMoveTheSelectionAndScroll) {
    // 30 names in 8 narrow columns make four rows; two columns make fifteen.
    for (int k = 0; k < 30; ++k) E2E_WRITE("F" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".TOL", "");
    const ChoiceCase cases[] = {
        {"first cell", "{Enter}", 0, "F00"},
        {"right", "{Right}{Right}{Enter}", 0, "F02"},
        {"left stops at column 1", "{Right}{Left}{Left}{Enter}", 0, "F00"},
        {"right stops at the last column", "{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Enter}", 0,
         "F07"},
        {"down", "{Down}{Down}{Enter}", 0, "F16"},
        {"down scrolls past the third row", "{Down}{Down}{Down}{Enter}", 0, "F24"},
        {"down stops at the last row", "{Down}{Down}{Down}{Down}{Down}{Enter}", 0, "F24"},
        {"up scrolls back", "{Down}{Down}{Down}{Up}{Up}{Up}{Up}{Enter}", 0, "F00"},
        {"up inside the visible rows", "{Down}{Down}{Down}{Up}{Enter}", 0, "F16"},
        {"empty cell of the last row", "{Down}{Down}{Down}{Right}{Right}{Right}{Right}{Right}{Right}{Enter}", 0, ""},
        {"two columns", "{Down}{Right}{Enter}", 1, "F03"},
        {"other keys are ignored", "x{Home}{Space}{Enter}", 0, "F00"},
        {"right mouse button chooses", "{Right}{RClick 5 5}", 0, "F01"},
        {"escape", "{Right}{Esc}", 0, ""},
        {"tab twice is the file list again", "{Tab}{Tab}{Right}{Enter}", 0, "F01"},
    };
    for (const ChoiceCase &c : cases) EXPECT_EQ(run(c.script, c.form), c.name) << c.label;
}

TEST_F(FileDialog, ScrollingShowsTheRowsAgainFromTheNewFirstRow) {
    for (int k = 0; k < 30; ++k) E2E_WRITE("F" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".TOL", "");
    run("{Down}{Down}{Down}{Esc}");
    // After the scroll the second row is the first visible one, and the fourth row is shown.
    size_t last_header = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].y == SCREEN_LAYOUT.pitch && drawn[i].x == 90) last_header = i;
    bool f08_top = false, f24_third = false, f00 = false;
    for (size_t i = last_header; i < drawn.size(); ++i) {
        f08_top = f08_top || (drawn[i].text == "F08" && drawn[i].y == name_y(0));
        f24_third = f24_third || (drawn[i].text == "F24" && drawn[i].y == name_y(2));
        f00 = f00 || drawn[i].text == "F00";
    }
    EXPECT_TRUE(f08_top);
    EXPECT_TRUE(f24_third);
    EXPECT_FALSE(f00);
}

TEST_F(FileDialog, EmptyDirectoryShowsCountZeroAndGivesAnEmptyName) {
    EXPECT_EQ(run("{Enter}"), "");
    EXPECT_EQ(FILE_LIST.count, 0);
    EXPECT_TRUE(shown(FILE_DIALOG_DIR() + cp("   Файлов   0 Стрелки,Enter-Выбор, TAB-каталоги"), 90,
                      SCREEN_LAYOUT.pitch));
}

TEST_F(FileDialog, TabListsDirectoriesWithTheParentAsDotDot) {
    fs::create_directory("SUB");
    fs::create_directory("ALPHA");
    E2E_WRITE("FILE.TOL", "");
    E2E_WRITE("NOTADIR", "");
    run("{Tab}{Esc}");
    std::vector<std::string> expected = {"..", "ALPHA", "SUB"};
    EXPECT_EQ(list(), expected);
    EXPECT_EQ(FILE_LIST.dir_mode, 1);
    EXPECT_TRUE(shown(FILE_DIALOG_DIR() + cp("  Каталогов   3 Стрелки,Enter-Выбор, TAB-файлы"), 90,
                      SCREEN_LAYOUT.pitch));
}

TEST_F(FileDialog, WalkIntoASubdirectoryAndBack) {
    fs::path top = fs::current_path();
    fs::create_directory("SUB");
    E2E_WRITE("SUB/INNER.TOL", "");
    E2E_WRITE("OUTER.TOL", "");
    // Directory list: .. SUB; Enter on SUB shows SUB's directories; Tab gives its files.
    EXPECT_EQ(run("{Tab}{Right}{Enter}{Tab}{Enter}"), "INNER");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), top / "SUB"));
    // The directory stays current; ".." leads back.
    EXPECT_EQ(run("{Tab}{Enter}{Tab}{Enter}"), "OUTER");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), top));
}

TEST_F(FileDialog, DirectoriesWithAnExtensionOrALongNameCanBeEntered) {
    fs::path top = fs::current_path();
    fs::create_directory("DIR.X");
    fs::create_directory("VERYLONGDIRNAME");
    run("{Tab}{Right}{Enter}{Esc}");  // .. DIR VERYLONG
    EXPECT_TRUE(fs::equivalent(fs::current_path(), top / "DIR.X"));
    fs::current_path(top);
    run("{Tab}{Right}{Right}{Enter}{Esc}");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), top / "VERYLONGDIRNAME"));
}

TEST_F(FileDialog, EmptyCellOrALockedDirectoryStaysWhereItIs) {
    fs::path top = fs::current_path();
    fs::create_directory("LOCKED");
    run("{Tab}{Down}{Enter}{Esc}");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), top));
    EXPECT_EQ(FILE_LIST.dir_mode, 1);  // still the directory list
    if (::geteuid() == 0) GTEST_SKIP() << "root enters every directory";
    fs::permissions("LOCKED", fs::perms::none);
    run("{Tab}{Right}{Enter}{Esc}");
    fs::permissions("LOCKED", fs::perms::owner_all);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), top));
    EXPECT_TRUE(shown_text(cp(" Нет доступа к каталогу LOCKED")));
}

TEST_F(FileDialog, LongNameIsShownCutButTheStemOpensTheFile) {
    E2E_WRITE("LONGFILENAME.TOL", "");
    E2E_WRITE("SHORT.TOL", "");
    EXPECT_EQ(run("{Enter}"), "LONGFILE");
    EXPECT_EQ(FILE_DIALOG_STEM, "LONGFILENAME");
    EXPECT_EQ(run("{Right}{Enter}"), "SHORT");
    EXPECT_EQ(FILE_DIALOG_STEM, "SHORT");
}

TEST_F(FileDialog, MoreThanAHundredEntriesKeepAHundredAndSaySo) {
    for (int k = 0; k < 105; ++k) E2E_WRITE("N" + std::to_string(1000 + k) + ".TOL", "");
    run("{Esc}");
    EXPECT_EQ(FILE_LIST.count, FILE_LIST_MAX);
    EXPECT_TRUE(FILE_LIST.cut);
    std::vector<std::string> names = list();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(shown(FILE_DIALOG_DIR() + cp("   Файлов больше 100 Стрелки,Enter-Выбор, TAB-каталоги"), 90,
                      SCREEN_LAYOUT.pitch));
}

TEST_F(FileDialog, ExactlyAHundredIsNotCut) {
    for (int k = 0; k < 100; ++k) E2E_WRITE("N" + std::to_string(1000 + k) + ".TOL", "");
    run("{Esc}");
    EXPECT_EQ(FILE_LIST.count, 100);
    EXPECT_FALSE(FILE_LIST.cut);
}

}  // namespace
