// Comparison with a design model: a table of deviations planted in small maps (gouge and
// excess found where they are, the ring and the cells off the model left out, areas, volumes
// and bands), the move that cut deepest found by both the envelope and the stamping, and the
// source lines the frame store notes for its frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/compare.h"
#include "sim/envelope.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "tests/stl_fixture.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

class Compare : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DEVICE_TABLE;
        DEV_INSTALL_STUBS();
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
        HMAP_INIT();
        HMAP_ALLOC(4);
        FREZA_INIT();
        FREZA_PROF_INIT();
        KDR_INIT();
        CMP_MODEL = STL_MODEL_T{};
    }
    void TearDown() override {
        KDR_DONE();
        HMAP_INIT();
        CMP_MODEL = STL_MODEL_T{};
        CMP_TOP.clear();
        DEVICE_TABLE = saved_;
    }
    TEST_TMPDIR dir_{"compare"};
    DEVICE_OPS saved_;
};

struct PLANT {
    int32_t i, j;
    int16_t h;
};

struct DEV_CASE {
    const char *name;
    float model[5];  // x0 y0 x1 y1 z of a horizontal rectangle
    double tol;
    std::vector<PLANT> plant;
    int64_t cells;
    double gouge, gouge_x, gouge_y, excess, excess_x, excess_y;
    double gouge_area, gouge_volume, excess_area, excess_volume;
    int64_t deep, within, more;  // cells of three bands
};

