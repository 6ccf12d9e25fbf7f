// The real program headless: "Расчет детали" on the whole blank and on a picked
// rectangle, its screenshots in several views against a depth-buffer rendering of
// the dumped height map, the trace at a control level, and blank and clamps in CNC.NFR.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"

namespace {

// A pocket outline at Z -5, a rapid above the blank, a ramp through Z -3 and a last rapid.
const char *PART_CNC =
    "N10 G0 X0 Y0 Z5\r\nN20 G1 Z-5 F100\r\nN30 X60\r\nN40 Y40\r\nN50 X0\r\nN60 Y0\r\n"
    "N70 G0 Z5\r\nN80 X80 Y-10\r\nN90 G1 Z-5\r\nN100 X120 Z5\r\nN110 G0 X100 Y40\r\n";

// A deep pocket outline at Z -25 and a plunge to -40 in its middle: walls that hide each other.
const char *DEEP_CNC =
    "N10 G0 X0 Y0 Z5\r\nN20 G1 Z-25 F100\r\nN30 X60\r\nN40 Y40\r\nN50 X0\r\nN60 Y0\r\n"
    "N70 G0 Z5\r\nN80 X30 Y20\r\nN90 G1 Z-40\r\nN100 G0 Z5\r\n";

// The blank after loading PART_CNC: the path's plan grown by cutter 1 (D 20), Z -50 .. 0.
const double BLANK[6] = {-20, -30, -50, 140, 60, 0};

// The same for any program's frames.
std::array<double, 6> blank_of(const std::vector<KDR_REC> &frames) {
    std::array<double, 6> b{1e30, 1e30, -50, -1e30, -1e30, 0};
    for (size_t n = 1; n < frames.size(); ++n) {
        b[0] = std::min(b[0], double(frames[n].x) - 20), b[3] = std::max(b[3], double(frames[n].x) + 20);
        b[1] = std::min(b[1], double(frames[n].y) - 20), b[4] = std::max(b[4], double(frames[n].y) + 20);
    }
    return b;
}

using MAT = std::array<std::array<double, 3>, 3>;

// The projection of the 640 x 480 screen's whole graphics area (639 x 423 window).
struct PROJ {
    MAT r;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    void uvw(double x, double y, double z, double out[3]) const {
        for (int k = 0; k < 3; ++k) out[k] = r[k][0] * x + r[k][1] * y + r[k][2] * z;
    }
    // Screen pixel of view coordinates: window centre (318, 210), drawing viewport at (1, 1).
    void pix(double u, double v, double &px, double &py) const {
        px = std::nearbyint((u - ox) / sx) + 318 + 1;
        py = 210 - std::nearbyint((v - oy) / sy) + 1;
    }
    void pix3(double x, double y, double z, int &px, int &py) const {
        double w[3], fx, fy;
        uvw(x, y, z, w);
        pix(w[0], w[1], fx, fy);
        px = int(fx), py = int(fy);
    }
};

MAT view8() {
    return MAT{{{0.866025, 0.5, 0}, {-0.25, 0.433013, 0.866025}, {0.433013, -0.75, 0.5}}};
}

// A turn about screen axis 1, 2 or 3 by the sine and cosine given, applied in front of R.
MAT turn(const MAT &r, int axis, double s, double c) {
    MAT t{};
    for (int i = 0; i < 3; ++i) t[i][i] = c;
    t[axis - 1][axis - 1] = 1;
    if (axis == 1) t[1][2] = -s, t[2][1] = s;
    if (axis == 2) t[0][2] = -s, t[2][0] = s;
    if (axis == 3) t[0][1] = -s, t[1][0] = s;
    MAT out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[i][j] += t[i][k] * r[k][j];
    return out;
}

// The view after loading: view 8 fitted to the blank's corners and the path's points.
PROJ load_view(const std::vector<KDR_REC> &frames) {
    PROJ p;
    p.r = view8();
    double umin = 1e30, umax = -1e30, vmin = 1e30, vmax = -1e30;
    auto take = [&](double x, double y, double z) {
        double w[3];
        p.uvw(x, y, z, w);
        umin = std::min(umin, w[0]), umax = std::max(umax, w[0]);
        vmin = std::min(vmin, w[1]), vmax = std::max(vmax, w[1]);
    };
    std::array<double, 6> blank = blank_of(frames);
    for (int k = 0; k < 8; ++k) take(blank[k & 1 ? 3 : 0], blank[k & 2 ? 4 : 1], blank[k & 4 ? 5 : 2]);
    for (size_t n = 1; n < frames.size(); ++n) take(frames[n].x, frames[n].y, frames[n].z);
    double aspect = double(float((172.0f / 639) / (130.0f / 479)));
    double sx = (umax - umin) / (639 - 7), sy = (vmax - vmin) / (423 - 7);
    if (aspect * sy < sx) sy = sx / aspect;
    p.sy = sy;
    p.sx = sy * aspect;
    p.ox = (umin + umax) / 2;
    p.oy = (vmin + vmax) / 2;
    return p;
}

struct HMAP_DUMPED {
    int nx = 0, ny = 0, h0 = 0, valid = 0;
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0, sx = 0, sy = 0, sz = 0;
    std::vector<int> h;  // (i - 1) * ny + (j - 1)
    int at(int i, int j) const { return h[size_t(i - 1) * ny + (j - 1)]; }
};

bool read_dump(const std::string &path, HMAP_DUMPED &m) {
    std::istringstream in(E2E_READ(path));
    int nz, cap;
    if (!(in >> m.nx >> m.ny >> m.xmin >> m.ymin >> m.zmin >> m.xmax >> m.ymax >> m.zmax >> m.sx >> m.sy >> m.sz >>
          nz >> m.h0 >> m.valid >> cap))
        return false;
    m.h.resize(size_t(m.nx) * m.ny);
    for (int &v : m.h)
        if (!(in >> v)) return false;
    return true;
}

// The part image drawn with a depth buffer from the faces the rules give, as
// palette indices per pixel of the 640 x 480 screen (0 where no face lies).
std::vector<int> reference_image(const HMAP_DUMPED &m, const PROJ &p) {
    std::vector<double> depth(640 * 480, -1e30);
    std::vector<int> colour(640 * 480, 0);
    auto corner = [&](int i, int j, double out[4]) {
        int h = m.at(i, j);
        double z = h < 0 ? m.zmin : h * m.sz + m.zmin;
        p.uvw((i - 1) * m.sx + m.xmin, (j - 1) * m.sy + m.ymin, z, out);
        out[3] = h;
    };
    auto triangle = [&](const double *a, const double *b, const double *c) {
        if (a[3] < 0 && b[3] < 0 && c[3] < 0) return;
        double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {e1[1] * e2[2] - e2[1] * e1[2], e1[2] * e2[0] - e2[2] * e1[0], e1[0] * e2[1] - e2[0] * e1[1]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double nw = len > 0 ? n[2] / len : 0;
        if (!(nw < -1e-9)) return;
        bool top = a[3] >= m.h0 && b[3] >= m.h0 && c[3] >= m.h0;
        int col = top ? 14 : int(std::nearbyint(nw * nw * 12 + 0.4)) + 1;
        const double *v[3] = {a, b, c};
        double px[3], py[3];
        for (int k = 0; k < 3; ++k) p.pix(v[k][0], v[k][1], px[k], py[k]);
        double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (area == 0) return;
        int x1 = int(std::min({px[0], px[1], px[2]})), x2 = int(std::max({px[0], px[1], px[2]}));
        int y1 = int(std::min({py[0], py[1], py[2]})), y2 = int(std::max({py[0], py[1], py[2]}));
        for (int y = std::max(y1, 0); y <= std::min(y2, 422); ++y)
            for (int x = std::max(x1, 0); x <= std::min(x2, 639); ++x) {
                double l1 = ((px[1] - x) * (py[2] - y) - (px[2] - x) * (py[1] - y)) / area;
                double l2 = ((px[2] - x) * (py[0] - y) - (px[0] - x) * (py[2] - y)) / area;
                double l3 = 1 - l1 - l2;
                if (l1 < 0 || l2 < 0 || l3 < 0) continue;
                double d = l1 * v[0][2] + l2 * v[1][2] + l3 * v[2][2];
                if (d > depth[size_t(y) * 640 + x]) {
                    depth[size_t(y) * 640 + x] = d;
                    colour[size_t(y) * 640 + x] = col;
                }
            }
    };
    for (int i = 2; i <= m.nx; ++i)
        for (int j = 2; j <= m.ny; ++j) {
            double a[4], b[4], c[4], d[4];
            corner(i - 1, j - 1, a);
            corner(i - 1, j, b);
            corner(i, j - 1, c);
            corner(i, j, d);
            if (std::fabs(b[3] - c[3]) < std::fabs(a[3] - d[3])) {
                triangle(a, b, c);
                triangle(d, c, b);
            } else {
                triangle(b, d, a);
                triangle(c, a, d);
            }
        }
    return colour;
}

// Screen colour of ramp entry k as the screenshot holds it.
unsigned ramp_rgb(int k) {
    auto level = [](int v) { return unsigned(std::lround(v * 255.0 / 63)); };
    return (level(4 * k) << 16) | (level(4 * k) << 8) | level(60 - 4 * k);
}

struct PartRun : ::testing::Test {
    TEST_TMPDIR tmp{"part-e2e"};
    std::string dir = tmp.path.string();
    E2E_RUN run(const std::string &keys, const char *program = PART_CNC) {
        E2E_WRITE(dir + "/PART.CNC", program);
        return E2E_TORVELINA(dir, keys, "--trace-text trace.txt --dump-hmap dump.txt PART.CNC");
    }
    bool shown(const std::string &text) { return E2E_READ(dir + "/trace.txt").find(text) != std::string::npos; }
};

TEST_F(PartRun, WholeBlankMatchesADepthBufferRenderingInSeveralViews) {
    // Path hidden, the whole blank at the default step, then three turns of the view.
    E2E_RUN r = run("45]{Enter}{Shot v0.png}{Down}{Down}{Shot v1.png}{Left}{Left}{Left}{Shot v2.png}"
                    "{Alt+Up}{Alt+Up}{Shot v3.png}",
                    DEEP_CNC);
    if (!shown(" Расчет изображения детали. Укажите угол")) GTEST_SKIP() << "main-menu item 5 not wired yet";
    ASSERT_EQ(r.status, 3) << r.err;
    HMAP_DUMPED m;
    ASSERT_TRUE(read_dump(dir + "/dump.txt", m));
    ASSERT_EQ(m.valid, 1);
    std::vector<KDR_REC> frames = E2E_FRAMES(dir + "/KDR.TMP");
    std::array<double, 6> blank = blank_of(frames);
    EXPECT_NEAR(m.xmin, blank[0], 1e-4);
    EXPECT_NEAR(m.ymin, blank[1], 1e-4);
    EXPECT_NEAR(m.zmin, blank[2], 1e-4);
    EXPECT_NEAR(m.zmax, blank[5], 1e-4);
    EXPECT_LE(m.xmax, blank[3] + 1e-3);
    EXPECT_GT(m.xmax, blank[3] - m.sx);
    EXPECT_NEAR(m.sx, m.sy, 1e-6);
    // The default step, enlarged only to fit the map.
    EXPECT_GE(m.sx, std::sqrt((blank[3] - blank[0]) * (blank[4] - blank[1]) / 48600) - 1e-5);
    PROJ p = load_view(frames);
    double s = std::sin(M_PI / 12), c = std::cos(M_PI / 12);
    MAT views[4];
    views[0] = p.r;
    views[1] = turn(turn(views[0], 1, s, c), 1, s, c);
    views[2] = views[1];
    for (int k = 0; k < 3; ++k) views[2] = turn(views[2], 2, s, c);
    views[3] = turn(turn(views[2], 3, s, c), 3, s, c);
    for (int v = 0; v < 4; ++v) {
        PNG_IMAGE_RGB shot;
        ASSERT_TRUE(PNG_LOAD(dir + "/v" + std::to_string(v) + ".png", shot)) << v;
        p.r = views[v];
        std::vector<int> want = reference_image(m, p);
        int faces = 0, differ = 0, shades = 0;
        std::vector<bool> seen(15, false);
        for (int y = 1; y < 422; ++y)
            for (int x = 1; x < 638; ++x) {
                int k = want[size_t(y) * 640 + x];
                if (k == 0) continue;
                ++faces;
                seen[k] = true;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        int n = want[size_t(y + dy) * 640 + x + dx];
                        near = n != 0 && shot.at(x, y) == ramp_rgb(n);
                    }
                differ += !near;
            }
        for (int k = 1; k <= 14; ++k) shades += seen[k];
        ASSERT_GT(faces, 5000) << "view " << v;
        EXPECT_GE(shades, 4) << "view " << v;
        EXPECT_LT(differ, faces / 100) << "view " << v << ": " << differ << " of " << faces;
    }
}

TEST_F(PartRun, PickedRectangleIsMachinedAsTheCutterLeavesIt) {
    // The cursor starts at the origin in steps of 10: corners (0, 0) and (50, 40), step 1.
    E2E_RUN r = run("5{Space}{Right}{Right}{Right}{Right}{Right}{Up}{Up}{Up}{Up}{Space}1{Enter}");
    if (!shown(" Расчет изображения детали. Укажите угол")) GTEST_SKIP() << "main-menu item 5 not wired yet";
    ASSERT_EQ(r.status, 3) << r.err;
    HMAP_DUMPED m;
    ASSERT_TRUE(read_dump(dir + "/dump.txt", m));
    ASSERT_EQ(m.valid, 1);
    EXPECT_EQ(m.nx, 51);
    EXPECT_EQ(m.ny, 41);
    EXPECT_NEAR(m.xmin, 0, 1e-6);
    EXPECT_NEAR(m.ymin, 0, 1e-6);
    EXPECT_NEAR(m.xmax, 50, 1e-6);
    EXPECT_NEAR(m.ymax, 40, 1e-6);
    // Three beside the pass along y = 0 at Z -5 the ball D 20 leaves -5 + 10 - sqrt(91).
    int beside = int(std::lround((-5 + 10 - std::sqrt(91.0) + 50) / 0.01));
    EXPECT_NEAR(m.at(31, 4), beside, 2);
    EXPECT_EQ(m.at(26, 21), m.h0);  // twenty from every pass: untouched
    EXPECT_EQ(m.at(1, 20), 0);      // the ring
}

TEST_F(PartRun, TraceAboveAcrossAndBelowTheLevel) {
    // Path hidden; level -3 with the grey plane (type 1), then type 2 at the tips' heights.
    E2E_RUN r = run("42-3{Enter}{Shot t1.png}3{Shot t2.png}");
    if (!shown("Контрольная плоскость Z (Esc-убрать след)")) GTEST_SKIP() << "main-menu item 2 not wired yet";
    ASSERT_EQ(r.status, 3) << r.err;
    PROJ p = load_view(E2E_FRAMES(dir + "/KDR.TMP"));
    PNG_IMAGE_RGB t1, t2;
    ASSERT_TRUE(PNG_LOAD(dir + "/t1.png", t1));
    ASSERT_TRUE(PNG_LOAD(dir + "/t2.png", t2));
    const unsigned GREY = 0x616161, BLACK = 0;
    auto at = [&](const PNG_IMAGE_RGB &img, double x, double y, double z) {
        int px, py;
        p.pix3(x, y, z, px, py);
        return img.at(px, py);
    };
    struct Probe {
        const char *name;
        double x, y;
        unsigned type1;
    };
    // Section radius at -3 of the ball D 20 five below is 6; the ramp crosses at x = 88.
    // (The ramp runs parallel to the box's far bottom edge, which projects onto it.)
    const Probe probes[] = {
        {"on the pass below the level", 30, 0, BLACK},
        {"inside the pocket, 20 from the passes", 30, 20, GREY},
        {"under the rapid above the blank", 72, -9, GREY},
        {"under the last rapid", 110, 15, GREY},
        {"on the ramp below the crossing", 84, -10, BLACK},
        {"beside the ramp above the crossing", 95, -4, GREY},
        {"plane away from the path", 130, 50, GREY},
    };
    for (const Probe &q : probes) EXPECT_EQ(at(t1, q.x, q.y, -3), q.type1) << q.name;
    // Type 2: grey footprints at the tips' heights, no plane.
    EXPECT_EQ(at(t2, 30, 0, -5), GREY);
    EXPECT_EQ(at(t2, 30, 20, -3), BLACK);
    EXPECT_EQ(at(t2, 95, -4, -3), BLACK);
}

TEST_F(PartRun, BlankAndClampReachTheSettingsFile) {
    // Xmin typed in, then a clamp from (0, 0) to (10, 0), width 30, height 4; exit with 0.
    E2E_RUN r = run("81-5{Enter}81{Space}{Right}{Space}30{Enter}4{Enter}{Esc}{Esc}{Esc}0");
    if (!shown("Прижимов ")) GTEST_SKIP() << "main-menu item 8 not wired yet";
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream nfr(E2E_READ(dir + "/CNC.NFR"));
    std::string line, box, count, clamp;
    bool after_cutters = false;
    while (std::getline(nfr, line)) {
        if (line.find(std::string(T866(" Заготовка X1"))) != std::string::npos) {
            box = line;
            after_cutters = true;
            std::getline(nfr, count);
            std::getline(nfr, clamp);
            break;
        }
    }
    ASSERT_TRUE(after_cutters) << E2E_READ(dir + "/CNC.NFR");
    std::istringstream b(box), n(count), c(clamp);
    double v[6], k[6];
    int clamps = -1;
    for (double &x : v) b >> x;
    n >> clamps;
    for (double &x : k) c >> x;
    const double want_box[6] = {-5, -30, -50, 140, 60, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], want_box[i], 1e-3) << i;
    EXPECT_EQ(clamps, 1);
    const double want_clamp[6] = {0, 0, 10, 0, 30, 4};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(k[i], want_clamp[i], 1e-3) << i;
}

}  // namespace
