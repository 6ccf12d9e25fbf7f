// Part image: the corner-depth table, the diagonal split and face colours, the
// pixels of a machined map in plan, the back-to-front walk against a depth-buffer
// rendering written here from the rules, and the command's picks and step prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/blank.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "sim/sled.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/font.h"
#include "view/view.h"

namespace {

// ---- the corner-depth table

struct OrderCase {
    float a, b, c, d;
    int row;
};

// Depths chosen by hand so that exactly the wanted row is the first that holds.
const OrderCase ORDER_CASES[] = {
    {0, 2, 1, 3, 0}, {0, 1, 2, 3, 1}, {2, 0, 3, 1, 2}, {1, 0, 3, 2, 3},
    {2, 3, 0, 1, 4}, {1, 3, 0, 2, 5}, {3, 1, 2, 0, 6}, {3, 2, 1, 0, 7},
};

TEST(ImageOrder, EachCornerDepthCaseSelectsItsRow) {
    for (const OrderCase &c : ORDER_CASES)
        EXPECT_EQ(DET_ORDER_OF(c.a, c.b, c.c, c.d), c.row) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

// For a flat grid (a + d = b + c) the walk must start at the farthest corner and
// run its inner loop toward the farther of that corner's two neighbours.
TEST(ImageOrder, RowsStartFarthestAndRunInnerTowardTheFartherNeighbour) {
    for (int k = 0; k < 8; ++k) {
        double phi = (22.5 + 45.0 * k) * M_PI / 180;
        // Corners of a 10 x 10 grid seen along (sin phi sin t, -cos phi sin t, cos t).
        auto depth = [&](double x, double y) { return x * std::sin(phi) * 0.8 - y * std::cos(phi) * 0.8; };
        float dep[4] = {float(depth(0, 0)), float(depth(10, 0)), float(depth(0, 10)), float(depth(10, 10))};
        int start = int(std::min_element(dep, dep + 4) - dep);
        bool start_i_high = start == 1 || start == 3, start_j_high = start == 2 || start == 3;
        int along_i = start ^ 1, along_j = start ^ 2;  // neighbour across i, across j
        bool inner_is_i = dep[along_i] < dep[along_j];
        const DET_ORDER_ROW &r = DET_ORDER[DET_ORDER_OF(dep[0], dep[1], dep[2], dep[3])];
        EXPECT_EQ(r.i_high, start_i_high) << "azimuth " << k;
        EXPECT_EQ(r.j_high, start_j_high) << "azimuth " << k;
        EXPECT_EQ(r.outer_i, !inner_is_i) << "azimuth " << k;
    }
}

// ---- split and colours

struct SplitCase {
    int32_t a, b, c, d;
    bool bc;
};
const SplitCase SPLIT_CASES[] = {
    {0, 5, 5, 9, true},     // B-C level, A-D steep
    {0, 5, 0, 5, false},    // both diagonals differ by 5: A-D
    {10, 0, 9, 10, false},  // |B-C| 9 above |A-D| 0
    {-3, 7, 6, 100, true},
    {32000, 0, 0, -32000, true},  // differences beyond 16 bits
};

TEST(ImageSplit, DiagonalWithTheSmallerHeightDifference) {
    for (const SplitCase &s : SPLIT_CASES)
        EXPECT_EQ(DET_SPLIT_BC(s.a, s.b, s.c, s.d), s.bc) << s.a << " " << s.b << " " << s.c << " " << s.d;
}

struct ColourCase {
    float nw;
    bool top;
    int colour;
};
// round(n^2 * 12 + 0.4) + 1 worked by hand.
const ColourCase COLOUR_CASES[] = {
    {-1, false, 13}, {-0.0001f, false, 1}, {-0.5f, false, 4}, {-0.70710678f, false, 7},
    {-0.9f, false, 11}, {-1, true, 14}, {-0.2f, true, 14},
};

TEST(ImageSplit, FaceColourFromTheDepthOfItsNormal) {
    for (const ColourCase &c : COLOUR_CASES) EXPECT_EQ(DET_COLOUR(c.nw, c.top), c.colour) << c.nw;
}

TEST(ImageSplit, DefaultStepFillsTheCapacity) {
    EXPECT_FLOAT_EQ(DET_DEFAULT_STEP(0, 300, 0, 200, 48600), std::sqrt(60000.0f / 48600));
    EXPECT_FLOAT_EQ(DET_DEFAULT_STEP(5, 5, 0, 200, 48600), 0.1f);
    EXPECT_FLOAT_EQ(DET_DEFAULT_STEP(0, 10, 3, 3, 48600), 0.1f);
}

// ---- drawing

// A 60 x 60 grid at step 1 over 0..59, blank Z -10..0 (h0 1000).
struct ImageScreen : UI_FIXTURE {
    void SetUp() override {
        UI_FIXTURE::SetUp();
        HMAP_INIT();
        HMAP_ALLOC(2);
        RASCH_ZAG(0, 59, 0, 59, -10, 0, 1, 1, 0.01f);
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 0.25f;
        VIEW_STATE.off_x = VIEW_STATE.off_y = 30;
        VIEW_INNER();
        DEV_CLEAR();
    }
    void TearDown() override {
        HMAP_INIT();
        UI_FIXTURE::TearDown();
    }
    void fill(int i1, int i2, int j1, int j2, int h) {
        for (int i = i1; i <= i2; ++i)
            for (int j = j1; j <= j2; ++j) HMAP_CELL_SET(i, j, static_cast<int16_t>(h));
    }
    int at(float x, float y, float z) {
        int16_t sx, sy;
        WID_EKR(x, y, z, sx, sy);
        return RAST_GET(sx + VIEW_STATE.x0 + 1, sy + VIEW_STATE.y0 + 1);
    }
    // Pixels of the graphics area that are not the background.
    int painted() {
        int n = 0;
        for (int y = 0; y < SCREEN_LAYOUT.panel_top; ++y)
            for (int x = 0; x < RAST.width; ++x) n += RAST_GET(x, y) != 0;
        return n;
    }
    // Turns the view and centres the map's middle in the window.
    void view(double azimuth_deg, double elevation_deg) {
        double p = azimuth_deg * M_PI / 180, t = elevation_deg * M_PI / 180;
        double u[3] = {std::cos(p), std::sin(p), 0};
        double v[3] = {-std::sin(p) * std::sin(t), std::cos(p) * std::sin(t), std::cos(t)};
        double w[3] = {std::sin(p) * std::cos(t), -std::cos(p) * std::cos(t), std::sin(t)};
        for (int k = 0; k < 3; ++k) {
            VIEW_STATE.r[0][k] = u[k];
            VIEW_STATE.r[1][k] = v[k];
            VIEW_STATE.r[2][k] = w[k];
        }
        WID_UV(29.5f, 29.5f, -5, VIEW_STATE.off_x, VIEW_STATE.off_y);
    }
};

TEST_F(ImageScreen, PlanOfTopPocketRampAndHole) {
    int h0 = HMAP_GRID.h0;
    ASSERT_EQ(h0, 1000);
    fill(5, 15, 5, 50, h0 - 500);                            // a flat pocket floor
    for (int i = 20; i <= 40; ++i) fill(i, i, 5, 50, h0 - 50 * (i - 20));  // ramp 0.5 per cell
    fill(45, 55, 20, 40, -100);                              // cut through the bottom
    RIS_DET();
    EXPECT_EQ(at(30, 55, 0), 14);    // untouched top
    EXPECT_EQ(at(10, 30, -5), 13);   // floor faces the viewer squarely
    // Slope 0.5: unit normal depth 1 / sqrt(1 + 1 / 4), squared 4 / 5: round(10.0) + 1.
    EXPECT_EQ(at(30, 30, -5), 11);
    EXPECT_EQ(at(50, 30, -10), 0);   // the hole stays open
    EXPECT_EQ(RAST.colour, 15);
}

TEST_F(ImageScreen, SteepRampAtFortyFiveDegrees) {
    int h0 = HMAP_GRID.h0;
    for (int i = 20; i <= 28; ++i) fill(i, i, 5, 50, h0 - 100 * (i - 20));  // 1 down per cell
    fill(29, 40, 5, 50, h0 - 800);
    RIS_DET();
    EXPECT_EQ(at(24, 30, -4), 7);  // n^2 = 1/2: round(6.4) + 1
    EXPECT_EQ(at(34, 30, -8), 13);
}

TEST_F(ImageScreen, NothingWhileTheMapIsNotValid) {
    HMAP_GRID.valid = false;
    RIS_DET();
    EXPECT_EQ(painted(), 0);
    EXPECT_EQ(RAST.colour, 15);
}

TEST_F(ImageScreen, SeenFromBelowNothingFacesTheViewer) {
    fill(20, 30, 20, 30, 300);
    view(30, -90);
    RIS_DET();
    EXPECT_EQ(painted(), 0);
    view(30, 85);
    RIS_DET();
    EXPECT_GT(painted(), 20000);
}

TEST_F(ImageScreen, AWaitingKeyStopsTheImage) {
    INPUT_PUSH_KEY('x', 0);
    RIS_DET();
    EXPECT_LT(painted(), 40);  // one cell at most
    EXPECT_TRUE(INPUT_HAS_KEY());
    INPUT_RESET();
}

// Depth-buffer rendering of the same faces: the painter's walk must agree with it
// except along face borders, where the outlines of the filled triangles differ.
struct ZBUF {
    int w, h;
    std::vector<double> depth;
    std::vector<uint8_t> colour;
};

void zbuf_triangle(ZBUF &z, const double p[3][3], int colour) {
    const VIEW_STATE_T &s = VIEW_STATE;
    double px[3], py[3];
    for (int k = 0; k < 3; ++k) {
        px[k] = std::nearbyint((p[k][0] - s.off_x) / s.scale_x) + s.cx;
        py[k] = s.cy - std::nearbyint((p[k][1] - s.off_y) / s.scale_y);
    }
    double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (area == 0) return;
    int x1 = int(std::floor(std::min({px[0], px[1], px[2]}))), x2 = int(std::ceil(std::max({px[0], px[1], px[2]})));
    int y1 = int(std::floor(std::min({py[0], py[1], py[2]}))), y2 = int(std::ceil(std::max({py[0], py[1], py[2]})));
    for (int y = std::max(y1, 0); y <= std::min(y2, z.h - 1); ++y)
        for (int x = std::max(x1, 0); x <= std::min(x2, z.w - 1); ++x) {
            double l1 = ((px[1] - x) * (py[2] - y) - (px[2] - x) * (py[1] - y)) / area;
            double l2 = ((px[2] - x) * (py[0] - y) - (px[0] - x) * (py[2] - y)) / area;
            double l3 = 1 - l1 - l2;
            if (l1 < 0 || l2 < 0 || l3 < 0) continue;
            double d = l1 * p[0][2] + l2 * p[1][2] + l3 * p[2][2];
            size_t n = size_t(y) * z.w + x;
            if (d > z.depth[n]) {
                z.depth[n] = d;
                z.colour[n] = uint8_t(colour);
            }
        }
}

ZBUF zbuf_render() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    const VIEW_STATE_T &s = VIEW_STATE;
    ZBUF z{s.w - 1, s.h - 1, {}, {}};
    z.depth.assign(size_t(z.w) * z.h, -1e30);
    z.colour.assign(size_t(z.w) * z.h, 0);
    auto corner = [&](int i, int j, double out[3], int &h) {
        h = HMAP_CELL_GET(i, j);
        double x = (i - 1) * double(g.sx) + g.Xmin, y = (j - 1) * double(g.sy) + g.Ymin;
        double zz = h < 0 ? g.Zmin : h * double(g.sz) + g.Zmin;
        for (int k = 0; k < 3; ++k) out[k] = s.r[k][0] * x + s.r[k][1] * y + s.r[k][2] * zz;
    };
    for (int i = 2; i <= g.NX; ++i)
        for (int j = 2; j <= g.NY; ++j) {
            double q[4][3];
            int hq[4];
            corner(i - 1, j - 1, q[0], hq[0]);
            corner(i - 1, j, q[1], hq[1]);
            corner(i, j - 1, q[2], hq[2]);
            corner(i, j, q[3], hq[3]);
            int tri[2][3];
            if (std::abs(hq[1] - hq[2]) < std::abs(hq[0] - hq[3])) {
                int t[2][3] = {{0, 1, 2}, {3, 2, 1}};
                std::copy(&t[0][0], &t[0][0] + 6, &tri[0][0]);
            } else {
                int t[2][3] = {{1, 3, 0}, {2, 0, 3}};
                std::copy(&t[0][0], &t[0][0] + 6, &tri[0][0]);
            }
            for (auto &t : tri) {
                int ha = hq[t[0]], hb = hq[t[1]], hc = hq[t[2]];
                if (ha < 0 && hb < 0 && hc < 0) continue;
                double e1[3], e2[3];
                for (int k = 0; k < 3; ++k) {
                    e1[k] = q[t[1]][k] - q[t[0]][k];
                    e2[k] = q[t[2]][k] - q[t[0]][k];
                }
                double n[3] = {e1[1] * e2[2] - e2[1] * e1[2], e1[2] * e2[0] - e2[2] * e1[0],
                               e1[0] * e2[1] - e2[0] * e1[1]};
                double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                double nw = len > 0 ? n[2] / len : 0;
                if (!(nw < -1e-9)) continue;
                bool top = ha >= g.h0 && hb >= g.h0 && hc >= g.h0;
                int colour = top ? 14 : int(std::nearbyint(nw * nw * 12 + 0.4)) + 1;
                double p[3][3];
                for (int v = 0; v < 3; ++v) std::copy(q[t[v]], q[t[v]] + 3, p[v]);
                zbuf_triangle(z, p, colour);
            }
        }
    return z;
}

// A machined part: a pocket with a round boss in it and a sloped groove.
void machine_part() {
    int h0 = HMAP_GRID.h0;
    for (int i = 1; i <= HMAP_GRID.NX; ++i)
        for (int j = 1; j <= HMAP_GRID.NY; ++j) {
            double x = i - 1, y = j - 1;
            int h = h0;
            if (x > 8 && x < 40 && y > 8 && y < 50) h = h0 - 600;
            double r = std::hypot(x - 24, y - 29);
            if (r < 9) h = h0 - 600 + int(600 * std::sqrt(1 - r * r / 81));
            if (x > 44 && x < 52 && y > 5) h = h0 - int(15 * (y - 5));
            if (HMAP_CELL_GET(i, j) > h) HMAP_CELL_SET(i, j, static_cast<int16_t>(h));
        }
}

TEST_F(ImageScreen, BackToFrontAgreesWithADepthBufferInEveryCornerCase) {
    machine_part();
    for (int k = 0; k < 8; ++k) {
        double azimuth = 22.5 + 45.0 * k;
        view(azimuth, 40);
        DEV_CLEAR();
        RIS_DET();
        ZBUF z = zbuf_render();
        // A pixel agrees when the reference shows its colour there or next to it:
        // outlines and rounding move face borders by a pixel, a wrong order moves whole faces.
        int differ = 0, drawn = 0;
        for (int y = 0; y < z.h; ++y)
            for (int x = 0; x < z.w; ++x) {
                int got = RAST_GET(x + VIEW_STATE.x0 + 1, y + VIEW_STATE.y0 + 1);
                drawn += z.colour[size_t(y) * z.w + x] != 0;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        int xx = x + dx, yy = y + dy;
                        near = xx >= 0 && yy >= 0 && xx < z.w && yy < z.h && z.colour[size_t(yy) * z.w + xx] == got;
                    }
                differ += !near;
            }
        ASSERT_GT(drawn, 20000) << "azimuth " << azimuth;
        EXPECT_LT(differ, drawn / 200) << "azimuth " << azimuth << ": " << differ << " of " << drawn;
    }
}

