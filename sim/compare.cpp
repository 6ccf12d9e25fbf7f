// Comparison of the machined part with its design model: the deviation machined - model over
// every cell, its statistics in bands of the tolerance, the move that cut deepest at the
// largest gouge, and the part image coloured by band.
#include "sim/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "sim/envelope.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "sim/topsurf.h"
#include "panel/dev.h"
#include "panel/msg.h"

// Holds the state of one comparison and everything that reads it. CMP_LOAD_MODEL fills CMP_MODEL;
// CMP_RUN turns it into a top height per cell in CMP_TOP and gathers the statistics against the
// machined height map; CMP_FIND_FRAME then replays the toolpath over the deepest cell alone to
// name the move. The band, tint, note and summary functions only read these globals, so they
// describe the last run, and the map must be machined before CMP_RUN.
CMP_STATS_T CMP_STATS;
STL_MODEL_T CMP_MODEL;
// Stored row by row from 0, cell (i, j) at (i - 1) * NY + (j - 1), while the height map's own
// linear index starts at 1. A value that is not finite marks a cell without a model above it.
std::vector<float> CMP_TOP;
bool CMP_ACTIVE = false;

namespace {

// Upper limits of the bands below the last, in tolerances.
constexpr double CMP_LIMIT[CMP_OFF] = {-3, -1, 1, 3, 10, std::numeric_limits<double>::infinity()};

// Dark and light shade of every band: reds for gouges, green within, blues for excess, grey off the model.
constexpr uint8_t CMP_RGB[CMP_BANDS][2][3] = {
    {{140, 0, 0}, {215, 25, 25}},     {{215, 80, 50}, {255, 140, 105}}, {{0, 130, 0}, {60, 205, 60}},
    {{90, 155, 225}, {150, 200, 255}}, {{30, 75, 205}, {70, 120, 250}}, {{10, 20, 120}, {30, 50, 175}},
    {{95, 95, 95}, {155, 155, 155}},
};

// Which band wins a face or a pixel with cells of several: gouges first, then the most excess.
constexpr int CMP_SEVERITY[CMP_BANDS] = {6, 5, 1, 2, 3, 4, 0};

// The outermost row and column on each side are left out of both the deviation and the touched
// test.
bool on_ring(int32_t i, int32_t j) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    return i <= 1 || j <= 1 || i >= g.NX || j >= g.NY;
}

double cell_z(int32_t i, int32_t j) {
    float x, y, z;
    HMAP_FROM_CELL(i, j, HMAP_CELL_GET(i, j), x, y, z);
    return z;
}

// ---- the move that cut deepest at a cell

struct CMP_WATCH_T {
    int32_t cell;   // linear index watched
    int32_t low;    // lowest height a move gave it
    bool hit;
};
// Shared by move_low and watch_min because the HMAP_MIN hook carries no context argument; the
// search therefore has to stay on one thread.
CMP_WATCH_T watch;

// Stands in for HMAP_MIN during a replay: it records the lowest height offered to the watched cell
// and writes nothing, so the finished map stays as it is.
void watch_min(int32_t n, int16_t h) {
    if (n != watch.cell) return;
    if (!watch.hit || h < watch.low) watch.low = h;
    watch.hit = true;
}

// Distance in plan to the segment, not to its infinite line. From (0, 0) to (10, 0), the point
// (13, 4) gives t = 1.3, clamped to 1, and distance 5. A vertical move has l2 = 0 and is measured
// from its start.
double plan_distance(const float a[3], const float b[3], double x, double y) {
    double dx = static_cast<double>(b[0]) - a[0], dy = static_cast<double>(b[1]) - a[1], l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / l2, 0.0, 1.0) : 0.0;
    double qx = a[0] + t * dx - x, qy = a[1] + t * dy - y;
    return std::sqrt(qx * qx + qy * qy);
}

