// The part as a solid and as a height picture: STL closedness and orientation, PGM layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "sim/hmap.h"
#include "sim/stl.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"

namespace {

struct STL_TRI {
    float n[3], v[3][3];
};

bool read_stl(const std::string &path, uint32_t &count, std::vector<STL_TRI> &tris) {
    std::string b = E2E_READ(path);
    if (b.size() < 84) return false;
    std::memcpy(&count, b.data() + 80, 4);
    if (b.size() != 84 + 50 * static_cast<size_t>(count)) return false;
    tris.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        std::memcpy(tris[k].n, b.data() + 84 + 50 * k, 12);
        std::memcpy(tris[k].v, b.data() + 84 + 50 * k + 12, 36);
    }
    return true;
}

using STL_POINT = std::tuple<float, float, float>;

STL_POINT pt(const float p[3]) { return {p[0], p[1], p[2]}; }

// A closed, consistently oriented surface uses every directed edge exactly once and its
// reverse exactly once; the count of edges breaking that rule.
int bad_edges(const std::vector<STL_TRI> &tris) {
    std::map<std::pair<STL_POINT, STL_POINT>, int> uses;
    for (const STL_TRI &t : tris)
        for (int k = 0; k < 3; ++k) ++uses[{pt(t.v[k]), pt(t.v[(k + 1) % 3])}];
    int bad = 0;
    for (const auto &[e, n] : uses) {
        auto back = uses.find({e.second, e.first});
        if (n != 1 || back == uses.end() || back->second != 1) ++bad;
    }
    return bad;
}

// Signed volume by the divergence theorem: positive when the faces turn outward.
double volume(const std::vector<STL_TRI> &tris) {
    double v = 0;
    for (const STL_TRI &t : tris) {
        const float *a = t.v[0], *b = t.v[1], *c = t.v[2];
        v += (a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) - a[1] * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
              a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
             6.0;
    }
    return v;
}

struct StlPart : ::testing::Test {
    TEST_TMPDIR tmp{"stl"};
    std::string path = (tmp.path / "part.stl").string();
    void SetUp() override {
        DEV_INSTALL_STUBS();  // the blank build shows its message through the device table
        HMAP_INIT();
        HMAP_ALLOC(2);
    }
    void TearDown() override { HMAP_INIT(); }
};

struct BOX_CASE {
    const char *name;
    float x2, y2;  // box from (0, 0, -5) to (x2, y2, 0) at step 1
};

const BOX_CASE BOX_CASES[] = {{"cube_2x2", 1, 1}, {"strip_2x5", 1, 4}, {"strip_5x2", 4, 1}, {"block_11x7", 10, 6}};

TEST_F(StlPart, UntouchedBlankIsAClosedOutwardBox) {
    for (const BOX_CASE &c : BOX_CASES) {
        SCOPED_TRACE(c.name);
        RASCH_ZAG(0, c.x2, 0, c.y2, -5, 0, 1, 1, 0.01f);
        ASSERT_TRUE(STL_WRITE(path));
        uint32_t count = 0;
        std::vector<STL_TRI> tris;
        ASSERT_TRUE(read_stl(path, count, tris));
        EXPECT_EQ(count, STL_TRIANGLES());
        EXPECT_EQ(bad_edges(tris), 0);
        // A grid of two cells along an axis is all ring, which keeps only the skin of one unit.
        bool has_inside = HMAP_GRID.NX >= 3 && HMAP_GRID.NY >= 3;
        double height = has_inside ? 5.0 : 0.01;
        EXPECT_NEAR(volume(tris), c.x2 * c.y2 * height, 1e-3 * c.x2 * c.y2);
    }
}

TEST_F(StlPart, MachinedPartWithAThroughHoleStaysClosedAndKeepsOffTheBottom) {
    RASCH_ZAG(0, 20, 0, 12, -5, 0, 1, 1, 0.01f);
    // A pocket, a hole through the bottom and an irregular patch of heights.
    for (int32_t i = 5; i <= 9; ++i)
        for (int32_t j = 4; j <= 8; ++j) HMAP_CELL_SET(i, j, 200);
    HMAP_CELL_SET(7, 6, -300);
    HMAP_CELL_SET(8, 6, 0);
    for (int32_t i = 12; i <= 18; ++i)
        for (int32_t j = 2; j <= 12; ++j) HMAP_CELL_SET(i, j, static_cast<int16_t>((i * 37 + j * 91) % 500));
    ASSERT_TRUE(STL_WRITE(path));
    uint32_t count = 0;
    std::vector<STL_TRI> tris;
    ASSERT_TRUE(read_stl(path, count, tris));
    EXPECT_EQ(bad_edges(tris), 0);
    EXPECT_GT(volume(tris), 0.0);
    EXPECT_LT(volume(tris), 20.0 * 12.0 * 5.0);
    // Only the bottom lies on Zmin = -5: a triangle flat on that plane must face down.
    for (const STL_TRI &t : tris) {
        bool on_bottom = t.v[0][2] == -5.0f && t.v[1][2] == -5.0f && t.v[2][2] == -5.0f;
        if (on_bottom) {
            EXPECT_LT(t.n[2], -0.99f);
        }
    }
}

TEST_F(StlPart, GridOfOneCellAcrossBoundsNoSolid) {
    RASCH_ZAG(0, 0, 0, 10, -5, 0, 1, 1, 0.01f);  // zero width along X: NX = 1
    EXPECT_EQ(STL_TRIANGLES(), 0);
    EXPECT_FALSE(STL_WRITE(path));
}

TEST_F(StlPart, PgmIsThePlanSeenFromAboveWithNegativeHeightsAtZero) {
    RASCH_ZAG(0, 3, 0, 2, -5, 0, 1, 1, 0.01f);  // 4 x 3 cells
    ASSERT_EQ(HMAP_GRID.NX, 4);
    ASSERT_EQ(HMAP_GRID.NY, 3);
    for (int32_t i = 1; i <= 4; ++i)
        for (int32_t j = 1; j <= 3; ++j) HMAP_CELL_SET(i, j, static_cast<int16_t>(100 * i + j));
    HMAP_CELL_SET(2, 3, -7);
    std::string pgm = (tmp.path / "h.pgm").string();
    ASSERT_TRUE(STL_WRITE_PGM(pgm));
    std::string b = E2E_READ(pgm);
    ASSERT_EQ(b.rfind("P5\n#", 0), 0u);
    size_t dims = b.find('\n', 3) + 1;
    ASSERT_EQ(b.compare(dims, 10, "4 3\n65535\n"), 0) << b.substr(dims, 10);
    const unsigned char *px = reinterpret_cast<const unsigned char *>(b.data()) + dims + 10;
    ASSERT_EQ(b.size(), dims + 10 + 4 * 3 * 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            int i = c + 1, j = 3 - r;
            int want = (i == 2 && j == 3) ? 0 : 100 * i + j;
            int got = px[2 * (r * 4 + c)] * 256 + px[2 * (r * 4 + c) + 1];
            EXPECT_EQ(got, want) << "pixel " << c << "," << r;
        }
}

}  // namespace
