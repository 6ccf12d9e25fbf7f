// Part image: the command that builds and machines the height map, and its
// drawing as a shaded surface of triangles painted back to front.
#include "sim/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "sim/blank.h"
#include "sim/envelope.h"
#include "sim/hmap.h"
#include "sim/sled.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "panel/progress.h"
#include "view/cmd.h"
#include "view/cursor.h"
#include "view/view.h"

void (*RASCH_OBR_HOOK)() = RASCH_OBR;
void (*DET_PALETTE)() = PAL_RAMP;
int (*DET_TINT)(int32_t i, int32_t j, int colour) = nullptr;

// Start at the farthest corner, the inner loop running toward the farther of its
// two neighbours; the tests are tried in this order, the first that holds decides.
const DET_ORDER_ROW DET_ORDER[8] = {
    {{{0, 2}, {2, 1}, {0, 3}}, false, false, true},   // a < c, c < b, a < d
    {{{0, 1}, {1, 2}, {0, 3}}, false, false, false},  // a < b, b < c, a < d
    {{{1, 3}, {3, 0}, {1, 2}}, true, false, true},    // b < d, d < a, b < c
    {{{1, 0}, {0, 3}, {1, 2}}, true, false, false},   // b < a, a < d, b < c
    {{{2, 3}, {3, 0}, {2, 0}}, false, true, false},   // c < d, d < a, c < a
    {{{2, 0}, {0, 3}, {2, 1}}, false, true, true},    // c < a, a < d, c < b
    {{{3, 1}, {1, 2}, {3, 0}}, true, true, true},     // d < b, b < c, d < a
    {{{0, 0}, {0, 0}, {0, 0}}, true, true, false},    // otherwise
};

namespace {

// A corner of a cell in view coordinates and screen pixels, with its stored height.
struct DET_VERTEX {
    int32_t i, j;
    float u, v, w;
    int16_t sx, sy;
    int32_t h;
};

// Material cut below the blank's bottom is drawn at the bottom.
DET_VERTEX det_vertex(int32_t i, int32_t j) {
    DET_VERTEX p;
    p.i = i;
    p.j = j;
    p.h = HMAP_CELL_GET(i, j);
    float x, y, z;
    HMAP_FROM_CELL(i, j, p.h < 0 ? 0 : p.h, x, y, z);
    WID_UVW(x, y, z, p.u, p.v, p.w);
    WID_UV_TO_PIX(p.u, p.v, p.sx, p.sy);
    return p;
}

// Neighbouring cells of the walk share two corners: the last cell's four are
// kept so each corner is projected about once.
struct DET_CACHE {
    DET_VERTEX last[4];
    bool filled = false;
};

DET_VERTEX det_corner(DET_CACHE &cache, int32_t i, int32_t j) {
    if (cache.filled)
        for (const DET_VERTEX &p : cache.last)
            if (p.i == i && p.j == j) return p;
    return det_vertex(i, j);
}

void det_triangle(const DET_VERTEX &p1, const DET_VERTEX &p2, const DET_VERTEX &p3) {
    if (p1.h < 0 && p2.h < 0 && p3.h < 0) return;  // cut through: the hole stays open
    float au = p2.u - p1.u, av = p2.v - p1.v, aw = p2.w - p1.w;
    float bu = p3.u - p1.u, bv = p3.v - p1.v, bw = p3.w - p1.w;
    float nu = av * bw - bv * aw, nv = aw * bu - bw * au, nw = au * bv - bu * av;
    float len = std::sqrt(nu * nu + nv * nv + nw * nw);
    if (len != 0) nw /= len;
    if (!(nw < 0)) return;  // turned away from the viewer
    int16_t h0 = HMAP_GRID.h0;
    bool top = p1.h >= h0 && p2.h >= h0 && p3.h >= h0;
    const DEV_POINT pts[3] = {{p1.sx, p1.sy}, {p2.sx, p2.sy}, {p3.sx, p3.sy}};
    int colour = DET_COLOUR(nw, top);
    if (DET_TINT) colour = DET_TINT(std::max({p1.i, p2.i, p3.i}), std::max({p1.j, p2.j, p3.j}), colour);
    DEV_COLOR(colour);
    DEV_FILLPOLY(3, pts);
}

// The square between cells (ia, ja) A, (ia, j) B, (i, ja) C and (i, j) D: neighbours,
// or the corners of a block of cells on a large map.
void det_cell(DET_CACHE &cache, int32_t ia, int32_t i, int32_t ja, int32_t j) {
    DET_VERTEX a = det_corner(cache, ia, ja), b = det_corner(cache, ia, j);
    DET_VERTEX c = det_corner(cache, i, ja), d = det_corner(cache, i, j);
    if (DET_SPLIT_BC(a.h, b.h, c.h, d.h)) {
        det_triangle(a, b, c);
        det_triangle(d, c, b);
    } else {
        det_triangle(b, d, a);
        det_triangle(c, a, d);
    }
    cache.last[0] = a, cache.last[1] = b, cache.last[2] = c, cache.last[3] = d;
    cache.filled = true;
}

float det_corner_depth(int32_t i, int32_t j) {
    float x, y, z, u, v, w;
    HMAP_FROM_CELL(i, j, HMAP_CELL_GET(i, j), x, y, z);
    WID_UVW(x, y, z, u, v, w);
    return w;
}

// Cells a block of the drawing spans along each side: 1, each cell drawn, unless the map
// has more than DET_FINE_CELLS and its cells are smaller than a pixel; then blocks of
// cells as near a pixel as whole cells make them, no larger.
int32_t det_block() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (int64_t(g.NX) * g.NY <= DET_FINE_CELLS) return 1;
    double pixel = std::min(VIEW_STATE.scale_x, VIEW_STATE.scale_y), cell = std::max(g.sx, g.sy);
    if (!(cell > 0) || !(pixel > cell)) return 1;
    double k = std::floor(pixel / cell);
    return k > 1 << 20 ? 1 << 20 : static_cast<int32_t>(k);
}

