// Model top surface: the exact ray-triangle test at corners, on edges, for triangles seen
// edge-on and degenerate ones, independent of the corners' order; the binned and threaded
// surface over a grid against the test cell by cell, with shared edges never missed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "sim/hmap.h"
#include "sim/topsurf.h"
#include "tests/stl_fixture.h"
#include "panel/dev.h"

namespace {

struct RAY_CASE {
    const char *name;
    STL_TRI t;
    double x, y;
    bool hit;
    double z;
};

// A sloped triangle: z = x + 2y over the corners (0,0) (4,0) (0,4).
constexpr STL_TRI SLOPE{{{0, 0, 0}, {4, 0, 4}, {0, 4, 8}}};

const RAY_CASE RAY_CASES[] = {
    {"inside", SLOPE, 1, 1, true, 3},
    {"corner", SLOPE, 4, 0, true, 4},
    {"other_corner", SLOPE, 0, 4, true, 8},
    {"on_edge", SLOPE, 2, 0, true, 2},
    {"on_hypotenuse", SLOPE, 2, 2, true, 6},
    {"just_outside_hypotenuse", SLOPE, 2, 2.000001, false, 0},
    {"outside", SLOPE, -0.5, 1, false, 0},
    // Seen edge-on: the plane y = 5 holds a triangle rising to 8 at x = 5; the line meets its top.
    {"vertical_on_plane", {{{0, 5, 0}, {10, 5, 0}, {5, 5, 8}}}, 2, 5, true, 3.2},
    {"vertical_at_peak", {{{0, 5, 0}, {10, 5, 0}, {5, 5, 8}}}, 5, 5, true, 8},
    {"vertical_off_plane", {{{0, 5, 0}, {10, 5, 0}, {5, 5, 8}}}, 2, 5.001, false, 0},
    {"vertical_beyond_its_end", {{{0, 5, 0}, {10, 5, 0}, {5, 5, 8}}}, 10.5, 5, false, 0},
    // A wall with a vertical edge: the line through that edge meets its higher end.
    {"vertical_edge", {{{3, 3, -4}, {3, 3, 6}, {7, 3, 0}}}, 3, 3, true, 6},
    // Degenerate: all corners on one line, two of them the same point, all three the same.
    {"collinear", {{{0, 0, 0}, {2, 2, 2}, {4, 4, 0}}}, 1, 1, true, 1},
    {"repeated_corner", {{{1, 1, 5}, {1, 1, 5}, {3, 1, 1}}}, 2, 1, true, 3},
    {"one_point", {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}}, 1, 2, true, 3},
    {"one_point_missed", {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}}, 1, 2.5, false, 0},
    {"non_finite", {{{0, 0, 0}, {NAN, 0, 0}, {0, 4, 0}}}, 0.5, 0.5, false, 0},
};

class TopRay : public ::testing::TestWithParam<RAY_CASE> {};

TEST_P(TopRay, HitsAndHeightsInEveryCornerOrder) {
    const RAY_CASE &c = GetParam();
    static const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (const auto &o : orders) {
        STL_TRI t;
        for (int p = 0; p < 3; ++p)
            for (int a = 0; a < 3; ++a) t.v[p][a] = c.t.v[o[p]][a];
        double z = -1;
        ASSERT_EQ(TOP_RAY(t, c.x, c.y, z), c.hit) << "order " << o[0] << o[1] << o[2];
        if (c.hit) {
            EXPECT_NEAR(z, c.z, 1e-9) << "order " << o[0] << o[1] << o[2];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TopRay, ::testing::ValuesIn(RAY_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

class TopSurface : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DEVICE_TABLE;
        DEV_INSTALL_STUBS();  // the blank build shows its message
        HMAP_INIT();
        HMAP_ALLOC(4);
    }
    void TearDown() override {
        HMAP_INIT();
        DEVICE_TABLE = saved_;
    }
    DEVICE_OPS saved_;
};

// A terrain of triangles with irregular corners that land on grid lines and cell points
// now and then: every point of its plan has a surface, shared edges included.
std::vector<STL_TRI> terrain(std::mt19937 &rng, int n, float x0, float x1, bool flip_some) {
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), height(-5, 5);
    std::vector<std::vector<std::array<float, 3>>> pt(n + 1, std::vector<std::array<float, 3>>(n + 1));
    float step = (x1 - x0) / n;
    for (int a = 0; a <= n; ++a)
        for (int b = 0; b <= n; ++b) {
            bool inner = a > 0 && a < n && b > 0 && b < n;
            float jx = inner && (a + b) % 3 ? jitter(rng) : 0, jy = inner && (a * b) % 4 ? jitter(rng) : 0;
            pt[a][b] = {x0 + a * step + jx * step, x0 + b * step + jy * step, height(rng)};
        }
    std::vector<STL_TRI> tri;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            auto &p = pt[a][b], &q = pt[a + 1][b], &r = pt[a][b + 1], &s = pt[a + 1][b + 1];
            STL_TRI t1{{{p[0], p[1], p[2]}, {q[0], q[1], q[2]}, {s[0], s[1], s[2]}}};
            STL_TRI t2{{{p[0], p[1], p[2]}, {s[0], s[1], s[2]}, {r[0], r[1], r[2]}}};
            if (flip_some && (a + b) % 2) {
                for (int c = 0; c < 3; ++c) std::swap(t2.v[1][c], t2.v[2][c]);
            }
            tri.push_back(t1);
            tri.push_back(t2);
        }
    return tri;
}