// An 11 x 11 map at step 1 over 0 .. 10, Z -10 .. 0, every inner cell at Z -2 (height 800)
// unless planted: the ring (i or j 1 or 11) stays at 0 as the blank build leaves it.
const DEV_CASE DEV_CASES[] = {
    {"gouge_and_excess", {0, 0, 10, 10, -2}, 0.05, {{5, 5, 770}, {7, 3, 850}}, 81, 0.3, 4, 4, 0.5, 6, 2, 1, 0.3, 1, 0.5,
     1, 79, 1},
    {"ring_is_not_compared", {0, 0, 10, 10, -2}, 0.05, {{1, 5, -900}, {11, 11, -900}, {5, 5, 770}}, 81, 0.3, 4, 4, 0, 0,
     0, 1, 0.3, 0, 0, 1, 80, 0},
    {"off_the_model", {0, 0, 4.5f, 10, -2}, 0.05, {{8, 5, 500}, {3, 4, 790}}, 36, 0.1, 2, 3, 0, 0, 0, 1, 0.1, 0, 0, 0, 35,
     0},
    {"within_tolerance", {0, 0, 10, 10, -2}, 0.05, {{4, 4, 796}, {6, 6, 804}}, 81, 0.04, 3, 3, 0.04, 5, 5, 0, 0, 0, 0, 0,
     81, 0},
    {"first_of_equal_gouges", {0, 0, 10, 10, -2}, 0.05, {{6, 2, 700}, {3, 9, 700}, {6, 3, 700}}, 81, 1, 2, 8, 0, 0, 0,
     3, 3, 0, 0, 3, 78, 0},
    {"tolerance_zero", {0, 0, 10, 10, -2}, 0, {{5, 5, 799}}, 81, 0.01, 4, 4, 0, 0, 0, 1, 0.01, 0, 0, 1, 80, 0},
    {"model_outside", {20, 20, 30, 30, -2}, 0.05, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

class CompareTable : public Compare, public ::testing::WithParamInterface<DEV_CASE> {};

TEST_P(CompareTable, PlantedDeviations) {
    const DEV_CASE &c = GetParam();
    RASCH_ZAG(0, 10, 0, 10, -10, 0, 1, 1, 0.01f);
    for (int32_t i = 2; i <= 10; ++i)
        for (int32_t j = 2; j <= 10; ++j) HMAP_CELL_SET(i, j, 800);
    for (const PLANT &p : c.plant) HMAP_CELL_SET(p.i, p.j, p.h);
    STL_FIXTURE_RECT(CMP_MODEL.tri, c.model[0], c.model[1], c.model[2], c.model[3], c.model[4], true);
    CMP_RUN(c.tol, 2);
    const CMP_STATS_T &s = CMP_STATS;
    const double unit = 0.011;  // a height unit and the singles' rounding
    EXPECT_EQ(s.cells, c.cells);
    EXPECT_EQ(s.model_on_blank, c.cells > 0);
    EXPECT_TRUE(s.touched);
    EXPECT_NEAR(s.gouge_depth, c.gouge, unit);
    EXPECT_EQ(s.have_gouge, c.gouge > 0);
    if (c.gouge > 0) {
        EXPECT_FLOAT_EQ(s.gouge_x, c.gouge_x);
        EXPECT_FLOAT_EQ(s.gouge_y, c.gouge_y);
        EXPECT_NEAR(s.gouge_z, -2 - c.gouge, unit);
    }
    EXPECT_NEAR(s.excess_height, c.excess, unit);
    if (c.excess > 0) {
        EXPECT_FLOAT_EQ(s.excess_x, c.excess_x);
        EXPECT_FLOAT_EQ(s.excess_y, c.excess_y);
    }
    EXPECT_NEAR(s.gouge_area, c.gouge_area, 1e-9);
    EXPECT_NEAR(s.gouge_volume, c.gouge_volume, unit * 3);
    EXPECT_NEAR(s.excess_area, c.excess_area, 1e-9);
    EXPECT_NEAR(s.excess_volume, c.excess_volume, unit);
    EXPECT_EQ(s.band_cells[CMP_DEEP], c.deep);
    EXPECT_EQ(s.band_cells[CMP_WITHIN], c.within);
    EXPECT_EQ(s.band_cells[CMP_MORE], c.more);
    int64_t all = 0;
    for (int64_t n : s.band_cells) all += n;
    EXPECT_EQ(all, 121);
    EXPECT_EQ(s.band_cells[CMP_OFF], 121 - c.cells);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareTable, ::testing::ValuesIn(DEV_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Compare, BandsOfTheTolerance) {
    CMP_STATS.tolerance = 0.1;
    const struct {
        double d;
        int band;
    } cases[] = {{-0.31, CMP_DEEP}, {-0.3, CMP_GOUGE}, {-0.11, CMP_GOUGE}, {-0.1, CMP_WITHIN}, {0, CMP_WITHIN},
                 {0.1, CMP_WITHIN}, {0.11, CMP_EXCESS}, {0.3, CMP_EXCESS}, {0.31, CMP_MORE}, {1.0, CMP_MORE},
                 {1.01, CMP_MOST}};
    for (const auto &c : cases) EXPECT_EQ(CMP_BAND_OF(c.d), c.band) << c.d;
    EXPECT_EQ(CMP_WORSE(CMP_WITHIN, CMP_GOUGE), CMP_GOUGE);
    EXPECT_EQ(CMP_WORSE(CMP_DEEP, CMP_MOST), CMP_DEEP);
    EXPECT_EQ(CMP_WORSE(CMP_MORE, CMP_EXCESS), CMP_MORE);
    EXPECT_EQ(CMP_WORSE(CMP_OFF, CMP_WITHIN), CMP_WITHIN);
}

// Frames as a reader puts them, each noting its source line.
void put_program(const std::vector<std::array<float, 4>> &moves) {
    int32_t line = 0;
    KDR_LINE_SOURCE = &line;
    KDR_FILE_SOURCE = 0;
    for (size_t k = 0; k < moves.size(); ++k) {
        line = static_cast<int32_t>(3 * k + 1);  // lines 1, 4, 7 ... : blank lines between
        KDR_PUT(static_cast<int32_t>(k + 1), moves[k][0], moves[k][1], moves[k][2], 100, 1, static_cast<int>(moves[k][3]));
    }
    KDR_LINE_SOURCE = nullptr;
    KDR_COUNT = static_cast<int32_t>(moves.size());
}

TEST_F(Compare, TheMoveThatCutDeepestAndItsLine) {
    // Flat D10 (cutter 2) along Y = 20 at Z -2, dipping to -2.3 between X 18 and 22, then a
    // pass at -2.1 over the dip: the dip's frames did the deepest cut, not the later pass.
    put_program({{{0, 20, 5, 2}},
                 {{0, 20, -2, 2}},
                 {{18, 20, -2, 2}},
                 {{18, 20, -2.3f, 2}},
                 {{22, 20, -2.3f, 2}},
                 {{22, 20, -2, 2}},
                 {{40, 20, -2, 2}},
                 {{40, 20, -2.1f, 2}},
                 {{0, 20, -2.1f, 2}}});
    std::vector<STL_TRI> model;
    STL_FIXTURE_RECT(model, 0, 17, 40, 23, -2);
    for (bool stamped : {false, true}) {
        RASCH_ZAG(-10, 50, 0, 40, -10, 0, 0.5f, 0.5f, 0.01f);
        if (stamped) RASCH_OBR();
        else ENVELOPE_RASCH_OBR(2);
        CMP_MODEL.tri = model;
        CMP_RUN(0.05, 0);
        CMP_FIND_FRAME(stamped);
        const CMP_STATS_T &s = CMP_STATS;
        EXPECT_NEAR(s.gouge_depth, 0.3, 0.011) << stamped;
        EXPECT_GT(s.gouge_x, 12.9) << stamped;
        EXPECT_LT(s.gouge_x, 18.1) << stamped;
        EXPECT_EQ(s.gouge_frame, 4) << stamped;  // the dip down to -2.3 at X 18
        EXPECT_EQ(s.gouge_line, 10) << stamped;
        EXPECT_EQ(s.gouge_file, 0) << stamped;
    }
}

TEST_F(Compare, FramesKeepTheFileTheyCameFromAndALoadFromFrameOneForgetsIt) {
    int32_t line = 7;
    KDR_LINE_SOURCE = &line;
    KDR_FILE_SOURCE = 0;
    for (int32_t n = 1; n <= 5; ++n) KDR_PUT(n, 0, 0, 0, 0, 1, 1);
    line = 9;
    KDR_FILE_SOURCE = 1;  // NAME-A
    const float xs[3] = {1, 2, 3}, ys[3] = {0, 0, 0};
    KDR_PUT_RUN(6, 3, xs, ys, 0, 0, 1, 1);  // an arc's chords: three frames of one line
    KDR_LINE_SOURCE = nullptr;
    KDR_PUT(9, 0, 0, 0, 0, 1, 1);  // written by no reader
    KDR_COUNT = 9;
    EXPECT_EQ(KDR_FILE(3), 0);
    EXPECT_EQ(KDR_LINE(3), 7);
    EXPECT_EQ(KDR_FILE(6), 1);
    EXPECT_EQ(KDR_FILE(8), 1);
    EXPECT_EQ(KDR_LINE(8), 9);
    EXPECT_EQ(KDR_FILE(9), -1);
    line = 2;
    KDR_LINE_SOURCE = &line;
    KDR_FILE_SOURCE = 0;
    KDR_PUT(1, 0, 0, 0, 0, 1, 1);
    KDR_LINE_SOURCE = nullptr;
    KDR_COUNT = 1;
    EXPECT_EQ(KDR_FILE(1), 0);
    EXPECT_EQ(KDR_LINE(1), 2);
}

TEST_F(Compare, InspectionNoteAndSummary) {
    RASCH_ZAG(0, 10, 0, 10, -10, 0, 1, 1, 0.01f);
    for (int32_t i = 2; i <= 10; ++i)
        for (int32_t j = 2; j <= 10; ++j) HMAP_CELL_SET(i, j, 800);
    HMAP_CELL_SET(5, 5, 770);
    STL_FIXTURE_RECT(CMP_MODEL.tri, 0, 0, 6, 10, -2);
    CMP_RUN(0.05, 1);
    CMP_ACTIVE = true;
    EXPECT_EQ(CP866_TO_UTF8(CMP_NOTE_AT(4.2f, 3.9f)), " Отклонение от модели -0.300 мм");
    EXPECT_EQ(CP866_TO_UTF8(CMP_NOTE_AT(8, 5)), " Отклонение от модели: точка вне модели");
    EXPECT_EQ(CP866_TO_UTF8(CMP_SUMMARY()), " Зарез 0.300 мм X 4.000 Y 4.000; припуска нет");
    HMAP_GRID.valid = false;
    EXPECT_EQ(CMP_NOTE_AT(4, 4), "");
    CMP_ACTIVE = false;
}

}  // namespace