// ---- the command

int redraws = 0;
void count_redraw() { ++redraws; }
int machined = 0;
void count_machining() { ++machined; }
std::vector<std::string> messages;
void keep_message(int, std::string_view text) { messages.emplace_back(text); }
std::vector<std::string> texts;
void keep_text(const std::string &text, int, int, int, int, int, int) { texts.push_back(text); }

// The value the last step prompt offered: "Шаг сетки " + old value + " = ".
float offered_step() {
    std::string head(T866("Шаг сетки "));
    for (auto t = texts.rbegin(); t != texts.rend(); ++t)
        if (t->compare(0, head.size(), head) == 0) return std::stof(t->substr(head.size()));
    return -1;
}

struct ImageCommand : UI_FIXTURE {
    void (*saved_ris)() = WID_RIS;
    void (*saved_obr)() = RASCH_OBR_HOOK;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        HMAP_INIT();
        HMAP_ALLOC(2);
        ZAG_INIT();
        SLED_INIT();
        KDR_COUNT = 0;
        WID_RIS = count_redraw;
        RASCH_OBR_HOOK = count_machining;
        SOOBSH_TRACE = keep_message;
        TEXT_TRACE = keep_text;
        redraws = machined = 0;
        messages.clear();
        texts.clear();
    }
    void TearDown() override {
        WID_RIS = saved_ris;
        RASCH_OBR_HOOK = saved_obr;
        SOOBSH_TRACE = nullptr;
        TEXT_TRACE = nullptr;
        DET_FORGET();
        HMAP_INIT();
        UI_FIXTURE::TearDown();
    }
    bool said(std::string_view text) {
        return std::find(messages.begin(), messages.end(), std::string(text)) != messages.end();
    }
};