// The corners along one side: first - 1, then every k-th cell, and last itself.
std::vector<int32_t> det_lattice(int32_t first, int32_t last, int32_t k) {
    std::vector<int32_t> at;
    for (int64_t n = int64_t(first) - 1; n < last; n += k) at.push_back(static_cast<int32_t>(n));
    at.push_back(last);
    return at;
}

// Walks the window in the order of row r; false when a key stopped it.
bool det_walk(const DET_ORDER_ROW &r) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (g.win_i2 < g.win_i1 || g.win_j2 < g.win_j1) return true;  // empty window
    int32_t k = det_block();
    std::vector<int32_t> is = det_lattice(g.win_i1, g.win_i2, k), js = det_lattice(g.win_j1, g.win_j2, k);
    // Block m lies between corners m - 1 and m, m = 1 .. size - 1.
    int64_t ni = int64_t(is.size()) - 1, nj = int64_t(js.size()) - 1;
    int64_t i_first = r.i_high ? ni : 1, i_last = r.i_high ? 1 : ni;
    int64_t j_first = r.j_high ? nj : 1, j_last = r.j_high ? 1 : nj;
    int64_t di = r.i_high ? -1 : 1, dj = r.j_high ? -1 : 1;
    int64_t o_first = r.outer_i ? i_first : j_first, o_last = r.outer_i ? i_last : j_last;
    int64_t n_first = r.outer_i ? j_first : i_first, n_last = r.outer_i ? j_last : i_last;
    int64_t od = r.outer_i ? di : dj, nd = r.outer_i ? dj : di;
    DET_CACHE cache;
    for (int64_t o = o_first;; o += od) {
        for (int64_t n = n_first;; n += nd) {
            int64_t mi = r.outer_i ? o : n, mj = r.outer_i ? n : o;
            det_cell(cache, is[size_t(mi - 1)], is[size_t(mi)], js[size_t(mj - 1)], js[size_t(mj)]);
            if (DEV_KEYPRESSED()) return false;  // the key stays for whoever reads next
            if (n == n_last) break;
        }
        if (o == o_last) break;
    }
    return true;
}

// Corner rectangle of the first pick and, unless it was Enter or "]", the second;
// false when the command is left.
bool det_pick_rectangle(float &x1, float &x2, float &y1, float &y2) {
    const ZAG_BOX_T &b = ZAG_BOX;
    float z;
    int key;
    SOOBSH(0, T866(" Расчет изображения детали. Укажите угол - Пробел ( ] - вся деталь)"));
    WID_CURSOR(x1, y1, z, key);
    if (KEY_IS_CANCEL(key)) return false;
    if (KEY_IS_CONFIRM(key)) {
        x1 = b.xmin, x2 = b.xmax, y1 = b.ymin, y2 = b.ymax;
    } else {
        SOOBSH(0, T866(" Расчет изображения детали. Укажите другой угол - Пробел"));
        WID_CURSOR(x2, y2, z, key);
        if (x1 == x2) x1 = b.xmin, x2 = b.xmax;
        if (y1 == y2) y1 = b.ymin, y2 = b.ymax;
    }
    // Ordered in every case: a blank typed in with its limits swapped is still one box.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    return true;
}

// The step prompt; a step of 0 or less cannot lay a grid, so it is refused and asked again.
bool det_ask_step(float &step) {
    for (;;) {
        float s = step;
        if (ZAPROS(T866("Шаг сетки "), s) < 0) return false;
        if (s > 0) {
            step = s;
            return true;
        }
        SOOBSH(0, T866("Шаг сетки должен быть больше 0"));
        DEV_DELAY(1500);
    }
}

