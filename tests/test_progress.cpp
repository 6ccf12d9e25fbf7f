// Progress of long work on the message line: the frames of a program being read and the
// segments "Расчет детали" machines, shown every quarter second of the clock and only then.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "formats/load.h"
#include "formats/rdwarn.h"
#include "panel/msg.h"
#include "panel/progress.h"
#include "platform/plat.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "sim/sweep.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"

namespace {

struct SHOWN {
    int line;
    std::string text;
};
std::vector<SHOWN> shown;
int64_t fake_ms = 0, fake_step = 0;

void keep_message(int line, std::string_view text) { shown.push_back(SHOWN{line, CP866_TO_UTF8(std::string(text))}); }
// Each reading of the clock finds fake_step more milliseconds gone.
int64_t fake_clock() { return fake_ms += fake_step; }

struct Progress : UI_FIXTURE {
    TEST_TMPDIR dir{"progress"};
    void (*saved_warn)(const std::string &) = nullptr;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        PLAT.clock_ms = fake_clock;
        fake_ms = 0;
        fake_step = 0;
        shown.clear();
        SOOBSH_TRACE = keep_message;
        saved_warn = RD_WARN;
        RD_WARN = [](const std::string &) {};
        KDR_INIT();
        FREZA_INIT();
        HMAP_INIT();
        HMAP_ALLOC(2);
    }
    void TearDown() override {
        SOOBSH_TRACE = nullptr;
        RD_WARN = saved_warn;
        KDR_DONE();
        UI_FIXTURE::TearDown();
    }
    // The messages on one line that start with the label, as numbers.
    static std::vector<std::string> on_line(int line, const std::string &label) {
        std::vector<std::string> out;
        for (const SHOWN &s : shown)
            if (s.line == line && s.text.rfind(label, 0) == 0) out.push_back(s.text.substr(label.size()));
        return out;
    }
    static void program(int lines) {
        std::FILE *f = std::fopen("PART.CNC", "wb");
        for (int n = 1; n <= lines; ++n) std::fprintf(f, "N%d G1 X%d Y%d Z-1 F100\r\n", n, n % 200, n / 200);
        std::fclose(f);
    }
};

TEST_F(Progress, TheCountIsShownEveryQuarterSecondAndNotBefore) {
    fake_step = 0;
    PROGRESS_BEGIN(2, T866(" Прочитано кадров "), 0);
    for (int n = 1; n <= 1000; ++n) PROGRESS_AT(n);  // the clock stands still: nothing
    EXPECT_TRUE(on_line(2, " Прочитано кадров ").empty());
    fake_step = 100;  // a tenth of a second per reading: the third reading is due, then every third
    for (int n = 1001; n <= 1010; ++n) PROGRESS_AT(n);
    std::vector<std::string> got = on_line(2, " Прочитано кадров ");
    EXPECT_EQ(got, (std::vector<std::string>{"1003", "1006", "1009"}));
    PROGRESS_END();
    PROGRESS_AT(2000);  // ended: nothing more
    EXPECT_EQ(on_line(2, " Прочитано кадров ").size(), 3u);
    // A total is told after the count.
    PROGRESS_BEGIN(1, T866(" Обработано отрезков "), 500);
    fake_ms += 1000;
    PROGRESS_AT(120);
    PROGRESS_END();
    EXPECT_EQ(on_line(1, " Обработано отрезков "), std::vector<std::string>{"120 из 500"});
}

TEST_F(Progress, ALongReadCountsItsFrames) {
    program(200000);
    fake_step = 300;  // slow enough that every window of frames is told
    KDR_CLEAR();
    RD_WARN_RESET();
    LOAD_READ_PROGRAM("", "PART", ".CNC", LOAD_FORMAT_OF(".CNC"));
    ASSERT_GE(KDR_COUNT, 200000);
    std::vector<std::string> got = on_line(2, " Прочитано кадров ");
    ASSERT_EQ(got.size(), size_t(KDR_COUNT / 65536));
    for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], std::to_string(65536 * (k + 1)));
    EXPECT_EQ(KDR_GROW_HOOK, nullptr);  // only while reading
    // On a standing clock a read says nothing of its progress.
    shown.clear();
    fake_step = 0;
    KDR_CLEAR();
    LOAD_READ_PROGRAM("", "PART", ".CNC", LOAD_FORMAT_OF(".CNC"));
    EXPECT_TRUE(on_line(2, " Прочитано кадров ").empty());
}

TEST_F(Progress, MachiningCountsItsSegmentsBothWays) {
    program(30001);
    KDR_CLEAR();
    LOAD_READ_PROGRAM("", "PART", ".CNC", LOAD_FORMAT_OF(".CNC"));
    ASSERT_GT(KDR_COUNT, 30000);
    ZAG_BOX = ZAG_BOX_T{-10, -10, -20, 210, 160, 0};
    FREZA_TAB.cutter[1].D = 4;
    FREZA_TAB.cutter[1].R = 2;
    for (int fine = 0; fine < 2; ++fine) {
        if (fine) HMAP_ALLOC(HMAP_EXTRA_FOR(1200000));
        float step = fine ? 0.18f : 1.0f;
        RASCH_ZAG(-10, 210, -10, 160, -20, 0, step, step, 0.01f);
        ASSERT_EQ(int64_t(HMAP_GRID.NX) * HMAP_GRID.NY > DET_FINE_CELLS, fine == 1);
        shown.clear();
        fake_step = 300;
        RASCH_OBR_HOOK = RASCH_OBR;
        DET_MACHINE();
        fake_step = 0;
        std::vector<std::string> got = on_line(1, " Обработано отрезков ");
        std::string total = " из " + std::to_string(KDR_COUNT - 1);
        // The stamping tells every span of 4096 segments; the envelope its batches, the last
        // of which ends the run.
        if (!fine) {
            ASSERT_EQ(got.size(), size_t((KDR_COUNT - 2) / 4096 + 1));
            EXPECT_EQ(got[0], "4096" + total);
        }
        ASSERT_FALSE(got.empty()) << fine;
        EXPECT_EQ(got.back(), std::to_string(KDR_COUNT - 1) + total) << fine;
        EXPECT_LT(HMAP_CELL_GET(HMAP_GRID.NX / 2, 1 + int32_t(50 / step)), HMAP_GRID.h0) << "the path was cut";
    }
}

}  // namespace