// The offered step: at least the one of as many cells as the map holds, at most a little
// larger, and one the grid lays as it is (so taking it is never an enlarged step).
void expect_default_fits(double formula) {
    EXPECT_GE(offered_step(), formula - 1e-6);
    EXPECT_LE(offered_step(), formula * 1.02);
    EXPECT_NEAR(HMAP_GRID.sx, offered_step(), 1e-5);  // as shown, to the prompt's digits
}

TEST_F(ImageCommand, WholeBlankWithTheDefaultStep) {
    keys("]{Enter}");
    RASCH_DET();
    const HMAP_GRID_REC &g = HMAP_GRID;
    EXPECT_FLOAT_EQ(g.X1, -10);
    EXPECT_FLOAT_EQ(g.X2, 300);
    EXPECT_FLOAT_EQ(g.Y1, -10);
    EXPECT_FLOAT_EQ(g.Y2, 200);
    EXPECT_FLOAT_EQ(g.Z1, -50);
    EXPECT_FLOAT_EQ(g.Z2, 0);
    EXPECT_FLOAT_EQ(g.sz, 0.01f);
    // The step that makes 310 x 210 about as many cells as the map holds, square cells, taken
    // up to one the grid holds: the grid keeps it as offered.
    expect_default_fits(std::sqrt(310.0 * 210.0 / 48600.0));
    EXPECT_FLOAT_EQ(g.sx, g.sy);
    EXPECT_LE((g.NX + 1) * (g.NY + 1), HMAP_CAPACITY);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(machined, 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(SLED_STATE.type, 0);
    // The ramp is loaded: colour 1 dark blue (4, 4, 56), colour 14 yellow (56, 56, 4).
    const uint8_t *c1 = RAST.dac[RAST.palreg[1]], *c14 = RAST.dac[RAST.palreg[14]];
    EXPECT_EQ(c1[0], 4);
    EXPECT_EQ(c1[2], 56);
    EXPECT_EQ(c14[0], 56);
    EXPECT_EQ(c14[2], 4);
}

TEST_F(ImageCommand, EnterAtTheFirstPickAlsoTakesTheWholeBlank) {
    keys("{Enter}{Enter}");
    RASCH_DET();
    EXPECT_FLOAT_EQ(HMAP_GRID.X2, 300);
    EXPECT_EQ(machined, 1);
}

TEST_F(ImageCommand, PickedRectangleInEitherCornerOrder) {
    // Cursor from the origin in steps of 10: first (30, 20), then (0, 0).
    keys("{Right}{Right}{Right}{Up}{Up}{Space}{Left}{Left}{Left}{Down}{Down}{Space}{Enter}");
    RASCH_DET();
    const HMAP_GRID_REC &g = HMAP_GRID;
    EXPECT_FLOAT_EQ(g.X1, 0);
    EXPECT_FLOAT_EQ(g.X2, 30);
    EXPECT_FLOAT_EQ(g.Y1, 0);
    EXPECT_FLOAT_EQ(g.Y2, 20);
    expect_default_fits(std::sqrt(600.0 / 48600.0));
    EXPECT_TRUE(said(T866(" Расчет изображения детали. Укажите другой угол - Пробел")));
}

TEST_F(ImageCommand, SameXFallsBackToTheBlankRange) {
    keys("{Space}{Up}{Up}{Space}5{Enter}");
    RASCH_DET();
    const HMAP_GRID_REC &g = HMAP_GRID;
    EXPECT_FLOAT_EQ(g.X1, -10);
    EXPECT_FLOAT_EQ(g.X2, 300);
    EXPECT_FLOAT_EQ(g.Y1, 0);
    EXPECT_FLOAT_EQ(g.Y2, 20);
    EXPECT_FLOAT_EQ(g.sx, 5);
}

TEST_F(ImageCommand, EscapeAtTheFirstPickChangesNothing) {
    for (const char *k : {"{Esc}", "["}) {
        keys(k);
        RASCH_DET();
        EXPECT_FALSE(HMAP_GRID.valid) << k;
        EXPECT_EQ(machined, 0) << k;
        EXPECT_EQ(SLED_STATE.type, 1) << k;
    }
}

TEST_F(ImageCommand, CancelledStepChangesNothing) {
    keys("]{Esc}");
    RASCH_DET();
    EXPECT_FALSE(HMAP_GRID.valid);
    EXPECT_EQ(machined, 0);
    EXPECT_EQ(HMAP_GRID.NX, 0);
}

TEST_F(ImageCommand, StepOfZeroOrLessIsRefusedAndAskedAgain) {
    keys("]0{Enter}-2{Enter}{Enter}");
    RASCH_DET();
    EXPECT_TRUE(said(T866("Шаг сетки должен быть больше 0")));
    // The default is offered again and accepted with the empty input.
    expect_default_fits(std::sqrt(310.0 * 210.0 / 48600.0));
    EXPECT_TRUE(HMAP_GRID.valid);
    EXPECT_EQ(machined, 1);
}

}  // namespace
