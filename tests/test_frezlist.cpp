// Cutter list: pages, the cutter editor, setting all cutters, .TOL files written and read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "sim/nfr.h"
#include "sim/freza.h"
#include "sim/frezlist.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/edit.h"
#include "panel/menu.h"

namespace {

std::vector<std::string> texts;
void record(const std::string &text, int, int, int, int, int, int) { texts.push_back(text); }

std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

const std::string HEADING = cp(" Инстр. Диаметр Радиус Угол Высота Подача Врезание Название");
const std::string NOT_SET = cp("Фреза не задана");

struct CutterList : UI_FIXTURE {
    TEST_TMPDIR tmp{"frezlist"};
    void SetUp() override {
        UI_FIXTURE::SetUp();
        FREZA_INIT();
        FREZA_LIST_STATE = FREZA_LIST_T{};
        RUS_MODE = 0;
        texts.clear();
        TEXT_TRACE = record;
    }
    void TearDown() override {
        TEXT_TRACE = nullptr;
        RUS_MODE = 0;
        UI_FIXTURE::TearDown();
    }
    char run(const std::string &script) {
        keys(script);
        return FREZA_LIST();
    }
    static bool shown(const std::string &t) {
        for (const std::string &s : texts)
            if (s == t) return true;
        return false;
    }
    // A menu line with its number right-aligned as the panel's buttons show it.
    static std::string item_num(const std::string &label, const std::string &number) {
        int blanks = SCREEN_LAYOUT.col_w / SCREEN_LAYOUT.char_w - static_cast<int>(label.size()) -
                     static_cast<int>(number.size()) - 3;
        return label + std::string(blanks > 0 ? blanks : 0, ' ') + number;
    }
};

TEST_F(CutterList, PagesOfFiveBetweenZeroAndSeven) {
    EXPECT_EQ(run("-_{Esc}"), 27);
    EXPECT_EQ(FREZA_LIST_STATE.page, 0);
    EXPECT_EQ(MENU_ITEMS[1], ":1" + cp("Фреза@20.0 R10.00 F100"));
    EXPECT_EQ(MENU_ITEMS[3], ":3" + NOT_SET);
    EXPECT_EQ(run("+=+{Esc}"), 27);
    EXPECT_EQ(FREZA_LIST_STATE.page, 3);
    EXPECT_EQ(MENU_ITEMS[1], ":16" + NOT_SET);
    EXPECT_EQ(run("++++++{Esc}"), 27);
    EXPECT_EQ(FREZA_LIST_STATE.page, 7);
    EXPECT_EQ(MENU_ITEMS[5], ":40" + NOT_SET);
    EXPECT_EQ(MENU_ITEMS[0], cp(" Задать фрезы   -Предыдущие  +Следующие"));
    EXPECT_EQ(MENU_ITEMS[6], cp("Задать все фрезы"));
    EXPECT_EQ(MENU_ITEMS[7], cp("Вывод фрез в файл"));
    EXPECT_EQ(MENU_ITEMS[8], cp("Ввод фрез из файла"));
}

TEST_F(CutterList, AnyOtherKeyLeavesAndIsHandedBack) {
    EXPECT_EQ(run("~"), '~');
    EXPECT_EQ(run("9{Enter}"), 13);  // 9 is beyond the eight items and keeps the list open
}

TEST_F(CutterList, EditingCutter23RaisesMaxnumAndLeavesTheGapUnset) {
    EXPECT_EQ(run("++++3" "18{Enter}" "{Esc}" "{Esc}"), 27);
    EXPECT_EQ(FREZA_TAB.maxnum, 23);
    EXPECT_TRUE(FREZA_TAB.cutter[23].defined);
    EXPECT_EQ(FREZA_TAB.cutter[23].D, 8.0f);
    for (int n = 3; n <= 22; ++n) EXPECT_EQ(FREZA_SUMMARY(n), NOT_SET) << n;
    EXPECT_TRUE(shown(cp("Диаметр торца ") + "     0.000000 = "));
}

TEST_F(CutterList, EditorLinesPromptsAndName) {
    std::string script = std::string("1") + "1" + "6.5{Enter}" + "2" + "1.5{Enter}" + "3" + "30{Enter}" + "4" + "40{Enter}" +
                         "5" + "2.5{Enter}" + "6" + "3.5{Enter}" + "7" + "{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}ABCDEFGHIJ{Enter}" +
                         "{Esc}{Esc}";
    run(script);
    const FREZA_REC &c = FREZA_TAB.cutter[1];
    EXPECT_EQ(c.D, 6.5f);
    EXPECT_EQ(c.R, 1.5f);
    EXPECT_EQ(c.A, 30.0f);
    EXPECT_EQ(c.H, 40.0f);
    EXPECT_EQ(c.feed, 2);    // nearest integer, halves to even
    EXPECT_EQ(c.plunge, 4);
    EXPECT_EQ(c.name, "ABCDEFGH");
    // The editor's last picture: values right-aligned after their labels.
    EXPECT_TRUE(shown(" 1 " + item_num(cp("Диаметр"), " 6.5")));
    EXPECT_TRUE(shown(" 2 " + item_num(cp("Радиус "), "1.50")));
    EXPECT_TRUE(shown(" 5 " + item_num(cp("Подача  "), "   2")));
    EXPECT_TRUE(shown(" 6 " + item_num(cp("Врезание"), "   4")));
    EXPECT_TRUE(shown(" 7 " + cp("Название ") + "ABCDEFGH"));
    EXPECT_TRUE(shown(" 8 " + cp("Удалить")));
    EXPECT_TRUE(shown(item_num(cp(" Фреза "), " 1")));
    // Each prompt offers the value before the change, 12 wide with 6 decimals.
    const struct {
        const char *prompt, *old;
    } prompts[] = {{"Диаметр торца ", "   20.000000"},
                   {"Радиус скругления ", "   10.000000"},
                   {"Угол между осью и образующей ", "    0.000000"},
                   {"Высота режущей части фрезы ", "    0.000000"},
                   {"Скорость подачи ", "  100.000000"},
                   {"Скорость подачи вертикального врезания ", "    0.000000"}};
    for (const auto &p : prompts) EXPECT_TRUE(shown(cp(p.prompt) + " " + p.old + " = ")) << p.prompt;
    EXPECT_TRUE(shown(cp("Название :") + "    :"));
}

TEST_F(CutterList, DeleteHidesTheCutterButKeepsItsValues) {
    run("2" "8" "{Esc}");
    EXPECT_FALSE(FREZA_TAB.cutter[2].defined);
    EXPECT_EQ(FREZA_TAB.cutter[2].D, 10.0f);
    EXPECT_EQ(FREZA_SUMMARY(2), NOT_SET);
}

TEST_F(CutterList, SetAllCopiesCutterOneUpToTheCount) {
    FREZA_TAB.cutter[9] = FREZA_REC{"OLD", 9, 0, 0, 0, 9, 9, true};
    run("6" "y" "4{Enter}" "1" "5{Enter}" "2" "2{Enter}" "{Esc}" "{Esc}");
    EXPECT_EQ(FREZA_TAB.maxnum, 4);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(FREZA_TAB.cutter[n].defined) << n;
        EXPECT_EQ(FREZA_TAB.cutter[n].D, 5.0f) << n;
        EXPECT_EQ(FREZA_TAB.cutter[n].R, 2.0f) << n;
        EXPECT_EQ(FREZA_TAB.cutter[n].name, cp("Фреза")) << n;
    }
    EXPECT_EQ(FREZA_TAB.cutter[9].name, "OLD");
    EXPECT_TRUE(shown(cp("Задать все инструменты? (Y/N)")));
}

