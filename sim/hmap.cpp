// Height map: block storage behind the cell hooks, grid geometry, conversions,
// the blank build and the text dump.
#include "sim/hmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "base/cp866.h"
#include "base/rterr.h"
#include "base/txtfile.h"
#include "panel/msg.h"

HMAP_GRID_REC HMAP_GRID;
int32_t HMAP_CAPACITY = 0;

int16_t (*HMAP_GET)(int32_t n) = HMAP_PLAIN_GET;
void (*HMAP_SET)(int32_t n, int16_t h) = HMAP_PLAIN_SET;
void (*HMAP_MIN)(int32_t n, int16_t h) = HMAP_PLAIN_MIN;
void (*HMAP_MAX)(int32_t n, int16_t h) = HMAP_PLAIN_MAX;

namespace {

// Block b holds cells b * 16200 .. b * 16200 + 16199. The table is never destroyed:
// the blocks live until the program ends, whatever order the exit takes.
std::vector<int16_t *> &hmap_blocks = *new std::vector<int16_t *>;

constexpr int ATTEMPT_LIMIT = 200;  // grid set-up gives up doubling after this

int16_t *cell_ptr(int32_t n) {
    if (n < 0 || n >= HMAP_CAPACITY) return nullptr;
    return hmap_blocks[n / HMAP_BLOCK_CELLS] + n % HMAP_BLOCK_CELLS;
}

// Integer part toward zero, saturating at +-2^31 (NaN gives 0), so that products
// of two cell counts still fit 64 bits.
int64_t trunc_sat(float q) {
    constexpr double lim = 2147483648.0;
    double v = q;
    if (std::isnan(v)) return 0;
    if (v >= lim) return static_cast<int64_t>(lim);
    if (v <= -lim) return -static_cast<int64_t>(lim);
    return static_cast<int64_t>(std::trunc(v));
}

int16_t clamp16(int64_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// A box coordinate the grid can be laid over: finite and far from float overflow.
float sane_coord(float v) {
    if (std::isnan(v)) return 0.0f;
    return v > 1e37f ? 1e37f : v < -1e37f ? -1e37f : v;
}

// A usable step: a step of 0 or less (or not a number) would give no grid at all.
float sane_step(float s, float fallback) { return std::isfinite(s) && s > 0.0f ? s : fallback; }

int64_t free_heap_bytes() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 64LL << 20;
    return static_cast<int64_t>(pages) * page;
}

// Cells along one axis for [lo, hi] at step s (steps 3 to 5 of the set-up); hi snaps down.
int64_t axis_cells(float lo, float &hi, float s) {
    int64_t n = trunc_sat((hi - lo) / s) + 1;
    if (n < 1) n = 1;  // an inverted box still gets one row of cells
    for (int k = 0; k < 64 && static_cast<float>(n) * s + lo < hi; ++k) ++n;
    hi = static_cast<float>(n - 1) * s + lo;
    return n;
}

// One attempt of the grid set-up with the current steps; true when it fits.
bool grid_attempt(HMAP_GRID_REC &g, int64_t &nx, int64_t &ny) {
    g.Xmin = g.X1;
    g.Xmax = g.X2;
    g.Ymin = g.Y1;
    g.Ymax = g.Y2;
    g.Zmin = g.Z1;
    g.Zmax = g.Z2;
    if (g.Zmin + g.sz > g.Zmax) g.Zmin = 0.0f;
    nx = axis_cells(g.Xmin, g.Xmax, g.sx);
    ny = axis_cells(g.Ymin, g.Ymax, g.sy);
    return (nx + 1) * (ny + 1) <= HMAP_CAPACITY;
}

// Grid set-up in attempts. After the tenth attempt the steps keep doubling until
// the grid fits; if even that fails (absurd boxes) the cell counts are cut to fit,
// so the map is never addressed beyond its capacity.
void grid_setup(HMAP_GRID_REC &g) {
    int64_t nx = 1, ny = 1;
    for (int attempt = 1; !grid_attempt(g, nx, ny); ++attempt) {
        if (attempt >= ATTEMPT_LIMIT) {
            while ((nx + 1) * (ny + 1) > HMAP_CAPACITY) {
                if (nx >= ny) nx = std::max<int64_t>(1, HMAP_CAPACITY / (ny + 1) - 1);
                else ny = std::max<int64_t>(1, HMAP_CAPACITY / (nx + 1) - 1);
            }
            g.Xmax = static_cast<float>(nx - 1) * g.sx + g.Xmin;
            g.Ymax = static_cast<float>(ny - 1) * g.sy + g.Ymin;
            break;
        }
        float f = 2.0f;
        if (attempt <= 5)
            f = std::sqrt(static_cast<float>((nx + 1) * (ny + 1)) / static_cast<float>(HMAP_CAPACITY));
        else if (attempt <= 9)
            f = 1.2f;
        g.sx *= f;
        g.sy *= f;
    }
    g.NX = static_cast<int32_t>(nx);
    g.NY = static_cast<int32_t>(ny);
    g.NZ = clamp32(trunc_sat((g.Zmax - g.Zmin) / g.sz) + 5);
    g.win_i1 = 2;
    g.win_i2 = g.NX;
    g.win_j1 = 2;
    g.win_j2 = g.NY;
    g.valid = true;
}

void free_blocks() {
    for (int16_t *b : hmap_blocks) std::free(b);
    hmap_blocks.clear();
    HMAP_CAPACITY = 0;
}

}  // namespace

