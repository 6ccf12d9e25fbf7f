// Cutters judged whole: the check of a cutter's geometry, in the editor on leaving it, and
// the round trip of a cutter that passes through the settings file's columns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "sim/nfr.h"
#include "base/txtfile.h"
#include "sim/freza.h"
#include "sim/frezlist.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/font.h"

namespace {

// Checks which cutters FREZA_CHECK refuses, in what words, and how the editor acts on a refusal. A
// table row becomes a FREZA_REC, and the text the check returns is compared with the row's, an
// empty text meaning the cutter is taken. Taken records then go through FREZA_WRITE and FREZA_READ
// by way of the global FREZA_TAB. The CutterEditor tests queue keys, run FREZA_LIST and look for
// the messages in texts, which record fills through the TEXT_TRACE hook.
struct CheckCase {
    const char *label;
    float d, r, a, h;
    const char *why;  // empty: the cutter can cut
    float r_after;    // the corner radius it is taken with
};

const float INF = std::numeric_limits<float>::infinity();

const CheckCase CASES[] = {
    {"ball of the defaults", 20, 10, 0, 0, "", 10},
    {"flat", 10, 0, 0, 0, "", 0},
    {"bull nose, cone, height", 12, 2, 30, 25, "", 2},
    {"angle just below 90", 10, 1, 89.99f, 5, "", 1},
    {"ball of odd hundredths, radius rounded up as written", 0.15f, 0.08f, 0, 0, "", 0.075f},
    {"diameter 10 with the default radius 10", 10, 10, 0, 0,
     "Радиус 10.00 недопустим: нужен от 0 до 5.00 (половины диаметра)", 0},
    {"radius 100", 20, 100, 0, 0, "Радиус 100.00 недопустим: нужен от 0 до 10.00 (половины диаметра)", 0},
    {"radius a hundredth too large", 10, 5.01f, 0, 0, "Радиус 5.01 недопустим: нужен от 0 до 5.00 (половины диаметра)", 0},
    {"negative radius", 10, -0.5f, 0, 0, "Радиус -0.50 недопустим: нужен от 0 до 5.00 (половины диаметра)", 0},
    {"zero diameter", 0, 0, 0, 0, "Диаметр 0.00 недопустим: нужен больше 0", 0},
    {"diameter that the file writes as 0.00", 0.004f, 0, 0, 0, "Диаметр 0.00 недопустим: нужен больше 0", 0},
    {"negative diameter", -10, -5, 0, 0, "Диаметр -10.00 недопустим: нужен больше 0", 0},
    {"angle 90", 10, 0, 90, 0, "Угол 90.00 недопустим: нужен от 0 до 90, меньше 90", 0},
    {"angle the file writes as 90.00", 10, 0, 89.996f, 0, "Угол 90.00 недопустим: нужен от 0 до 90, меньше 90", 0},
    {"negative angle", 10, 0, -1, 0, "Угол -1.00 недопустим: нужен от 0 до 90, меньше 90", 0},
    {"negative height", 10, 0, 0, -2, "Высота -2.0 недопустима: нужна не меньше 0", 0},
    {"infinite diameter", INF, 0, 0, 0, "Диаметр ? недопустим: нужен больше 0", 0},
    {"infinite radius", 10, INF, 0, 0, "Радиус ? недопустим: нужен от 0 до 5.00 (половины диаметра)", 0},
    {"not a number height", 10, 0, 0, std::nanf(""), "Высота ? недопустима: нужна не меньше 0", 0},
};

TEST(CutterCheck, EachImpossibleValueIsNamedAndPossibleCuttersPass) {
    for (const CheckCase &c : CASES) {
        SCOPED_TRACE(c.label);
        FREZA_REC f{"T", c.d, c.r, c.a, c.h, 100, 0, true};
        std::string why = FREZA_CHECK(f);
        EXPECT_EQ(why, CP866_FROM_UTF8(c.why));
        if (why.empty()) {
            EXPECT_FLOAT_EQ(f.R, c.r_after);
        }
    }
}

// A cutter the check takes is written in the file's columns and taken again when read back.
TEST(CutterCheck, TakenCuttersReadBackTaken) {
    TEST_TMPDIR tmp{"cutter-check"};
    // Values near the rounding edges of two decimals. With D 5.25 and R 2.625 the radius is
    // exactly half; if written as 2.63 it is above half when read back, and must still be taken.
    const float values[] = {0.005f, 0.006f, 0.15f, 0.075f, 2.625f, 5.25f, 10.01f, 5.005f, 89.994f, 0.0049f, 12.345f};
    std::vector<FREZA_REC> taken;
    for (float d : values)
        for (float r : values)
            for (float a : {0.0f, 45.0f, 89.994f}) {
                FREZA_REC f{"T", d, r, a, 0.04f, 100, 0, true};
                // Stored after the check, so the record carries any radius the check has changed.
                if (FREZA_CHECK(f).empty()) taken.push_back(f);
            }
    // Without this floor a check that refused all 363 combinations would leave the loop below
    // empty and the test green.
    ASSERT_GT(taken.size(), 20u);
    for (const FREZA_REC &f : taken) {
        FREZA_INIT();
        FREZA_TAB.cutter[1] = f;
        FREZA_TAB.maxnum = 1;
        TXT_FILE out;
        ASSERT_TRUE(TXT_OPEN_WRITE(out, "ONE.TXT"));
        FREZA_WRITE(out);
        TXT_CLOSE(out);
        FREZA_INIT();
        TXT_FILE in;
        ASSERT_TRUE(TXT_OPEN_READ(in, "ONE.TXT"));
        NFR_REPORT r = FREZA_READ(in);
        TXT_CLOSE(in);
        EXPECT_TRUE(r.problems.empty()) << f.D << " " << f.R << " " << f.A;
        EXPECT_TRUE(FREZA_TAB.cutter[1].defined);
    }
}

std::vector<std::string> texts;
void record(const std::string &text, int, int, int, int, int, int) { texts.push_back(text); }

struct CutterEditor : UI_FIXTURE {
    void SetUp() override {
        UI_FIXTURE::SetUp();
        FREZA_INIT();
        texts.clear();
        TEXT_TRACE = record;
    }
    void TearDown() override {
        // Unhooked first, so that record gets nothing drawn during or after the base teardown.
        TEXT_TRACE = nullptr;
        UI_FIXTURE::TearDown();
    }
    // Counts whole-string matches, so the leading blank of a message matters, and a result of 1
    // also rules out a second drawing.
    int shown(const std::string &utf8) {
        int n = 0;
        for (const std::string &s : texts) n += s == CP866_FROM_UTF8(utf8);
        return n;
    }
};

TEST_F(CutterEditor, LeavingWithAnImpossibleCutterKeepsTheEditorOpenOnIt) {
    // Only the diameter changed: the default radius 10 no longer fits; any key, then the radius.
    keys("1" "1" "10{Enter}" "{Esc}" "x" "2" "5{Enter}" "{Esc}" "{Esc}");
    FREZA_LIST();
    // 10 / 2 = 5, so the untouched radius 10 is refused at the first Esc; x only dismisses the
    // message, and 2 then picks the radius.
    EXPECT_EQ(shown(" Фреза 1: Радиус 10.00 недопустим: нужен от 0 до 5.00 (половины диаметра)"), 1);
    EXPECT_EQ(shown(" Любая клавиша - исправить, 8 - удалить фрезу"), 1);
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 10.0f);
    EXPECT_EQ(FREZA_TAB.cutter[1].R, 5.0f);
    EXPECT_TRUE(FREZA_TAB.cutter[1].defined);
}