// Lowest height (model units) the move gives the point, as the envelope or the stamping cuts it.
bool move_low(const float a[3], const float b[3], int tool, bool stamped, int &current, int32_t i, int32_t j,
              double x, double y, double &z) {
    const FREZA_REC &c = FREZA_TAB.cutter[tool];
    const HMAP_GRID_REC &g = HMAP_GRID;
    bool exact = !stamped && ENVELOPE_EXACT_CUTTER(c.D, c.R, c.A, c.H);
    if (exact) {
        // A generous radius, half the diameter plus the cone's spread plus one cell, that only
        // rejects distant moves cheaply; ENVELOPE_LOW makes the exact decision.
        double reach = c.D / 2.0 + (c.A > 0 ? c.H * std::tan(c.A / 57.29578) : 0.0) + std::max(g.sx, g.sy);
        if (plan_distance(a, b, x, y) > reach) return false;
        return ENVELOPE_LOW(a[0], a[1], a[2], b[0], b[1], b[2], c.D, c.R, c.A, c.H, x, y, z);
    }
    // The caller keeps current across moves, so the stamping cutter is set up again only when the
    // tool changes.
    if (tool != current) {
        current = tool;
        FREZA_UST(c.D, c.R, c.A, c.H);
    }
    double reach = (std::max(FREZA_NX, FREZA_NY) + 3) * static_cast<double>(std::max(g.sx, g.sy));
    if (plan_distance(a, b, x, y) > reach) return false;
    // The 1-based index the hooks use: with NY = 100, cell (3, 5) is 205. The product is formed in
    // 64 bits before narrowing.
    watch = CMP_WATCH_T{static_cast<int32_t>((static_cast<int64_t>(i) - 1) * g.NY + j), 0, false};
    auto saved = HMAP_MIN;
    HMAP_MIN = watch_min;
    FREZA_HOD(a[0], a[1], a[2], b[0], b[1], b[2]);
    // The hook goes back before the test below can return, or later machining would feed watch_min
    // instead of the map.
    HMAP_MIN = saved;
    if (!watch.hit) return false;
    z = watch.low * static_cast<double>(g.sz) + g.Zmin;
    return true;
}

std::string mm(double v) { return NUM_FIX(v, 0, 3); }

}  // namespace

bool CMP_LOAD_MODEL(const std::string &path, const float offset[3], std::string &error) {
    if (!STL_READ(path, CMP_MODEL, error)) return false;
    if (CMP_MODEL.tri.empty()) {
        error = path + ": the model holds no triangles";
        return false;
    }
    STL_SHIFT(CMP_MODEL, offset[0], offset[1], offset[2]);
    return true;
}

int CMP_BAND_OF(double d) {
    double t = CMP_STATS.tolerance;
    // Limits are strict below the middle band and inclusive from it upward, so both -T and +T
    // count as within. With T = 0.05, -0.2 is CMP_DEEP, -0.1 CMP_GOUGE, -0.05 CMP_WITHIN and 0.2
    // CMP_MORE; whatever passes 10T falls out of the loop as CMP_MOST.
    for (int b = 0; b < CMP_OFF - 1; ++b)
        if (b < CMP_WITHIN ? d < CMP_LIMIT[b] * t : d <= CMP_LIMIT[b] * t) return b;
    return CMP_MOST;
}

void CMP_BAND_LIMITS(int band, double &lo, double &hi) {
    double t = CMP_STATS.tolerance, inf = std::numeric_limits<double>::infinity();
    lo = band <= 0 || band >= CMP_OFF ? -inf : CMP_LIMIT[band - 1] * t;
    hi = band >= CMP_OFF ? inf : CMP_LIMIT[band] * t;
}

void CMP_BAND_RGB(int band, bool bright, uint8_t rgb[3]) {
    const uint8_t *c = CMP_RGB[std::clamp(band, 0, CMP_BANDS - 1)][bright ? 1 : 0];
    rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
}

bool CMP_DEVIATION(int32_t i, int32_t j, double &d) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (i < 1 || j < 1 || i > g.NX || j > g.NY || on_ring(i, j)) return false;
    size_t n = static_cast<size_t>(i - 1) * static_cast<size_t>(g.NY) + static_cast<size_t>(j - 1);
    // The size test also covers an empty CMP_TOP, before any comparison has run.
    if (n >= CMP_TOP.size() || !std::isfinite(CMP_TOP[n])) return false;
    d = cell_z(i, j) - CMP_TOP[n];
    return true;
}

