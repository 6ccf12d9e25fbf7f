// The real program with a larger height map (--cells): "Расчет детали" on the whole
// blank fills the map, machines it exactly, and the part image covers the screen as
// the image of the usual map does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"

namespace {

// A pocket outline at Z -25 and a plunge to -40 in its middle (cutter 1: flat, D 20).
const char *DEEP_CNC =
    "N10 G0 X0 Y0 Z5\r\nN20 G1 Z-25 F100\r\nN30 X60\r\nN40 Y40\r\nN50 X0\r\nN60 Y0\r\n"
    "N70 G0 Z5\r\nN80 X30 Y20\r\nN90 G1 Z-40\r\nN100 G0 Z5\r\n";

struct DUMP {
    int64_t nx = 0, ny = 0, capacity = 0;
    double xmin = 0, ymin = 0, zmin = 0, sx = 0, sz = 0;
    int h0 = 0, valid = 0;
    std::vector<int> h;
};

bool read_dump(const std::string &path, DUMP &m) {
    std::istringstream in(E2E_READ(path));
    double xmax, ymax, zmax, sy;
    int nz;
    if (!(in >> m.nx >> m.ny >> m.xmin >> m.ymin >> m.zmin >> xmax >> ymax >> zmax >> m.sx >> sy >> m.sz >> nz >> m.h0 >>
          m.valid >> m.capacity))
        return false;
    m.h.resize(size_t(m.nx * m.ny));
    for (int &v : m.h)
        if (!(in >> v)) return false;
    return true;
}

// Pixels of the graphics area in the colours of the shading ramp (blue to yellow,
// the part image) rather than the background, frame or grey blank.
int64_t part_pixels(const PNG_IMAGE_RGB &shot) {
    int64_t n = 0;
    for (int y = 1; y < 422; ++y)
        for (int x = 1; x < 638; ++x) {
            unsigned c = shot.at(x, y), r = c >> 16, g = (c >> 8) & 255, b = c & 255;
            n += !(r == g && g == b);  // every ramp colour but none of the greys
        }
    return n;
}

struct CellsRun : ::testing::Test {
    TEST_TMPDIR tmp{"cells-e2e"};
    std::string dir = tmp.path.string();
    E2E_RUN run(const std::string &extra) {
        E2E_WRITE(dir + "/PART.CNC", DEEP_CNC);
        // Path hidden, the whole blank at the default step, a picture of the part.
        return E2E_TORVELINA(dir, "45]{Enter}{Shot part.png}", extra + " --dump-hmap dump.txt PART.CNC");
    }
};

TEST_F(CellsRun, AFinerMapIsMachinedExactlyAndDrawnWhole) {
    E2E_RUN usual = run("");
    ASSERT_EQ(usual.status, 3) << usual.err;
    DUMP coarse;
    ASSERT_TRUE(read_dump(dir + "/dump.txt", coarse));
    PNG_IMAGE_RGB coarse_shot;
    ASSERT_TRUE(PNG_LOAD(dir + "/part.png", coarse_shot));

    E2E_RUN fine_run = run("--cells 4000000");
    ASSERT_EQ(fine_run.status, 3) << fine_run.err;
    DUMP fine;
    ASSERT_TRUE(read_dump(dir + "/dump.txt", fine));
    PNG_IMAGE_RGB fine_shot;
    ASSERT_TRUE(PNG_LOAD(dir + "/part.png", fine_shot));

    EXPECT_EQ(coarse.capacity, 48600);
    EXPECT_GE(fine.capacity, 4000000);
    EXPECT_LT(fine.capacity, 4000000 + 16200);
    // The default step fills the larger map: more than a million cells, up to its capacity.
    EXPECT_GT(fine.nx * fine.ny, 1000000);
    EXPECT_LE((fine.nx + 1) * (fine.ny + 1), fine.capacity);
    EXPECT_LT(fine.sx, coarse.sx / 8);
    ASSERT_EQ(fine.valid, 1);
    // The flat cutter's plunge to Z -40 lowers the cells under it to exactly that height,
    // and the pocket floor at -25 is there too.
    int lowest = fine.h0;
    for (int64_t i = 1; i + 1 < fine.nx; ++i)  // inside the ring of walls at height 0
        for (int64_t j = 1; j + 1 < fine.ny; ++j) lowest = std::min(lowest, fine.h[size_t(i * fine.ny + j)]);
    EXPECT_EQ(lowest, int((-40 - fine.zmin) / fine.sz + 0.5));
    // Away from the walls the fine map agrees with the usual one where their cells meet
    // (the usual one stamps the cutter, the fine one takes its exact envelope).
    int64_t near = 0, far = 0, compared = 0;
    for (int64_t i = 2; i + 2 < coarse.nx; ++i)
        for (int64_t j = 2; j + 2 < coarse.ny; ++j) {
            double x = coarse.xmin + double(i) * coarse.sx, y = coarse.ymin + double(j) * coarse.sx;
            int64_t fi = int64_t((x - fine.xmin) / fine.sx + 0.5), fj = int64_t((y - fine.ymin) / fine.sx + 0.5);
            int a = coarse.h[size_t(i * coarse.ny + j)], b = fine.h[size_t(fi * fine.ny + fj)];
            ++compared;
            near += std::abs(a - b) <= 10;
            far += std::abs(a - b) > 50;
        }
    // Where the walls are steep the cells' half-step apart shows; elsewhere they meet.
    EXPECT_GT(double(near), 0.85 * double(compared));
    EXPECT_LT(double(far), 0.02 * double(compared));
    EXPECT_LT(std::count(fine.h.begin(), fine.h.end(), fine.h0), int64_t(fine.h.size()) * 9 / 10);  // it was cut
    // Drawn in blocks of cells, the image covers what the usual one covers, no gaps.
    int64_t a = part_pixels(coarse_shot), b = part_pixels(fine_shot);
    EXPECT_GT(a, 20000);
    EXPECT_NEAR(double(b), double(a), 0.03 * double(a));
}

TEST_F(CellsRun, ACapacityOutOfRangeIsRefused) {
    for (const char *bad : {"--cells 100", "--cells 200000000", "--cells lots"}) {
        E2E_RUN r = run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--cells"), std::string::npos) << bad << ": " << r.err;
    }
}

}  // namespace