// A step the map cannot hold was made larger by the grid set-up: the user is told which step
// the part was computed with and why, for a few seconds or until a key (which stays queued).
void det_tell_step() {
    float used = HMAP_GRID.sx;
    int decimals = 3;
    for (float v = used; v < 0.1f && decimals < 6; v *= 10) ++decimals;  // small steps keep three digits
    SOOBSH(0, std::string(T866("шаг увеличен до ")) + NUM_FIX(used, 0, decimals) + std::string(T866(": не более ")) +
                  NUM_INT(HMAP_CAPACITY, 0) + std::string(T866(" ячеек")));
    for (int n = 0; n < 300 && !DEV_KEYPRESSED(); ++n) DEV_DELAY(10);
}

}  // namespace

int DET_ORDER_OF(float a, float b, float c, float d) {
    const float depth[4] = {a, b, c, d};
    for (int r = 0; r < 7; ++r) {
        const DET_ORDER_ROW &row = DET_ORDER[r];
        bool holds = true;
        for (const auto &t : row.test) holds = holds && depth[t[0]] < depth[t[1]];
        if (holds) return r;
    }
    return 7;
}

bool DET_SPLIT_BC(int32_t ha, int32_t hb, int32_t hc, int32_t hd) {
    return std::llabs(static_cast<int64_t>(hb) - hc) < std::llabs(static_cast<int64_t>(ha) - hd);
}

int DET_COLOUR(float nw, bool top) {
    if (top) return 14;
    return static_cast<int>(std::nearbyint(nw * nw * 12 + 0.4f)) + 1;
}

float DET_DEFAULT_STEP(float x1, float x2, float y1, float y2, int32_t capacity) {
    float cells = capacity > 0 ? static_cast<float>(capacity) : 1.0f;
    float step = std::sqrt((x2 - x1) * (y2 - y1) / cells);
    return step > 0 ? step : 0.1f;
}

bool DET_BUILD_BLANK(bool &enlarged) {
    float x1, x2, y1, y2;
    if (!det_pick_rectangle(x1, x2, y1, y2)) return false;
    // The default offered is one the grid can hold, so that taking it is never told as enlarged.
    float step = HMAP_FIT_STEP(x1, x2, y1, y2, DET_DEFAULT_STEP(x1, x2, y1, y2, HMAP_CAPACITY));
    if (!det_ask_step(step)) return false;
    RASCH_ZAG(x1, x2, y1, y2, ZAG_BOX.zmin, ZAG_BOX.zmax, step, step, 0.01f);
    enlarged = HMAP_GRID.sx > step;
    return true;
}

void DET_SHOW() {
    SLED_STATE.type = 0;
    HMAP_GRID.valid = true;
    CORNER_BOX_COLOUR = 13;
    DET_PALETTE();
}

void DET_TELL_STEP() { det_tell_step(); }

void DET_MACHINE() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (RASCH_OBR_HOOK != RASCH_OBR) {
        RASCH_OBR_HOOK();
        return;
    }
    // A long run counts the segments machined on message line 1.
    SOOBSH(0, T866(" Расчет изображения детали"));
    PROGRESS_BEGIN(1, T866(" Обработано отрезков "), std::max(KDR_COUNT - 1, 0));
    if (int64_t(g.NX) * g.NY > DET_FINE_CELLS) {
        ENVELOPE_PROGRESS = PROGRESS_AT;
        ENVELOPE_RASCH_OBR(0);
        ENVELOPE_PROGRESS = nullptr;
    } else {
        // RASCH_OBR, a span of segments at a time.
        const int32_t span = 4096;
        int tool = -1;
        for (int64_t first = 2; first <= KDR_COUNT; first += span) {
            int64_t last = std::min<int64_t>(KDR_COUNT, first + span - 1);
            RASCH_OBR_SPAN(static_cast<int32_t>(first), static_cast<int32_t>(last), tool);
            PROGRESS_AT(last - 1);
        }
    }
    PROGRESS_END();
}

void RASCH_DET() {
    bool enlarged = false;
    if (!DET_BUILD_BLANK(enlarged)) return;
    DET_MACHINE();
    DET_SHOW();
    WID_REDRAW();
    if (enlarged) DET_TELL_STEP();
}

void RIS_DET() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (!g.valid || g.NX < 1 || g.NY < 1) {
        DEV_COLOR(15);
        return;
    }
    DEV_COLOR(13);
    float a = det_corner_depth(1, 1), b = det_corner_depth(g.NX, 1);
    float c = det_corner_depth(1, g.NY), d = det_corner_depth(g.NX, g.NY);
    det_walk(DET_ORDER[DET_ORDER_OF(a, b, c, d)]);
    DEV_COLOR(15);
}

void DET_FORGET() {
    HMAP_GRID.valid = false;
    CORNER_BOX_COLOUR = 15;
    PAL_STD();
}
