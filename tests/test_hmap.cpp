// Height map: block allocation, grid set-up with enlargement, the blank and its
// ring, cell conversions, the hooks' bounds and the text dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "sim/hmap.h"
#include "panel/dev.h"
#include "panel/msg.h"

namespace {

std::vector<std::string> g_messages;

class HmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_device_ = DEVICE_TABLE;
        DEV_INSTALL_STUBS();  // the message line draws through the device table
        HMAP_INIT();
        HMAP_ALLOC(2);
        g_messages.clear();
        SOOBSH_TRACE = [](int line, std::string_view text) { g_messages.emplace_back(text); };
    }
    void TearDown() override {
        SOOBSH_TRACE = nullptr;
        DEVICE_TABLE = saved_device_;
        HMAP_INIT();
    }
    DEVICE_OPS saved_device_;
};

using HmapAlloc = HmapTest;
using HmapGrid = HmapTest;
using HmapBlank = HmapTest;
using HmapCell = HmapTest;
using HmapDump = HmapTest;

TEST_F(HmapAlloc, Capacities) {
    EXPECT_EQ(HMAP_ALLOC(2), 48600);  // the start-up call
    EXPECT_EQ(HMAP_CAPACITY, 48600);
    EXPECT_EQ(HMAP_ALLOC(1), 2 * 16200);
    EXPECT_EQ(HMAP_ALLOC(0), 65 * 16200);    // as many as memory allows, at most 64 extra
    EXPECT_EQ(HMAP_ALLOC(64), 65 * 16200);
    EXPECT_EQ(HMAP_ALLOC(200), 201 * 16200);  // large grids for benchmarks
    EXPECT_EQ(HMAP_ALLOC(2), 48600);
}

TEST_F(HmapAlloc, BlocksAreSeparateAndIndexedLinearly) {
    HMAP_ALLOC(2);
    for (int32_t n : {0, 1, 16199, 16200, 16201, 32399, 32400, 48599}) HMAP_SET(n, static_cast<int16_t>(n % 30000));
    for (int32_t n : {0, 1, 16199, 16200, 16201, 32399, 32400, 48599}) EXPECT_EQ(HMAP_GET(n), n % 30000) << n;
    int32_t len = 0;
    ASSERT_NE(HMAP_RUN(16190, len), nullptr);
    EXPECT_EQ(len, 10);  // the rest of block 0
    ASSERT_NE(HMAP_RUN(16200, len), nullptr);
    EXPECT_EQ(len, 16200);
    EXPECT_EQ(*HMAP_RUN(16200, len), 16200);
    EXPECT_EQ(HMAP_RUN(48600, len), nullptr);
    EXPECT_EQ(len, 0);
}

TEST_F(HmapCell, HooksNeverReachBeyondCapacity) {
    for (int32_t n : {-1, 48600, 48601, INT32_MAX, INT32_MIN}) {
        HMAP_SET(n, 5);
        HMAP_MIN(n, -5);
        HMAP_MAX(n, 9);
        EXPECT_EQ(HMAP_GET(n), 0) << n;
    }
}

TEST_F(HmapCell, MinAndMaxOnlyMoveOneWay) {
    HMAP_SET(7, 100);
    HMAP_MIN(7, 120);
    EXPECT_EQ(HMAP_GET(7), 100);
    HMAP_MIN(7, 90);
    EXPECT_EQ(HMAP_GET(7), 90);
    HMAP_MAX(7, 80);
    EXPECT_EQ(HMAP_GET(7), 90);
    HMAP_MAX(7, 95);
    EXPECT_EQ(HMAP_GET(7), 95);
}