int16_t HMAP_PLAIN_GET(int32_t n) {
    int16_t *p = cell_ptr(n);
    return p ? *p : 0;
}

void HMAP_PLAIN_SET(int32_t n, int16_t h) {
    if (int16_t *p = cell_ptr(n)) *p = h;
}

void HMAP_PLAIN_MIN(int32_t n, int16_t h) {
    int16_t *p = cell_ptr(n);
    if (p && h < *p) *p = h;
}

void HMAP_PLAIN_MAX(int32_t n, int16_t h) {
    int16_t *p = cell_ptr(n);
    if (p && h > *p) *p = h;
}

void HMAP_INIT() {
    HMAP_GRID = HMAP_GRID_REC{};
    HMAP_GRID.sx = 1.0f;
    HMAP_GRID.sy = 1.0f;
    HMAP_GRID.sz = 0.01f;
    HMAP_GRID.h0 = 32000;
    HMAP_GET = HMAP_PLAIN_GET;
    HMAP_SET = HMAP_PLAIN_SET;
    HMAP_MIN = HMAP_PLAIN_MIN;
    HMAP_MAX = HMAP_PLAIN_MAX;
}

int32_t HMAP_ALLOC(int max_extra) {
    free_blocks();
    // Zeroed blocks, so cells no blank has reached read as 0, the same on every run.
    int16_t *first = static_cast<int16_t *>(std::calloc(1, HMAP_BLOCK_BYTES));
    if (!first) RT_ERROR(RT_HEAP_OVERFLOW);
    hmap_blocks.push_back(first);
    int64_t capacity = HMAP_BLOCK_CELLS;
    int limit = max_extra > HMAP_MAX_EXTRA ? max_extra : HMAP_MAX_EXTRA;
    if (limit > INT32_MAX / HMAP_BLOCK_CELLS - 1) limit = INT32_MAX / HMAP_BLOCK_CELLS - 1;
    // The free size is taken once, as 64 bits: a 32-bit figure of today's memory
    // would wrap negative and give no extra blocks at all.
    int64_t m = free_heap_bytes();
    int extra = 0;
    while (m > 56400 && extra < limit && (extra < max_extra || max_extra == 0)) {
        m -= 32400;
        int16_t *b = static_cast<int16_t *>(std::calloc(1, HMAP_BLOCK_BYTES));
        if (!b) break;
        hmap_blocks.push_back(b);
        ++extra;
        capacity += HMAP_BLOCK_CELLS;
    }
    HMAP_CAPACITY = static_cast<int32_t>(capacity);
    return HMAP_CAPACITY;
}

int HMAP_EXTRA_FOR(int64_t cells) {
    int64_t blocks = (std::max<int64_t>(cells, 1) + HMAP_BLOCK_CELLS - 1) / HMAP_BLOCK_CELLS;
    return static_cast<int>(std::min<int64_t>(blocks, INT32_MAX / HMAP_BLOCK_CELLS) - 1);
}

int16_t *HMAP_RUN(int32_t n, int32_t &len) {
    int16_t *p = cell_ptr(n);
    len = p ? HMAP_BLOCK_CELLS - n % HMAP_BLOCK_CELLS : 0;
    return p;
}

