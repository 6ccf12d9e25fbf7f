// Height map: the machined part as a grid of 16-bit heights in heap blocks,
// its grid geometry, the conversions and the blank build RASCH_ZAG.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int32_t HMAP_BLOCK_CELLS = 16200;  // cells per heap block
inline constexpr int32_t HMAP_BLOCK_BYTES = 32418;  // bytes requested per block (32400 used)
inline constexpr int HMAP_MAX_EXTRA = 64;           // extra blocks the program itself may take

// Grid geometry of the map. Lengths in model units.
struct HMAP_GRID_REC {
    float X1, Y1, Z1, X2, Y2, Z2;  // the blank box handed to RASCH_ZAG
    float Xmin, Ymin, Zmin;        // model position of cell (1, 1) and of height 0
    float Xmax, Ymax, Zmax;        // model position of cell (NX, NY) and of the blank top
    float sx, sy;                  // cell size along X and Y (after any enlargement)
    float sz;                      // model length of one height unit
    int32_t NX, NY;                // cells along X and Y; 0 0 until a blank is built
    int32_t NZ;                    // profile values at or above this are skipped: trunc((Zmax - Zmin) / sz) + 5
    int16_t h0;                    // height of the blank top in units; 32000 until the first build
    int32_t win_i1, win_i2;        // window drawn by the part image: i 2 .. NX
    int32_t win_j1, win_j2;        // j 2 .. NY (32-bit so large grids do not wrap)
    bool valid;                    // the map holds a built blank and may be drawn
};

extern HMAP_GRID_REC HMAP_GRID;
extern int32_t HMAP_CAPACITY;  // cells in all blocks; fixed by HMAP_ALLOC

// Cell operations by linear index n = (i - 1) * NY + j. The system calls them
// only through these hooks; indices outside 0 .. capacity - 1 read 0 and write nothing.
extern int16_t (*HMAP_GET)(int32_t n);       // height of cell n
extern void (*HMAP_SET)(int32_t n, int16_t h);  // store h
extern void (*HMAP_MIN)(int32_t n, int16_t h);  // store h if below the stored height
extern void (*HMAP_MAX)(int32_t n, int16_t h);  // store h if above the stored height

// The plain operations the hooks start with.
int16_t HMAP_PLAIN_GET(int32_t n);
void HMAP_PLAIN_SET(int32_t n, int16_t h);
void HMAP_PLAIN_MIN(int32_t n, int16_t h);
void HMAP_PLAIN_MAX(int32_t n, int16_t h);

// Defaults: no grid (NX = NY = 0), h0 32000, not valid, hooks set to the plain operations.
void HMAP_INIT();
// Takes the blocks from the heap, once at start-up (the program passes 2: 48600 cells).
// max_extra 0 takes as many as memory allows up to 64; a value above 64 takes that
// many (for large grids of benchmarks and batch runs). Calling it again gives the
// old blocks back first. Block 0 failing stops the program with run-time error 203.
int32_t HMAP_ALLOC(int max_extra);
// The extra blocks HMAP_ALLOC takes for a capacity of at least `cells` (whole blocks).
int HMAP_EXTRA_FOR(int64_t cells);
// Contiguous storage of cell n: a pointer to it and, in len, how many cells follow
// it in the same block (itself included); nullptr outside the capacity. For kernels
// that bypass the hooks while HMAP_MIN is the plain operation.
int16_t *HMAP_RUN(int32_t n, int32_t &len);

// Height of cell (i, j) through HMAP_GET; 0 outside the grid.
int16_t HMAP_CELL_GET(int32_t i, int32_t j);
// Stores h in cell (i, j) through HMAP_SET; nothing outside the grid.
void HMAP_CELL_SET(int32_t i, int32_t j, int16_t h);
// Model point to cell indices and height units, nearest with halves to even.
// Far-away points saturate (i, j near +-2^30, h at the 16-bit limits) instead of wrapping.
void HMAP_TO_CELL(float x, float y, float z, int32_t &i, int32_t &j, int16_t &h);
// Nearest integer, halves to even, saturating at +-2^30 (NaN gives -2^30: no cell).
// Inline, with the next: the sweep takes both at its every step.
inline int32_t HMAP_ROUND_SAT(float q) {
    constexpr double limit = 1073741824.0;  // 2^30: saturation of far-away cell indices
    double v = q;
    if (!(v > -limit)) return -static_cast<int32_t>(limit);
    if (v >= limit) return static_cast<int32_t>(limit);
    // Adding 1.5 * 2^52 leaves no fraction bits, so the sum is v rounded as nearbyint
    // rounds it (the current mode: nearest, halves to even) and the difference is exact;
    // a library call less on the sweep's every step.
    constexpr double shift = 6755399441055744.0;
    return static_cast<int32_t>((v + shift) - shift);
}
// The same with the height unclamped (saturating near +-2^30), for the sweep's sums.
inline void HMAP_TO_CELL_WIDE(float x, float y, float z, int32_t &i, int32_t &j, int32_t &h) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    i = HMAP_ROUND_SAT((x - g.Xmin) / g.sx) + 1;
    j = HMAP_ROUND_SAT((y - g.Ymin) / g.sy) + 1;
    h = HMAP_ROUND_SAT((z - g.Zmin) / g.sz);
}
// Model position of cell (i, j) at height h.
void HMAP_FROM_CELL(int32_t i, int32_t j, int32_t h, float &x, float &y, float &z);

// The square step a grid over the rectangle takes for step: step itself when the grid fits
// the capacity, else the step the set-up enlarges it to. Leaves the map as it is.
float HMAP_FIT_STEP(float x1, float x2, float y1, float y2, float step);

// Lays the grid over the box (steps enlarged until it fits the capacity), fills
// every cell with the blank top h0 and the outer ring with 0; sets valid.
void RASCH_ZAG(float x1, float x2, float y1, float y2, float z1, float z2, float sx, float sy, float sz);
// The blank on the grid laid: every cell h0, the outer ring 0 (the last step of RASCH_ZAG).
void HMAP_FILL_BLANK();

// Writes the map as text: "NX NY Xmin Ymin Zmin Xmax Ymax Zmax sx sy sz NZ h0 valid capacity",
// then line i = 1 .. NX with the heights of (i, 1) .. (i, NY); no cell lines while no
// blank was built. The reals are the grid's, not the box handed in: cell (1, 1), cell
// (NX, NY) after snapping, height 0 (Zmin after the thin-box rule) and the blank top;
// sx sy the steps after enlargement. valid is 0 or 1, capacity in cells. False when
// the file cannot be written.
bool HMAP_DUMP(const std::string &path);