TEST_F(HmapCell, InitRestoresPlainHooks) {
    HMAP_MIN = [](int32_t, int16_t) {};
    HMAP_INIT();
    EXPECT_EQ(HMAP_MIN, &HMAP_PLAIN_MIN);
    EXPECT_EQ(HMAP_GET, &HMAP_PLAIN_GET);
    EXPECT_EQ(HMAP_SET, &HMAP_PLAIN_SET);
    EXPECT_EQ(HMAP_MAX, &HMAP_PLAIN_MAX);
    EXPECT_EQ(HMAP_GRID.h0, 32000);
    EXPECT_FALSE(HMAP_GRID.valid);
    EXPECT_EQ(HMAP_GRID.NX, 0);
}

// The grid set-up computed the way the rules read, in singles, for comparison.
struct GridExpect {
    int32_t nx, ny;
    float sx, sy, xmax, ymax;
};

GridExpect expected_grid(float x1, float x2, float y1, float y2, float sx, float sy, int64_t cap) {
    for (int attempt = 1;; ++attempt) {
        int64_t nx = static_cast<int64_t>(std::trunc((x2 - x1) / sx)) + 1;
        int64_t ny = static_cast<int64_t>(std::trunc((y2 - y1) / sy)) + 1;
        while (static_cast<float>(nx) * sx + x1 < x2) ++nx;
        while (static_cast<float>(ny) * sy + y1 < y2) ++ny;
        if ((nx + 1) * (ny + 1) <= cap)
            return {static_cast<int32_t>(nx), static_cast<int32_t>(ny), sx, sy,
                    static_cast<float>(nx - 1) * sx + x1, static_cast<float>(ny - 1) * sy + y1};
        float f = attempt <= 5 ? std::sqrt(static_cast<float>((nx + 1) * (ny + 1)) / static_cast<float>(cap))
                               : attempt <= 9 ? 1.2f : 2.0f;
        sx *= f;
        sy *= f;
    }
}