int16_t HMAP_CELL_GET(int32_t i, int32_t j) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (i < 1 || i > g.NX || j < 1 || j > g.NY) return 0;
    return HMAP_GET(static_cast<int32_t>((static_cast<int64_t>(i) - 1) * g.NY + j));
}

void HMAP_CELL_SET(int32_t i, int32_t j, int16_t h) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (i < 1 || i > g.NX || j < 1 || j > g.NY) return;
    HMAP_SET(static_cast<int32_t>((static_cast<int64_t>(i) - 1) * g.NY + j), h);
}

void HMAP_TO_CELL(float x, float y, float z, int32_t &i, int32_t &j, int16_t &h) {
    int32_t wide = 0;
    HMAP_TO_CELL_WIDE(x, y, z, i, j, wide);
    h = clamp16(wide);
}

void HMAP_FROM_CELL(int32_t i, int32_t j, int32_t h, float &x, float &y, float &z) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    x = static_cast<float>(i - 1) * g.sx + g.Xmin;
    y = static_cast<float>(j - 1) * g.sy + g.Ymin;
    z = static_cast<float>(h) * g.sz + g.Zmin;
}

namespace {

// The box and steps of a grid, as the set-up takes them.
void grid_box(HMAP_GRID_REC &g, float x1, float x2, float y1, float y2, float z1, float z2, float sx, float sy,
              float sz) {
    g.X1 = sane_coord(x1);
    g.X2 = sane_coord(x2);
    g.Y1 = sane_coord(y1);
    g.Y2 = sane_coord(y2);
    g.Z1 = sane_coord(z1);
    g.Z2 = sane_coord(z2);
    g.sx = sane_step(sx, 0.1f);
    g.sy = sane_step(sy, 0.1f);
    g.sz = sane_step(sz, 0.01f);
}

}  // namespace

float HMAP_FIT_STEP(float x1, float x2, float y1, float y2, float step) {
    HMAP_GRID_REC g = HMAP_GRID;
    grid_box(g, x1, x2, y1, y2, 0.0f, 1.0f, step, step, 0.01f);
    grid_setup(g);
    return g.sx;
}

void RASCH_ZAG(float x1, float x2, float y1, float y2, float z1, float z2, float sx, float sy, float sz) {
    HMAP_GRID_REC &g = HMAP_GRID;
    grid_box(g, x1, x2, y1, y2, z1, z2, sx, sy, sz);
    grid_setup(g);
    // A blank taller than the 16-bit heights can hold tops out at the largest height.
    g.h0 = clamp16(trunc_sat((g.Zmax - g.Zmin) / g.sz));
    SOOBSH(0, T866(" Расчет заготовки "));
    HMAP_FILL_BLANK();
}

void HMAP_FILL_BLANK() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int64_t cells = static_cast<int64_t>(g.NX) * g.NY;
    for (int64_t n = 1; n <= cells; ++n) HMAP_SET(static_cast<int32_t>(n), g.h0);
    for (int32_t i = 1; i <= g.NX; ++i) {
        HMAP_CELL_SET(i, 1, 0);
        HMAP_CELL_SET(i, g.NY, 0);
    }
    for (int32_t j = 1; j <= g.NY; ++j) {
        HMAP_CELL_SET(1, j, 0);
        HMAP_CELL_SET(g.NX, j, 0);
    }
}

bool HMAP_DUMP(const std::string &path) {
    TXT_FILE f;
    if (!TXT_OPEN_REPLACE_OS(f, path)) return false;
    const HMAP_GRID_REC &g = HMAP_GRID;
    char head[512];
    std::snprintf(head, sizeof head, "%d %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %d %d %d %d\n", g.NX, g.NY,
                  g.Xmin, g.Ymin, g.Zmin, g.Xmax, g.Ymax, g.Zmax, g.sx, g.sy, g.sz, g.NZ, g.h0, g.valid ? 1 : 0,
                  HMAP_CAPACITY);
    TXT_WRITE(f, head);
    std::string line;
    for (int32_t i = 1; i <= g.NX && !f.error; ++i) {
        line.clear();
        for (int32_t j = 1; j <= g.NY; ++j) {
            if (j > 1) line += ' ';
            line += std::to_string(HMAP_CELL_GET(i, j));
        }
        line += '\n';
        TXT_WRITE(f, line);
    }
    return TXT_COMMIT(f);
}