int CMP_BAND(int32_t i, int32_t j) {
    double d;
    return CMP_DEVIATION(i, j, d) ? CMP_BAND_OF(d) : CMP_OFF;
}

void CMP_RUN(double tolerance, int threads) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    // Clears the previous frame, line and file too, so CMP_FIND_FRAME has to follow each run. The
    // tolerance is set again before the loop because CMP_BAND_OF reads it from here.
    CMP_STATS = CMP_STATS_T{};
    CMP_STATS_T &s = CMP_STATS;
    s.tolerance = tolerance;
    TOP_SURFACE(CMP_MODEL.tri, CMP_TOP, threads);
    const double area = static_cast<double>(g.sx) * g.sy;
    double lowest = 0, highest = 0;
    for (int32_t i = 1; i <= g.NX; ++i)
        for (int32_t j = 1; j <= g.NY; ++j) {
            // Tested before the deviation, so that cutting outside the model's plan also counts as
            // touching the blank.
            if (!on_ring(i, j) && HMAP_CELL_GET(i, j) < g.h0) s.touched = true;
            double d;
            if (!CMP_DEVIATION(i, j, d)) {
                ++s.band_cells[CMP_OFF];
                continue;
            }
            ++s.cells;
            ++s.band_cells[CMP_BAND_OF(d)];
            // Only cells beyond the tolerance count, but with their full deviation: d = -0.2 on a
            // 0.5 x 0.5 cell adds area 0.25 and volume 0.05.
            if (d < -tolerance) s.gouge_area += area, s.gouge_volume += -d * area;
            if (d > tolerance) s.excess_area += area, s.excess_volume += d * area;
            float x, y, z;
            HMAP_FROM_CELL(i, j, HMAP_CELL_GET(i, j), x, y, z);
            // Any negative deviation qualifies, even within the tolerance, so have_gouge can be
            // set while gouge_area is 0. Equal depths keep the first cell met.
            if (d < 0 && (!s.have_gouge || d < lowest)) {
                lowest = d, s.have_gouge = true;
                s.gouge_depth = -d, s.gouge_x = x, s.gouge_y = y, s.gouge_z = z, s.gouge_i = i, s.gouge_j = j;
            }
            if (d > 0 && (!s.have_excess || d > highest)) {
                highest = d, s.have_excess = true;
                s.excess_height = d, s.excess_x = x, s.excess_y = y, s.excess_z = z;
            }
        }
    s.model_on_blank = s.cells > 0;
}

void CMP_FIND_FRAME(bool stamped) {
    CMP_STATS_T &s = CMP_STATS;
    // Reset first, so that each early return leaves the frame unknown. Fewer than two frames make
    // no move, as frame 1 only gives the start position.
    s.gouge_frame = 0, s.gouge_line = 0, s.gouge_file = -1;
    if (!s.have_gouge || KDR_COUNT < 2) return;
    float px, py, pz;
    // Only the cell's X and Y are wanted; the height 0 is a filler and pz goes unused.
    HMAP_FROM_CELL(s.gouge_i, s.gouge_j, 0, px, py, pz);
    float a[3], b[3], feed;
    int kind, tool, current = -1;
    double best = 0;
    KDR_GET(1, a[0], a[1], a[2], feed, kind, tool);
    for (int32_t k = 2; k <= KDR_COUNT; ++k) {
        KDR_GET(k, b[0], b[1], b[2], feed, kind, tool);
        double z;
        // The first move reaching the lowest height is the one that cut it; later ones only met it.
        if (move_low(a, b, FREZA_TOOL_OF(tool), stamped, current, s.gouge_i, s.gouge_j, px, py, z) &&
            (s.gouge_frame == 0 || z < best)) {
            best = z;
            s.gouge_frame = k;
        }
        // Done for every frame, also when the move missed the cell, since the next move starts
        // here.
        std::copy(b, b + 3, a);
    }
    if (s.gouge_frame == 0) return;
    s.gouge_line = KDR_LINE(s.gouge_frame);
    s.gouge_file = KDR_FILE(s.gouge_frame);
}