TEST_F(CutterList, SetAllAnswersAndCountsOutsideTheTable) {
    run("6n{Esc}");  // any key but Y leaves everything
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    EXPECT_FALSE(FREZA_TAB.cutter[3].defined);
    run("6{Up}{Esc}");  // an arrow is one key, not a letter for the list after it
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    run("6Y" "99{Enter}" "{Esc}" "{Esc}");
    EXPECT_EQ(FREZA_TAB.maxnum, 40);
    EXPECT_TRUE(FREZA_TAB.cutter[40].defined);
    run("6y" "-3{Enter}" "{Esc}" "{Esc}");
    EXPECT_EQ(FREZA_TAB.maxnum, 1);
}

TEST_F(CutterList, WriteTolFileWithItsTitle) {
    FREZA_TAB.cutter[2].defined = false;
    run("7" "TOOLS{Enter}" "ntcn{Enter}" "{Esc}");
    std::string text = E2E_READ("TOOLS.TOL");
    EXPECT_EQ(text, cp("тест") + "\r\n1\r\n" + HEADING + "\r\n    1     20.00  10.00   0.00    0.0    100      0 " +
                        cp("Фреза") + "\r\n");
    EXPECT_EQ(FREZA_LIST_STATE.tol_name, "TOOLS");
    EXPECT_EQ(FREZA_LIST_STATE.tol_title, cp("тест"));
    EXPECT_EQ(RUS_MODE, 1);  // the title is typed in the Russian layout
    // The name editor starts in the Latin layout again and offers the last name and title.
    run("7" "{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}toolsAndMore{Enter}" "{Enter}" "{Esc}");
    EXPECT_EQ(FREZA_LIST_STATE.tol_name, "toolsAnd");
    EXPECT_EQ(E2E_READ("toolsAnd.TOL"), text);
}