TEST_F(CutterEditor, ValuesMayBeTypedInAnyOrder) {
    // Radius first (12 > 10 / 2 for a moment), then the diameter: judged only on leaving.
    keys("1" "2" "12{Enter}" "1" "30{Enter}" "{Esc}" "{Esc}");
    FREZA_LIST();
    EXPECT_EQ(FREZA_TAB.cutter[1].D, 30.0f);
    EXPECT_EQ(FREZA_TAB.cutter[1].R, 12.0f);
    for (const std::string &t : texts) EXPECT_EQ(t.find(CP866_FROM_UTF8("недопуст")), std::string::npos) << t;
}

TEST_F(CutterEditor, EveryRefusalNamesItsValueAndDeleteAlwaysLeaves) {
    // Cutter 3 of diameter 0 stays not set when left untouched; given a height of -1 it is refused
    // for its diameter first, then for its height, and "Удалить" leaves it not set.
    keys("3{Esc}" "3" "4-1{Enter}" "{Esc}x" "16{Enter}" "{Esc}x" "8" "{Esc}");
    FREZA_LIST();
    EXPECT_FALSE(FREZA_TAB.cutter[3].defined);
    EXPECT_EQ(FREZA_TAB.cutter[3].D, 6.0f);  // deleting keeps the values
    // A count of 1 also shows that the first, untouched visit to cutter 3 closed without a
    // message.
    EXPECT_EQ(shown(" Фреза 3: Диаметр 0.00 недопустим: нужен больше 0"), 1);
    EXPECT_EQ(shown(" Фреза 3: Высота -1.0 недопустима: нужна не меньше 0"), 1);
}

TEST_F(CutterEditor, SetAllCopiesOnlyACutterThatCanCut) {
    // Diameter 4 is refused with the default radius 10, as 4 / 2 = 2. Radius 1 cures that, but
    // angle 95 brings a second refusal, and only 15 lets Esc through. The last Esc leaves the
    // list.
    keys("6" "y" "3{Enter}" "1" "4{Enter}" "{Esc}x" "2" "1{Enter}" "3" "95{Enter}" "{Esc}x" "3" "15{Enter}" "{Esc}" "{Esc}");
    FREZA_LIST();
    EXPECT_EQ(shown(" Фреза 1: Радиус 10.00 недопустим: нужен от 0 до 2.00 (половины диаметра)"), 1);
    EXPECT_EQ(shown(" Фреза 1: Угол 95.00 недопустим: нужен от 0 до 90, меньше 90"), 1);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(FREZA_TAB.cutter[n].D, 4.0f);
        EXPECT_EQ(FREZA_TAB.cutter[n].R, 1.0f);
        EXPECT_EQ(FREZA_TAB.cutter[n].A, 15.0f);
    }
}

}  // namespace