// ---- the interactive program

std::string CMP_SUMMARY() {
    const CMP_STATS_T &s = CMP_STATS;
    if (s.cells == 0) return std::string(T866(" Модель вне заготовки: сравнивать нечего"));
    std::string excess = s.have_excess ? std::string(T866("припуск ")) + mm(s.excess_height) + std::string(T866(" мм"))
                                       : std::string(T866("припуска нет"));
    // On an untouched blank a cell below the model is no cut of the program, so only the excess is
    // reported.
    if (!s.touched) return std::string(T866(" Программа не касается заготовки; ")) + excess;
    std::string gouge = std::string(T866(" Зарезов нет"));
    if (s.have_gouge) {
        gouge = std::string(T866(" Зарез ")) + mm(s.gouge_depth) + std::string(T866(" мм X ")) + mm(s.gouge_x) + " Y " +
                mm(s.gouge_y);
        if (s.gouge_frame > 0) gouge += std::string(T866(" кадр ")) + NUM_INT(s.gouge_frame, 0);
    }
    return gouge + "; " + excess;
}

void CMP_RASCH_OBR() {
    SOOBSH(0, T866(" Расчет изображения детали"));
    ENVELOPE_RASCH_OBR(0);
    // The tolerance is passed by value and so survives the reset of CMP_STATS inside. The map must
    // be complete by now, and the frame search needs the deepest cell found here.
    CMP_RUN(CMP_STATS.tolerance, 0);
    CMP_FIND_FRAME(false);
    CMP_ACTIVE = true;
    SOOBSH(1, CMP_SUMMARY());
}

void CMP_PALETTE() {
    for (int band = 0; band < CMP_BANDS; ++band)
        for (int bright = 0; bright < 2; ++bright) {
            // Registers 1 to 14, leaving 0 and 15 alone; CMP_WITHIN gets 5 dark and 6 light. The
            // 8-bit colours are scaled to the DAC's 0 .. 63 with rounding, so 140 becomes 35.
            int reg = 1 + 2 * band + bright;
            const uint8_t *c = CMP_RGB[band][bright];
            DEV_DAC(reg, (c[0] * 63 + 127) / 255, (c[1] * 63 + 127) / 255, (c[2] * 63 + 127) / 255);
            DEV_PALREG(reg, reg);
        }
}

// Both arguments index the severity table and must be valid bands. CMP_GOUGE (5) beats CMP_MOST
// (4); on a tie a is returned.
int CMP_WORSE(int a, int b) { return CMP_SEVERITY[b] > CMP_SEVERITY[a] ? b : a; }

int CMP_TINT(int32_t i, int32_t j, int shade) {
    int worst = CMP_OFF;
    // Corners off the grid, such as i - 1 = 0, come back as CMP_OFF and cannot outrank a compared
    // one.
    for (int32_t di = -1; di <= 0; ++di)
        for (int32_t dj = -1; dj <= 0; ++dj) {
            worst = CMP_WORSE(worst, CMP_BAND(i + di, j + dj));
        }
    // The untouched top (14) and faces turned to the viewer take the light shade.
    return 1 + 2 * worst + (shade >= 8 ? 1 : 0);
}

std::string CMP_NOTE_AT(float x, float y) {
    if (!CMP_ACTIVE || !HMAP_GRID.valid) return "";
    int32_t i, j;
    int16_t h;
    // The height 0 is a filler, as only i and j are used. A point off the grid or on its outer
    // ring is turned away by CMP_DEVIATION and reported as off the model.
    HMAP_TO_CELL(x, y, 0, i, j, h);
    double d;
    if (!CMP_DEVIATION(i, j, d)) return std::string(T866(" Отклонение от модели: точка вне модели"));
    return std::string(T866(" Отклонение от модели ")) + NUM_FIX(d, 0, 3) + std::string(T866(" мм"));
}