TEST_F(CutterList, ExistingTolFileAsksBeforeOverwriting) {
    E2E_WRITE("OLD.TOL", "old\r\n");
    run("7" "OLD{Enter}" "{Esc}" "{Esc}");  // Escape: back to the list, nothing written
    EXPECT_EQ(E2E_READ("OLD.TOL"), "old\r\n");
    EXPECT_TRUE(shown(cp(" Файл OLD.TOL уже есть.")));
    EXPECT_TRUE(shown(cp(" Выводить в старый файл? (Y/N)")));
    run("7" "{Enter}" "n" "{Bksp}{Bksp}{Bksp}NEW{Enter}" "5{Enter}" "{Esc}");  // another key: a new name
    EXPECT_EQ(E2E_READ("OLD.TOL"), "old\r\n");
    EXPECT_EQ(E2E_READ("NEW.TOL").substr(0, 3), "5\r\n");
    run("7" "{Bksp}{Bksp}{Bksp}old{Enter}" "Y" "{Bksp}7{Enter}" "{Esc}");  // names match regardless of case
    EXPECT_EQ(E2E_READ("OLD.TOL").substr(0, 3), "7\r\n");
    EXPECT_FALSE(std::filesystem::exists("old.TOL") && !std::filesystem::equivalent("old.TOL", "OLD.TOL"));
}

TEST_F(CutterList, EmptyTolNameReturnsToTheList) {
    run("7" "{Enter}" "{Esc}");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

TEST_F(CutterList, ReadTolFileReplacesFlagsAndMaxnum) {
    E2E_WRITE("SET.TOL", "Cutters for the mould\r\n1\r\n" + HEADING + "\r\n    7      7.00   0.50   0.00   25.0    300     30 N7\r\n");
    run("8" "{Enter}" "{Esc}");
    EXPECT_EQ(FREZA_TAB.maxnum, 7);
    EXPECT_TRUE(FREZA_TAB.cutter[7].defined);
    EXPECT_EQ(FREZA_TAB.cutter[7].name, "N7");
    EXPECT_EQ(FREZA_TAB.cutter[7].plunge, 30);
    EXPECT_FALSE(FREZA_TAB.cutter[1].defined);
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 20.0f);  // not in the file: kept, but not set
    EXPECT_EQ(FREZA_LIST_STATE.tol_name, "SET");
    EXPECT_EQ(FREZA_LIST_STATE.tol_title, "Cutters for the mould");
    EXPECT_TRUE(shown("Cutters for the mould"));  // the two-column dialog shows the title
}

TEST_F(CutterList, ReadTolFileByItsLongNameAndCutTheTitle) {
    E2E_WRITE("LONGTOOLLIST.TOL", std::string(90, 't') + "\r\n1\r\nh\r\n 3 3 0 0 0 100 0 L\r\n");
    run("8" "{Enter}" "{Esc}");
    EXPECT_EQ(FREZA_LIST_STATE.tol_name, "LONGTOOL");
    EXPECT_EQ(FREZA_LIST_STATE.tol_title, std::string(80, 't'));
    EXPECT_EQ(FREZA_TAB.maxnum, 3);
}

TEST_F(CutterList, EscapeInTheDialogReadsNothing) {
    E2E_WRITE("SET.TOL", "t\r\n0\r\nh\r\n");
    run("8" "{Esc}" "{Esc}");
    EXPECT_EQ(FREZA_TAB.maxnum, 2);
    EXPECT_EQ(FREZA_LIST_STATE.tol_name, "");
}

TEST_F(CutterList, WrittenTolFileReadsBackTheSameTable) {
    FREZA_TAB.cutter[5] = FREZA_REC{" LEAD", 3.5f, 0.25f, 15, 12, 250, 40, true};
    FREZA_TAB.maxnum = 5;
    FREZA_TOL_WRITE("ROUND.TOL", "title");
    std::string first = E2E_READ("ROUND.TOL");
    FREZA_INIT();
    std::string title;
    ASSERT_TRUE(FREZA_TOL_READ("round.tol", title));
    EXPECT_EQ(title, "title");
    EXPECT_EQ(FREZA_TAB.maxnum, 5);
    EXPECT_EQ(FREZA_TAB.cutter[5].name, " LEAD");
    EXPECT_EQ(FREZA_TAB.cutter[5].A, 15.0f);
    FREZA_TOL_WRITE("AGAIN.TOL", "title");
    EXPECT_EQ(E2E_READ("AGAIN.TOL"), first);
    EXPECT_FALSE(FREZA_TOL_READ("MISSING.TOL", title));
}

}  // namespace