TEST_F(HmapGrid, SetUpCases) {
    const struct {
        const char *label;
        float x1, x2, y1, y2, step;
        int32_t nx, ny;  // by hand
    } cases[] = {
        {"fits-at-once", 0, 100, 0, 50, 1, 101, 51},
        {"fractional-step", 0, 10, 0, 5, 0.3f, 34, 17},
        {"enlarged-300x200", 0, 300, 0, 200, 1, 268, 179},
        {"zero-width", 5, 5, 0, 50, 1, 1, 51},
        {"offset-box", -40, 60, 10, 20, 0.5f, 201, 21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        RASCH_ZAG(c.x1, c.x2, c.y1, c.y2, -20, 0, c.step, c.step, 0.01f);
        const HMAP_GRID_REC &g = HMAP_GRID;
        EXPECT_EQ(g.NX, c.nx);
        EXPECT_EQ(g.NY, c.ny);
        GridExpect e = expected_grid(c.x1, c.x2, c.y1, c.y2, c.step, c.step, HMAP_CAPACITY);
        EXPECT_EQ(g.sx, e.sx);
        EXPECT_EQ(g.sy, e.sy);
        EXPECT_EQ(g.Xmin, c.x1);
        EXPECT_EQ(g.Ymin, c.y1);
        EXPECT_EQ(g.Xmax, e.xmax);
        EXPECT_EQ(g.Ymax, e.ymax);
        EXPECT_EQ(g.Zmin, -20.0f);
        EXPECT_EQ(g.Zmax, 0.0f);
        EXPECT_EQ(g.NZ, 2005);
        EXPECT_EQ(g.h0, 2000);
        EXPECT_TRUE(g.valid);
        EXPECT_EQ(g.win_i1, 2);
        EXPECT_EQ(g.win_i2, g.NX);
        EXPECT_EQ(g.win_j1, 2);
        EXPECT_EQ(g.win_j2, g.NY);
        EXPECT_LE((int64_t{g.NX} + 1) * (g.NY + 1), HMAP_CAPACITY);
    }
}

TEST_F(HmapGrid, EnlargementFactorOf300x200) {
    RASCH_ZAG(0, 300, 0, 200, -20, 0, 1, 1, 0.01f);
    float f = std::sqrt(302.0f * 202.0f / 48600.0f);  // 302 x 202 did not fit 48600
    EXPECT_EQ(HMAP_GRID.sx, f);
    EXPECT_EQ(HMAP_GRID.sy, f);
    EXPECT_EQ(HMAP_GRID.NX, 268);
    EXPECT_EQ(HMAP_GRID.NY, 179);
}

TEST_F(HmapGrid, ThinBoxHasZminZero) {
    RASCH_ZAG(0, 10, 0, 10, 0.005f, 0.01f, 1, 1, 0.01f);  // Z1 + sz > Z2
    EXPECT_EQ(HMAP_GRID.Zmin, 0.0f);
    EXPECT_EQ(HMAP_GRID.Z1, 0.005f);
    EXPECT_EQ(HMAP_GRID.Zmax, 0.01f);
    EXPECT_EQ(HMAP_GRID.h0, static_cast<int16_t>(std::trunc(0.01f / 0.01f)));
    RASCH_ZAG(0, 10, 0, 10, -0.005f, 0.0f, 1, 1, 0.01f);
    EXPECT_EQ(HMAP_GRID.Zmin, 0.0f);
    EXPECT_EQ(HMAP_GRID.h0, 0);
}

// However absurd the box or the steps, the grid fits the capacity and the build
// writes nothing past it (the cell beyond the grid keeps its sentinel).
TEST_F(HmapGrid, NeverExceedsCapacity) {
    const struct {
        const char *label;
        float x1, x2, y1, y2, sx, sy;
    } cases[] = {
        {"long-thin-needs-many-attempts", 0, 1e9f, 0, 0, 1e-4f, 1e-4f},
        {"huge-both", -1e30f, 1e30f, -1e30f, 1e30f, 1e-3f, 1e-3f},
        {"float-limits", -3e38f, 3e38f, -3e38f, 3e38f, 1, 1},
        {"zero-step", 0, 100, 0, 100, 0, 0},
        {"negative-step", 0, 100, 0, 100, -1, -2},
        {"nan-step", 0, 100, 0, 100, NAN, NAN},
        {"inverted-box", 100, 0, 50, 0, 1, 1},
        {"nan-box", NAN, 10, 0, NAN, 1, 1},
        {"tiny-step", 0, 1, 0, 1, 1e-30f, 1e-30f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        RASCH_ZAG(c.x1, c.x2, c.y1, c.y2, -1, 0, c.sx, c.sy, 0.01f);
        const HMAP_GRID_REC &g = HMAP_GRID;
        EXPECT_GE(g.NX, 1);
        EXPECT_GE(g.NY, 1);
        EXPECT_LE((int64_t{g.NX} + 1) * (g.NY + 1), HMAP_CAPACITY);
        EXPECT_GT(g.sx, 0.0f);
        EXPECT_GT(g.sy, 0.0f);
    }
}

TEST_F(HmapGrid, LongThinBoxTakesMoreThanTenAttempts) {
    // 1e9 / 1e-4 cells along X saturate; the square-root factors, four times 1.2
    // and one 2.0 are not enough, and the steps keep doubling until it fits.
    RASCH_ZAG(0, 1e9f, 0, 0, -1, 0, 1e-4f, 1e-4f, 0.01f);
    EXPECT_EQ(HMAP_GRID.NY, 1);
    EXPECT_LE((int64_t{HMAP_GRID.NX} + 1) * 2, HMAP_CAPACITY);
    EXPECT_GT(HMAP_GRID.NX, HMAP_CAPACITY / 8);  // doubling overshoots by at most 2x
}

TEST_F(HmapBlank, FillAndRing) {
    HMAP_SET(0, 777);  // index 0 belongs to no cell
    RASCH_ZAG(0, 10, 0, 5, -20, 0, 1, 1, 0.01f);
    const HMAP_GRID_REC &g = HMAP_GRID;
    ASSERT_EQ(g.NX, 11);
    ASSERT_EQ(g.NY, 6);
    for (int32_t i = 1; i <= g.NX; ++i)
        for (int32_t j = 1; j <= g.NY; ++j) {
            bool ring = i == 1 || i == g.NX || j == 1 || j == g.NY;
            EXPECT_EQ(HMAP_CELL_GET(i, j), ring ? 0 : 2000) << i << "," << j;
            EXPECT_EQ(HMAP_GET((i - 1) * g.NY + j), HMAP_CELL_GET(i, j));
        }
    EXPECT_EQ(HMAP_GET(0), 777);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back(), std::string(T866(" Расчет заготовки ")));
}

TEST_F(HmapBlank, ZeroWidthIsAllRing) {
    RASCH_ZAG(3, 3, 0, 20, -5, 5, 1, 1, 0.01f);
    ASSERT_EQ(HMAP_GRID.NX, 1);
    EXPECT_EQ(HMAP_GRID.h0, 1000);
    for (int32_t j = 1; j <= HMAP_GRID.NY; ++j) EXPECT_EQ(HMAP_CELL_GET(1, j), 0) << j;
}

TEST_F(HmapBlank, RebuildResetsCutCells) {
    RASCH_ZAG(0, 10, 0, 10, -20, 0, 1, 1, 0.01f);
    HMAP_CELL_SET(5, 5, -300);
    RASCH_ZAG(0, 10, 0, 10, -20, 0, 1, 1, 0.01f);
    EXPECT_EQ(HMAP_CELL_GET(5, 5), 2000);
}

TEST_F(HmapBlank, TallBlankTopSaturates) {
    RASCH_ZAG(0, 10, 0, 10, 0, 500, 1, 1, 0.01f);  // 50000 units do not fit 16 bits
    EXPECT_EQ(HMAP_GRID.h0, 32767);
    EXPECT_EQ(HMAP_CELL_GET(5, 5), 32767);
}

TEST_F(HmapCell, ToCellRoundsHalvesToEven) {
    RASCH_ZAG(0, 100, 0, 100, 0, 10, 1, 1, 0.01f);
    const struct {
        float x, y, z;
        int32_t i, j;
    } cases[] = {
        {0, 0, 0, 1, 1},          {0.5f, 1.5f, 0.005f, 1, 3},       {2.5f, 3.49f, 0.015f, 3, 4},
        {-0.5f, -1.5f, -0.025f, 1, -1}, {99.6f, 42, 7.5f, 101, 43},
    };
    for (const auto &c : cases) {
        int32_t i, j;
        int16_t h;
        HMAP_TO_CELL(c.x, c.y, c.z, i, j, h);
        EXPECT_EQ(i, c.i) << c.x;
        EXPECT_EQ(j, c.j) << c.y;
        // 0.005 / 0.01 and 0.015 / 0.01 are no exact halves in singles: round the quotient.
        EXPECT_EQ(h, static_cast<int16_t>(std::nearbyint(c.z / 0.01f))) << c.z;
    }
}

TEST_F(HmapCell, FarPointsSaturateInsteadOfWrapping) {
    RASCH_ZAG(0, 100, 0, 100, 0, 10, 1, 1, 0.01f);
    int32_t i, j;
    int16_t h;
    // In 16 bits these would wrap to cell 6 and height 5, inside the grid.
    HMAP_TO_CELL(65536.0f + 5, 65536.0f + 5, 655.36f + 0.05f, i, j, h);
    EXPECT_EQ(i, 65542);
    EXPECT_EQ(j, 65542);
    EXPECT_EQ(h, 32767);
    const struct {
        float x, y, z;
        int sign_i, sign_j, sign_h;
    } far[] = {
        {1e30f, 1e30f, 1e30f, 1, 1, 1},
        {-1e30f, -3e38f, -1e30f, -1, -1, -1},
        {3e38f, -3e38f, 3e38f, 1, -1, 1},
    };
    for (const auto &c : far) {
        HMAP_TO_CELL(c.x, c.y, c.z, i, j, h);
        EXPECT_GT(static_cast<int64_t>(i) * c.sign_i, 1000000) << c.x;
        EXPECT_GT(static_cast<int64_t>(j) * c.sign_j, 1000000) << c.y;
        EXPECT_EQ(h, c.sign_h > 0 ? 32767 : -32768) << c.z;
    }
}

TEST_F(HmapCell, FromCellInvertsToCell) {
    RASCH_ZAG(-10, 30, 5, 25, -20, 0, 0.5f, 0.5f, 0.01f);
    float x, y, z;
    HMAP_FROM_CELL(1, 1, 0, x, y, z);
    EXPECT_EQ(x, -10.0f);
    EXPECT_EQ(y, 5.0f);
    EXPECT_EQ(z, -20.0f);
    HMAP_FROM_CELL(HMAP_GRID.NX, HMAP_GRID.NY, HMAP_GRID.h0, x, y, z);
    EXPECT_EQ(x, HMAP_GRID.Xmax);
    EXPECT_EQ(y, HMAP_GRID.Ymax);
    EXPECT_NEAR(z, 0.0f, 1e-4f);
    int32_t i, j;
    int16_t h;
    HMAP_FROM_CELL(17, 9, 1234, x, y, z);
    HMAP_TO_CELL(x, y, z, i, j, h);
    EXPECT_EQ(i, 17);
    EXPECT_EQ(j, 9);
    EXPECT_EQ(h, 1234);
}

TEST_F(HmapCell, CellOperationsOutsideTheGrid) {
    RASCH_ZAG(0, 10, 0, 10, -1, 0, 1, 1, 0.01f);
    int16_t next_row_first = HMAP_CELL_GET(2, 1);
    HMAP_CELL_SET(1, 12, 55);  // j beyond NY would alias cell (2, 1)
    HMAP_CELL_SET(0, 5, 55);
    HMAP_CELL_SET(12, 1, 55);
    EXPECT_EQ(HMAP_CELL_GET(2, 1), next_row_first);
    EXPECT_EQ(HMAP_CELL_GET(0, 5), 0);
    EXPECT_EQ(HMAP_CELL_GET(12, 1), 0);
}

std::filesystem::path temp_file(const char *name) {
    std::mt19937_64 rng(std::random_device{}());
    auto dir = std::filesystem::temp_directory_path() / ("torvelina-hmap-" + std::to_string(rng()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

TEST_F(HmapDump, NoBlankYet) {
    auto path = temp_file("map.txt");
    ASSERT_TRUE(HMAP_DUMP(path.string()));
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream head(lines[0]);
    std::vector<std::string> fields;
    for (std::string f; head >> f;) fields.push_back(f);
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[1], "0");
    EXPECT_EQ(fields[12], "32000");  // h0 before the first build
    EXPECT_EQ(fields[13], "0");
    EXPECT_EQ(fields[14], "48600");
    std::filesystem::remove_all(path.parent_path());
}

TEST_F(HmapDump, BuiltBlank) {
    RASCH_ZAG(0, 4, 0, 2, -20, 0, 1, 1, 0.01f);
    HMAP_CELL_SET(3, 2, -7);
    auto path = temp_file("map.txt");
    ASSERT_TRUE(HMAP_DUMP(path.string()));
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line,
              "5 3 0.000000 0.000000 -20.000000 4.000000 2.000000 0.000000 1.000000 1.000000 0.010000 "
              "2005 2000 1 48600");
    const char *rows[] = {"0 0 0", "0 2000 0", "0 -7 0", "0 2000 0", "0 0 0"};
    for (const char *want : rows) {
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(std::getline(in, line));
    std::filesystem::remove_all(path.parent_path());
}

TEST_F(HmapDump, UnwritablePath) { EXPECT_FALSE(HMAP_DUMP("/nonexistent-dir/x/map.txt")); }

}  // namespace