TEST_F(TopSurface, BinnedThreadedSurfaceIsTheRayTestAtEveryCell) {
    std::mt19937 rng(26);
    RASCH_ZAG(0, 40, 0, 40, -10, 0, 0.25f, 0.25f, 0.01f);  // 161 x 161 cells
    std::vector<STL_TRI> tri = terrain(rng, 16, 0, 40, true);
    std::vector<float> one, many;
    TOP_SURFACE(tri, one, 1);
    TOP_SURFACE(tri, many, 7);
    const HMAP_GRID_REC &g = HMAP_GRID;
    ASSERT_EQ(one.size(), static_cast<size_t>(g.NX) * g.NY);
    EXPECT_EQ(one, many);
    int64_t missing = 0, wrong = 0;
    for (int32_t i = 1; i <= g.NX; ++i)
        for (int32_t j = 1; j <= g.NY; ++j) {
            float x, y, z;
            HMAP_FROM_CELL(i, j, 0, x, y, z);
            double best = -INFINITY, h;
            for (const STL_TRI &t : tri)
                if (TOP_RAY(t, x, y, h)) best = std::max(best, h);
            float got = one[static_cast<size_t>(i - 1) * g.NY + (j - 1)];
            missing += !std::isfinite(got);
            wrong += static_cast<float>(best) != got;
        }
    EXPECT_EQ(missing, 0) << "the terrain covers the whole grid: a shared edge was missed";
    EXPECT_EQ(wrong, 0);
}

TEST_F(TopSurface, HighestOfSeveralLayersAndNothingOutside) {
    // A closed box 10 .. 20 x 10 .. 30, Z -4 .. 2, as a solid exporter writes it: top, bottom, walls.
    RASCH_ZAG(0, 40, 0, 40, -10, 0, 1, 1, 0.01f);
    std::vector<STL_TRI> tri;
    STL_FIXTURE_RECT(tri, 10, 10, 20, 30, 2);
    STL_FIXTURE_RECT(tri, 10, 10, 20, 30, -4, true);
    tri.push_back(STL_TRI{{{10, 10, -4}, {20, 10, -4}, {20, 10, 2}}});  // walls, edge-on from above
    tri.push_back(STL_TRI{{{10, 10, -4}, {20, 10, 2}, {10, 10, 2}}});
    std::vector<float> top;
    TOP_SURFACE(tri, top, 0);
    const HMAP_GRID_REC &g = HMAP_GRID;
    auto at = [&](int32_t i, int32_t j) { return top[static_cast<size_t>(i - 1) * g.NY + (j - 1)]; };
    EXPECT_FLOAT_EQ(at(16, 21), 2);  // x 15, y 20
    EXPECT_FLOAT_EQ(at(11, 11), 2);  // the corner (10, 10): top, bottom and wall meet
    EXPECT_FLOAT_EQ(at(21, 31), 2);  // the far corner
    EXPECT_FALSE(std::isfinite(at(10, 20)));  // x 9
    EXPECT_FALSE(std::isfinite(at(16, 32)));  // y 31
    int64_t covered = 0;
    for (float t : top) covered += std::isfinite(t);
    EXPECT_EQ(covered, 11 * 21);
}

TEST_F(TopSurface, ModelsOffTheGridLeaveItEmpty) {
    RASCH_ZAG(0, 10, 0, 10, -10, 0, 0.5f, 0.5f, 0.01f);
    std::vector<STL_TRI> tri;
    STL_FIXTURE_RECT(tri, 50, 50, 60, 60, 0);
    STL_FIXTURE_RECT(tri, -1e30f, -1e30f, -1e29f, -1e29f, 0);
    std::vector<float> top;
    TOP_SURFACE(tri, top, 2);
    for (float t : top) ASSERT_FALSE(std::isfinite(t));
    EXPECT_EQ(TOP_STATS.triangles, 0);
}

}  // namespace
