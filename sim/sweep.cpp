// Cutter profile and sweep into the height map.
//
// Sections: profile set-up (FREZA_UST); cutting runs of the profile; stamping
// kernels; the segment sweep (FREZA_HOD); the whole toolpath (RASCH_OBR).
#include "sim/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/view.h"

int16_t FREZA_PROF[FREZA_PROF_N][FREZA_PROF_N];
int16_t FREZA_NX = 0;
int16_t FREZA_NY = 0;
int64_t FREZA_CELLS_STAMPED = 0;
#if defined(__x86_64__)
// Asked while static objects are made, so the processor's features are read first.
bool FREZA_WIDE = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool FREZA_WIDE = false;
#endif

namespace {

constexpr float DEG_PER_RAD = 57.29578f;
constexpr int ROW_SPAN = 2 * FREZA_PROF_N - 1;  // offsets -102 .. 102 of one stamp row
constexpr int ROW_MID = FREZA_PROF_N - 1;       // position of offset 0 in a row
// A segment of more steps than this is first clipped to the grid (with the cutter's reach).
constexpr double HOD_STEP_LIMIT = 67108864.0;

// ---- profile set-up ---------------------------------------------------------

int16_t profile_extent(float rmax, float step) {
    float q = rmax / step;
    if (std::isnan(q)) return 0;
    if (q >= static_cast<float>(FREZA_EXTENT_MAX)) return FREZA_EXTENT_MAX;
    // Every negative extent stamps nothing; -3 keeps the widened rectangle empty too.
    if (q <= -4.0f) return -3;
    return static_cast<int16_t>(std::max(-3.0f, std::trunc(q) + 1.0f));
}

int16_t profile_entry(float z, float sz) {
    float q = z / sz;
    if (std::isnan(q)) return NO_CUT;
    q = std::trunc(q);
    return static_cast<int16_t>(q > 32767.0f ? 32767.0f : q < -32768.0f ? -32768.0f : q);
}

// Height above the tip of the cutter surface at distance rho from the axis; false
// where the offset lies outside the cutter.
struct PROFILE_RADII {
    float R, s, c, r0, r1, ra, rmax;
};

bool surface_height(const PROFILE_RADII &p, float rho, float &z) {
    if (rho < p.r0) {
        z = 0.0f;
        return true;
    }
    if (p.r0 <= rho && rho < p.r1) {
        float q = p.R * p.R - (rho - p.r0) * (rho - p.r0);
        if (!(q > 0.0f)) return false;
        z = p.R - std::sqrt(q);
        return true;
    }
    if (p.r1 <= rho && rho <= p.rmax && p.s != 0.0f) {
        z = (rho - p.ra) * p.c / p.s;
        return true;
    }
    return false;
}

// ---- cutting runs -------------------------------------------------------------
// The stamp reads FREZA_PROF[|i - ic|][|j - jc|]; a row of the stamp is laid out
// here over offsets -102 .. 102 so that cells j ascending meet entries ascending,
// and each row is reduced to its runs of cutting entries (below the limit).

struct PROF_RUN {
    int16_t lo, hi;  // offsets of the first and last cutting entry of the run
};

// The current profile as runs, built again when the cutter or the blank's height changes.
struct RUN_TABLES {
    int16_t row[FREZA_PROF_N][ROW_SPAN];    // row di of the stamp over offsets -102 .. 102
    PROF_RUN run[FREZA_PROF_N * FREZA_PROF_N];
    int first[FREZA_PROF_N + 1];  // runs of row di are run[first[di]] .. run[first[di + 1] - 1]
    int rows = 0;                 // rows 0 .. rows - 1 hold runs
    int reach_j = -1;             // largest |offset| of a cutting entry along j
    int32_t pmin = 0, pmax = 0;   // lowest and highest cutting entry
    int32_t limit = -1;           // the limit the runs were built for; -1: build again
    bool dirty = true;            // the profile changed since
    int16_t span_lo[FREZA_PROF_N], span_hi[FREZA_PROF_N];  // first and last cutting offset of row di
    // The hull of the spans of rows di and beyond: every row at |d| >= di cuts within
    // hull_lo[di] .. hull_hi[di] (empty, lo > hi, where no such row cuts).
    int16_t hull_lo[FREZA_PROF_N + 1], hull_hi[FREZA_PROF_N + 1];
    int32_t cells[FREZA_PROF_N];  // cutting entries of row di
};
RUN_TABLES run_tab;

// Rows of cutting entries with every other entry 32767, over offsets pad_tab.lo .. pad_tab.hi:
// the cutter's reach along j and PAD_EXTRA more each side, as far as a stamp laid
// with others may read, and on the right up to a whole number of groups of 16 so that
// every row starts as aligned as the first. Row di starts at di * pad_tab.stride.
constexpr int FUSE_MAX = 8;     // stamps lowered together, row by row
constexpr int FUSE_SPREAD = 8;  // largest distance along j of their centres from the first one's
constexpr int FUSE_MIN_REACH = 24;  // cutters reaching fewer cells along j are stamped one by one
// The others' reach and 16 more: on the right a last group of 16 laid whole, on the
// left a row begun up to 15 cells early where the first stamp's entries are aligned.
constexpr int PAD_EXTRA = 2 * FUSE_SPREAD + 16;
constexpr int PAD_GROUP = 16;  // entries of one 256-bit load
constexpr int PAD_STRIDE_MAX = (2 * (ROW_MID + PAD_EXTRA) + 1 + PAD_GROUP - 1) / PAD_GROUP * PAD_GROUP;
// The padded rows again for signed offsets r = i - ic = -SGN_REACH .. SGN_REACH, row r
// at (r + SGN_REACH) * pad_tab.stride: a stamp's row then moves on by one padded row a map
// row on both sides of its centre. Three tables: the whole rows, and the rows without
// their entries left of j - jc = -SGN_TRIM or right of +SGN_TRIM, as read by the stamps
// of a move along Y whose rectangles stop there (two cells short of the last centre).
constexpr int SGN_REACH = ROW_MID;
constexpr int SGN_TRIM = 3;
constexpr int SGN_SIZE = (2 * SGN_REACH + 1) * PAD_STRIDE_MAX;  // entries of one table
enum { SGN_WHOLE, SGN_LEFT_CUT, SGN_RIGHT_CUT, SGN_TABLES };

// What row i - ic = d of a stamp (d = -102 .. 102, at d + ROW_MID) needs, one table
// per field so that eight lanes load theirs at once.
// The first two are read eight rows at a time, so they carry INFO_MARGIN rows of
// nothing (lo 1, hi 0) on each side: d at d + ROW_MID + INFO_MARGIN.
constexpr int INFO_MARGIN = 8;
constexpr int INFO_N = ROW_SPAN + 2 * INFO_MARGIN;

// The padded rows, their signed tables and what each row of a stamp needs, built with the runs.
struct PAD_TABLES {
    int16_t prof[FREZA_PROF_N * PAD_STRIDE_MAX];  // the padded rows
    int32_t lo = 0, hi = 0, stride = 1;           // offsets lo .. hi, row di at di * stride
    // No padded entry falls from row di to row di + 1: at every offset along j the surface
    // rises (or stays) away from the axis along i, as every cutter's does.
    bool rows_rise = false;
    alignas(64) int16_t sgn[SGN_TABLES * SGN_SIZE];  // the signed tables
    int32_t info_lohi[INFO_N];     // span_lo and span_hi of row |d| as low and high 16 bits
    int32_t info_pad[INFO_N];      // prof index of offset 0 of row |d|
    int32_t info_cells[ROW_SPAN];  // its cutting entries
    // Cutting entries of rows d = -102 .. k - 103 as each signed table cuts them short.
    int64_t table_cum[SGN_TABLES][ROW_SPAN + 1];
};
PAD_TABLES pad_tab;

// Entries at or above NZ cannot reach below the blank top and are skipped; NO_CUT
// never cuts, even on a blank so tall that NZ exceeds it.
int32_t cut_limit() { return std::min<int32_t>(HMAP_GRID.NZ, NO_CUT); }

// Cutting entries of row di at offsets a .. b.
int32_t cells_within(int di, int32_t a, int32_t b) {
    int32_t n = 0;
    for (int k = run_tab.first[di]; k < run_tab.first[di + 1]; ++k)
        n += std::max(0, std::min<int32_t>(run_tab.run[k].hi, b) - std::max<int32_t>(run_tab.run[k].lo, a) + 1);
    return n;
}

void build_padded(int32_t lim) {
    pad_tab.lo = -(std::max(run_tab.reach_j, 0) + PAD_EXTRA);
    pad_tab.stride = (1 - 2 * pad_tab.lo + PAD_GROUP - 1) / PAD_GROUP * PAD_GROUP;
    pad_tab.hi = pad_tab.lo + pad_tab.stride - 1;
    for (int di = 0; di < FREZA_PROF_N; ++di)
        for (int32_t k = pad_tab.lo; k <= pad_tab.hi; ++k) {
            int16_t p = std::abs(k) <= ROW_MID ? run_tab.row[di][k + ROW_MID] : NO_CUT;
            pad_tab.prof[di * pad_tab.stride + (k - pad_tab.lo)] = p < lim ? p : 32767;
        }
    pad_tab.rows_rise = true;
    for (int di = 0; di + 1 < FREZA_PROF_N; ++di)
        for (int32_t k = 0; k < pad_tab.stride; ++k)
            pad_tab.rows_rise = pad_tab.rows_rise && pad_tab.prof[(di + 1) * pad_tab.stride + k] >= pad_tab.prof[di * pad_tab.stride + k];
    for (int r = -SGN_REACH; r <= SGN_REACH; ++r) {
        const int16_t *row = pad_tab.prof + std::abs(r) * pad_tab.stride;
        int16_t *whole = pad_tab.sgn + (r + SGN_REACH) * pad_tab.stride;
        int16_t *left = whole + SGN_LEFT_CUT * SGN_SIZE, *right = whole + SGN_RIGHT_CUT * SGN_SIZE;
        for (int32_t k = 0; k < pad_tab.stride; ++k) {
            const int32_t x = k + pad_tab.lo;
            whole[k] = row[k];
            left[k] = x < -SGN_TRIM ? int16_t{32767} : row[k];
            right[k] = x > SGN_TRIM ? int16_t{32767} : row[k];
        }
    }
    std::fill(pad_tab.info_lohi, pad_tab.info_lohi + INFO_N, 1);
    std::fill(pad_tab.info_pad, pad_tab.info_pad + INFO_N, 0);
    for (int d = -ROW_MID; d <= ROW_MID; ++d) {
        int di = std::abs(d);
        pad_tab.info_lohi[d + ROW_MID + INFO_MARGIN] = static_cast<int32_t>(static_cast<uint16_t>(run_tab.span_lo[di]) |
                                                      static_cast<uint32_t>(static_cast<uint16_t>(run_tab.span_hi[di])) << 16);
        pad_tab.info_pad[d + ROW_MID + INFO_MARGIN] = di * pad_tab.stride - pad_tab.lo;
        pad_tab.info_cells[d + ROW_MID] = run_tab.cells[di];
    }
    for (int t = 0; t < SGN_TABLES; ++t) {
        const int32_t a = t == SGN_LEFT_CUT ? -SGN_TRIM : -ROW_MID, b = t == SGN_RIGHT_CUT ? SGN_TRIM : ROW_MID;
        pad_tab.table_cum[t][0] = 0;
        for (int d = -ROW_MID; d <= ROW_MID; ++d)
            pad_tab.table_cum[t][d + ROW_MID + 1] = pad_tab.table_cum[t][d + ROW_MID] + cells_within(std::abs(d), a, b);
    }
}

void build_runs() {
    int32_t lim = cut_limit();
    int count = 0;
    run_tab.rows = 0;
    run_tab.reach_j = -1;
    run_tab.pmin = 32767;
    run_tab.pmax = -32768;
    for (int di = 0; di < FREZA_PROF_N; ++di) {
        run_tab.first[di] = count;
        bool open = false;
        for (int k = -ROW_MID; k <= ROW_MID; ++k) {
            int16_t p = FREZA_PROF[di][std::abs(k)];
            run_tab.row[di][k + ROW_MID] = p;
            bool cuts = p < lim;
            if (cuts && !open) run_tab.run[count++] = PROF_RUN{static_cast<int16_t>(k), 0};
            if (cuts) {
                run_tab.run[count - 1].hi = static_cast<int16_t>(k);
                run_tab.reach_j = std::max(run_tab.reach_j, std::abs(k));
                run_tab.pmin = std::min<int32_t>(run_tab.pmin, p);
                run_tab.pmax = std::max<int32_t>(run_tab.pmax, p);
            }
            open = cuts;
        }
        if (count > run_tab.first[di]) run_tab.rows = di + 1;
    }
    run_tab.first[FREZA_PROF_N] = count;
    for (int di = 0; di < FREZA_PROF_N; ++di) {
        run_tab.cells[di] = 0;
        for (int k = run_tab.first[di]; k < run_tab.first[di + 1]; ++k) run_tab.cells[di] += run_tab.run[k].hi - run_tab.run[k].lo + 1;
        bool any = run_tab.first[di] < run_tab.first[di + 1];
        run_tab.span_lo[di] = any ? run_tab.run[run_tab.first[di]].lo : 0;
        run_tab.span_hi[di] = any ? run_tab.run[run_tab.first[di + 1] - 1].hi : -1;
    }
    run_tab.hull_lo[FREZA_PROF_N] = INT16_MAX, run_tab.hull_hi[FREZA_PROF_N] = INT16_MIN;
    for (int di = FREZA_PROF_N - 1; di >= 0; --di) {
        bool any = run_tab.first[di] < run_tab.first[di + 1];
        run_tab.hull_lo[di] = any ? std::min(run_tab.span_lo[di], run_tab.hull_lo[di + 1]) : run_tab.hull_lo[di + 1];
        run_tab.hull_hi[di] = any ? std::max(run_tab.span_hi[di], run_tab.hull_hi[di + 1]) : run_tab.hull_hi[di + 1];
    }
    build_padded(lim);
    run_tab.limit = lim;
    run_tab.dirty = false;
}

void ensure_runs() {
    if (run_tab.dirty || run_tab.limit != cut_limit()) build_runs();
}

// ---- stamping kernels -----------------------------------------------------------

int16_t saturate16(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Eight heights at once; the compiler maps it to the machine's vector registers
// (or to plain code where there are none).
typedef int16_t HEIGHTS8 __attribute__((vector_size(16)));

#if defined(__x86_64__)
// Sixteen heights at once where the processor has 256-bit registers (integer adds and
// mins: the very same results).
__attribute__((target("avx2"))) inline void min_run_wide(int16_t *__restrict cells, const int16_t *__restrict prof,
                                                  int32_t len, int16_t hc) {
    const __m256i h = _mm256_set1_epi16(hc);
    const __m256i *c = reinterpret_cast<const __m256i *>(cells + len - 16);
    const __m256i *p = reinterpret_cast<const __m256i *>(prof + len - 16);
    __m256i tail = _mm256_min_epi16(_mm256_loadu_si256(c), _mm256_add_epi16(_mm256_loadu_si256(p), h));  // as below
    for (int32_t t = 0; t + 16 <= len; t += 16) {
        c = reinterpret_cast<const __m256i *>(cells + t);
        p = reinterpret_cast<const __m256i *>(prof + t);
        __m256i low = _mm256_min_epi16(_mm256_loadu_si256(c), _mm256_add_epi16(_mm256_loadu_si256(p), h));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + t), low);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + len - 16), tail);
}
#else
void min_run_wide(int16_t *, const int16_t *, int32_t, int16_t) {}
#endif

// cells[t] := min(cells[t], hc + prof[t]) where no sum can leave the 16-bit range,
// eight heights at a time. The hot loop of the whole simulation.
inline __attribute__((always_inline)) void min_run_narrow(int16_t *__restrict cells, const int16_t *__restrict prof,
                                                          int32_t len, int16_t hc) {
    if (len < 8) {
        for (int32_t t = 0; t < len; ++t) {
            int16_t v = static_cast<int16_t>(hc + prof[t]);
            cells[t] = cells[t] < v ? cells[t] : v;
        }
        return;
    }
    HEIGHTS8 h = HEIGHTS8{} + hc;
    auto lowered = [&](int32_t t) {
        HEIGHTS8 c, p;
        std::memcpy(&c, cells + t, sizeof c);
        std::memcpy(&p, prof + t, sizeof p);
        p += h;
        return c < p ? c : p;
    };
    // The last eight cells overlap the loop's last group instead of a scalar tail;
    // both give the overlapped cells the same minimum. They are read before the
    // loop writes, so no load waits on the loop's stores.
    HEIGHTS8 tail = lowered(len - 8);
    for (int32_t t = 0; t + 8 <= len; t += 8) {
        HEIGHTS8 c = lowered(t);
        std::memcpy(cells + t, &c, sizeof c);
    }
    std::memcpy(cells + len - 8, &tail, sizeof tail);
}

void min_run_exact(int16_t *__restrict cells, const int16_t *__restrict prof, int32_t len, int16_t hc) {
    if (FREZA_WIDE && len >= 16) min_run_wide(cells, prof, len, hc);
    else min_run_narrow(cells, prof, len, hc);
}

// The same with sums saturated: above 32767 the cell keeps its height, below
// -32768 the cell takes the lowest height the map holds.
void min_run_saturating(int16_t *__restrict cells, const int16_t *__restrict prof, int32_t len, int32_t hc) {
    for (int32_t t = 0; t < len; ++t) {
        int16_t v = saturate16(hc + prof[t]);
        cells[t] = cells[t] < v ? cells[t] : v;
    }
}

// The map block the last run fell in, so that most rows find their cells without
// a division; forgotten at the start of every segment (the blocks never move
// while one is swept).
struct BLOCK_CACHE {
    int16_t *cells = nullptr;  // cell first
    int32_t first = 0, end = 0;
};
BLOCK_CACHE run_block;

int16_t *cells_of(int32_t n, int32_t &avail) {
    BLOCK_CACHE &b = run_block;
    if (n >= b.first && n < b.end) {
        avail = b.end - n;
        return b.cells + (n - b.first);
    }
    int16_t *p = HMAP_RUN(n, avail);
    if (p) b = BLOCK_CACHE{p - (HMAP_BLOCK_CELLS - avail), n - (HMAP_BLOCK_CELLS - avail), n + avail};
    return p;
}

// One run of cells n .. n + len - 1 (one stamp row), split where it crosses blocks.
void min_run_plain(int32_t n, const int16_t *prof, int32_t len, int32_t hc, bool exact) {
    while (len > 0) {
        int32_t avail = 0;
        int16_t *cells = cells_of(n, avail);
        if (!cells) return;
        int32_t piece = std::min(len, avail);
        if (exact) min_run_exact(cells, prof, piece, static_cast<int16_t>(hc));
        else min_run_saturating(cells, prof, piece, hc);
        n += piece;
        prof += piece;
        len -= piece;
    }
}

// A replaced HMAP_MIN sees every cutting cell in the order of the plain stamping.
void min_run_hook(int32_t n, const int16_t *prof, int32_t len, int32_t hc) {
    for (int32_t t = 0; t < len; ++t) {
        int32_t sum = hc + prof[t];
        if (sum <= 32767) HMAP_MIN(n + t, saturate16(sum));
    }
}

struct STAMP_RECT {
    int32_t ilo, ihi, jlo, jhi;
};

// The part of a stamp's rectangle that the cutting entries reach (unclipped).
STAMP_RECT reached(STAMP_RECT r, int32_t ic, int32_t jc) {
    return STAMP_RECT{std::max(r.ilo, ic - (run_tab.rows - 1)), std::min(r.ihi, ic + (run_tab.rows - 1)),
                      std::max(r.jlo, jc - run_tab.reach_j), std::min(r.jhi, jc + run_tab.reach_j)};
}

bool covers(const STAMP_RECT &outer, const STAMP_RECT &inner) {
    if (inner.ilo > inner.ihi || inner.jlo > inner.jhi) return true;
    return outer.ilo <= inner.ilo && inner.ihi <= outer.ihi && outer.jlo <= inner.jlo && inner.jhi <= outer.jhi;
}

// A stamp: centre, tip height and its rectangle, clipped to the grid and to the rows
// the profile reaches; exact when no sum can leave the 16-bit range.
struct STAMP {
    int32_t ic, jc, hc;
    STAMP_RECT r;
    bool exact;
};

bool stamp_clip(int32_t ic, int32_t jc, int32_t hc, STAMP_RECT r, STAMP &s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (hc + run_tab.pmin > 32767) return false;  // every sum is above the largest height
    int32_t reach = run_tab.rows - 1;
    r.ilo = std::max({r.ilo, 1, ic - reach});
    r.ihi = std::min({r.ihi, g.NX, ic + reach});
    r.jlo = std::max(r.jlo, 1);
    r.jhi = std::min(r.jhi, g.NY);
    if (r.ilo > r.ihi || r.jlo > r.jhi) return false;
    bool exact = hc >= -32768 && hc <= 32767 && hc + run_tab.pmin >= -32768 && hc + run_tab.pmax <= 32767;
    s = STAMP{ic, jc, hc, r, exact};
    return true;
}

// Row i of a stamp; returns the cells it passed to the kernel.
int64_t stamp_row(const STAMP &s, int32_t i, bool plain) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int di = std::abs(i - s.ic);
    int64_t base = static_cast<int64_t>(i - 1) * g.NY, stamped = 0;
    for (int k = run_tab.first[di]; k < run_tab.first[di + 1]; ++k) {
        int32_t ja = std::max(s.jc + run_tab.run[k].lo, s.r.jlo);
        int32_t jb = std::min(s.jc + run_tab.run[k].hi, s.r.jhi);
        if (ja > jb) continue;
        int64_t n = base + ja;
        if (n > INT32_MAX) break;
        const int16_t *prof = run_tab.row[di] + (ja - s.jc + ROW_MID);
        stamped += jb - ja + 1;
        if (plain) min_run_plain(static_cast<int32_t>(n), prof, jb - ja + 1, s.hc, s.exact);
        else min_run_hook(static_cast<int32_t>(n), prof, jb - ja + 1, s.hc);
    }
    return stamped;
}

// Lowers the cells of the rectangle under the profile centred at (ic, jc), tip height hc,
// row by row as the rules order them (what a replaced HMAP_MIN sees).
void stamp(int32_t ic, int32_t jc, int32_t hc, STAMP_RECT r, bool plain) {
    STAMP s;
    if (!stamp_clip(ic, jc, hc, r, s)) return;
    int64_t stamped = 0;
    for (int32_t i = s.r.ilo; i <= s.r.ihi; ++i) stamped += stamp_row(s, i, plain);
    FREZA_CELLS_STAMPED += stamped;
}

// Cell (i, 1) when the whole of row i lies in one block (as most rows do), else null.
int16_t *whole_row(int32_t i) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int64_t n = static_cast<int64_t>(i - 1) * g.NY + 1;
    if (n + g.NY - 1 > INT32_MAX) return nullptr;
    int32_t avail = 0;
    int16_t *p = cells_of(static_cast<int32_t>(n), avail);
    return p && avail >= g.NY ? p : nullptr;
}

// One row of one exact stamp straight into the row's cells (cell (i, 1) at row[0]),
// run by run, the kernel inlined: with 256-bit registers (WIDE) or without.
template <bool WIDE>
inline __attribute__((always_inline)) int64_t lay_stamp_row(const STAMP &s, int di, int16_t *row) {
    int64_t stamped = 0;
    for (int k = run_tab.first[di]; k < run_tab.first[di + 1]; ++k) {
        int32_t ja = std::max(s.jc + run_tab.run[k].lo, s.r.jlo);
        int32_t jb = std::min(s.jc + run_tab.run[k].hi, s.r.jhi);
        if (ja > jb) continue;
        int32_t len = jb - ja + 1;
        stamped += len;
        int16_t *cells = row + (ja - 1);
        const int16_t *prof = run_tab.row[di] + (ja - s.jc + ROW_MID);
        if (WIDE && len >= 16) min_run_wide(cells, prof, len, static_cast<int16_t>(s.hc));
        else min_run_narrow(cells, prof, len, static_cast<int16_t>(s.hc));
    }
    return stamped;
}

// Row i of a group of stamps, each stamp on its own: inexact ones through the
// saturating kernel, the rest straight into the row.
template <bool WIDE>
inline __attribute__((always_inline)) int64_t lay_row_each_body(const STAMP *group, int n, int32_t i, int16_t *row) {
    int64_t stamped = 0;
    for (int b = 0; b < n; ++b) {
        const STAMP &s = group[b];
        if (i < s.r.ilo || i > s.r.ihi) continue;
        if (s.exact) stamped += lay_stamp_row<WIDE>(s, std::abs(i - s.ic), row);
        else stamped += stamp_row(s, i, true);
    }
    return stamped;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int64_t lay_row_each_wide(const STAMP *group, int n, int32_t i, int16_t *row) {
    return lay_row_each_body<true>(group, n, i, row);
}
#else
int64_t lay_row_each_wide(const STAMP *group, int n, int32_t i, int16_t *row) {
    return lay_row_each_body<false>(group, n, i, row);
}
#endif

// The rows of a group of stamps, each stamp on its own, with 256-bit registers (wide)
// or without.
int64_t lay_group_each(const STAMP *group, int n, int32_t ilo, int32_t ihi, bool wide) {
    int64_t stamped = 0;
    for (int32_t i = ilo; i <= ihi; ++i) {
        int16_t *row = whole_row(i);
        if (row) {
            stamped += wide ? lay_row_each_wide(group, n, i, row) : lay_row_each_body<false>(group, n, i, row);
        } else {
            for (int k = 0; k < n; ++k)
                if (i >= group[k].r.ilo && i <= group[k].r.ihi) stamped += stamp_row(group[k], i, true);
        }
    }
    return stamped;
}

#if defined(__x86_64__)
// Consecutive stamps of a segment lie a cell or less apart, so on one row they lower
// nearly the same cells. Laid one after another, each stamp reloads the cells the
// previous one has only just stored at another offset, and the processor cannot
// forward such stores: most of the time went into those waits. Here every 16 cells
// of the row are loaded once, lowered by all stamps of the group in registers and
// stored once. A stamp reads its padded row (pad_tab.prof): non-cutting offsets hold
// 32767, which a saturating add keeps at 32767, so they lower nothing; that needs a
// tip height of 0 or more and a row the stamp's rectangle does not cut short.

// Cells t .. t + 15 lowered by N stamps; stamp k reads its entry of cells[t] at
// prof[k][t] and adds its tip height h[k].
template <int N>
__attribute__((target("avx2"), always_inline)) inline __m256i lowered_lanes(const int16_t *cells,
                                                                         const int16_t *const *p, const __m256i *h,
                                                                         int32_t t) {
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + t));
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k)
        acc = _mm256_min_epi16(acc,
                               _mm256_adds_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p[k] + t)), h[k]));
    return acc;
}

// len cells (at least 16) lowered by N stamps, 16 at a time. With TAIL, len need not
// be a multiple of 16: the last 16 cells overlap the group before and are computed
// before any store, as in min_run_wide; without, len is a multiple of 16.
template <int N, bool TAIL>
__attribute__((target("avx2"))) void lay_lanes(int16_t *cells, int32_t len, const int16_t *const *prof,
                                               const int32_t *hc) {
    const int16_t *p[N];
    __m256i h[N];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) p[k] = prof[k], h[k] = _mm256_set1_epi16(static_cast<int16_t>(hc[k]));
    __m256i tail = TAIL ? lowered_lanes<N>(cells, p, h, len - 16) : __m256i{};
    for (int32_t t = 0; t + 16 <= len; t += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + t), lowered_lanes<N>(cells, p, h, t));
    if (TAIL) _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + (len - 16)), tail);
}

typedef void (*LAY_LANES)(int16_t *, int32_t, const int16_t *const *, const int32_t *);
const LAY_LANES LAY_LANES_OF[2][FUSE_MAX + 1] = {
    {nullptr, lay_lanes<1, false>, lay_lanes<2, false>, lay_lanes<3, false>, lay_lanes<4, false>, lay_lanes<5, false>,
     lay_lanes<6, false>, lay_lanes<7, false>, lay_lanes<8, false>},
    {nullptr, lay_lanes<1, true>, lay_lanes<2, true>, lay_lanes<3, true>, lay_lanes<4, true>, lay_lanes<5, true>,
     lay_lanes<6, true>, lay_lanes<7, true>, lay_lanes<8, true>}};

// A row laid whole by the lanes of a run of rows: len cells, a multiple of 16.
struct ROW_JOB {
    int16_t *cells;
    int32_t len;
    const int16_t *prof[FUSE_MAX];  // lane k reads the entry of cells[t] at prof[k][t]
};

// Rows of the same N lanes, one after another: the tip heights are set up once for
// them all instead of once a row.
template <int N>
__attribute__((target("avx2"))) void lay_rows(const ROW_JOB *job, int rows, const int32_t *hc) {
    __m256i h[N];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) h[k] = _mm256_set1_epi16(static_cast<int16_t>(hc[k]));
    for (int r = 0; r < rows; ++r) {
        const int16_t *p[N];
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k) p[k] = job[r].prof[k];
        int16_t *cells = job[r].cells;
        for (int32_t t = 0; t < job[r].len; t += 16)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + t), lowered_lanes<N>(cells, p, h, t));
    }
}

typedef void (*LAY_ROWS)(const ROW_JOB *, int, const int32_t *);
const LAY_ROWS LAY_ROWS_OF[FUSE_MAX + 1] = {nullptr,     lay_rows<1>, lay_rows<2>, lay_rows<3>, lay_rows<4>,
                                            lay_rows<5>, lay_rows<6>, lay_rows<7>, lay_rows<8>};

// Rows gathered for lay_rows: all of the same lanes.
struct ROW_JOBS {
    ROW_JOB job[FUSE_MAX];
    int n = 0;
    int m = 0, bits = -1;
    alignas(32) int32_t hc[FUSE_MAX];
};

void jobs_flush(ROW_JOBS &q) {
    if (q.n > 0) LAY_ROWS_OF[q.m](q.job, q.n, q.hc);
    q.n = 0;
}

// The stamps of a group as their rows see them, one field of all lanes per vector.
// Stamps laid with others are exact, have their tip at 0 or above and their centre
// within FUSE_SPREAD of the group's first along j (so that every read stays inside
// the padding). Unused lanes have rows -1: no row is theirs.
struct GROUP_LANES {
    alignas(32) int32_t ic[FUSE_MAX];      // centre row
    alignas(32) int32_t ilo[FUSE_MAX];     // first row of the clipped rectangle
    alignas(32) int32_t rows[FUSE_MAX];    // its rows less one
    alignas(32) int32_t jc[FUSE_MAX];      // centre column
    alignas(32) int32_t hc[FUSE_MAX];      // tip height
    alignas(32) int32_t off_lo[FUSE_MAX];  // the rectangle's first column less jc (far off at the grid's edge)
    alignas(32) int32_t off_hi[FUSE_MAX];  // its last column less jc (the same)
    alignas(32) int32_t edge_lo[FUSE_MAX];  // column 1 less jc
    alignas(32) int32_t edge_hi[FUSE_MAX];  // column NY less jc
    const STAMP *stamp[FUSE_MAX];
    int n = 0;
};

// The lanes that lower one row together: cells jlo .. jhi, lane k reading the entry
// of cell j at pad_tab.prof[at[k] + j].
struct ROW_LANES {
    int m = 0;
    int bits = 0;  // the lanes as a set (bit b: lane b of the group)
    alignas(32) int32_t at[FUSE_MAX];
    alignas(32) int32_t hc[FUSE_MAX];
    int32_t jlo = INT32_MAX, jhi = INT32_MIN;
};

// For each set of lanes (a byte of bits) the lane numbers in order, packed to the
// front: moves the chosen lanes together with one permutation.
struct LANE_PACK {
    uint8_t lane[256][FUSE_MAX];
    constexpr LANE_PACK() : lane{} {
        for (int bits = 0; bits < 256; ++bits) {
            int m = 0;
            for (int k = 0; k < FUSE_MAX; ++k)
                if (bits >> k & 1) lane[bits][m++] = static_cast<uint8_t>(k);
        }
    }
};
constexpr LANE_PACK LANE_PACK_OF;

// The eight lanes of one field.
__attribute__((target("avx2"), always_inline)) inline __m256i load(const int32_t *v) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(v));
}

// Rows k of eight vectors become vectors k: v[k][b] := v[b][k]. Eight lanes, so the
// tables are fetched eight rows at a time.
static_assert(FUSE_MAX == 8, "a vector holds one value of every lane");
__attribute__((target("avx2"), always_inline)) inline void transpose8(__m256i *v) {
    __m256i t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_epi32(v[k], v[k + 1]);
        t[k + 1] = _mm256_unpackhi_epi32(v[k], v[k + 1]);
    }
    for (int k = 0; k < 8; k += 4) {
        u[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
        u[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
        u[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
        u[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
        v[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
    }
}

// Eight rows of a group as its lanes lower them, worked out at once: the lanes of
// one row differ, but eight rows of one lane are eight consecutive table entries.
struct ROWS8 {
    __m256i at[FUSE_MAX];                // row k: lane b reads cell j at pad_tab.prof[at[k][b] + j]
    alignas(32) int32_t jlo[FUSE_MAX];   // row k: first cell a lane laid together lowers
    alignas(32) int32_t jhi[FUSE_MAX];   // and the last
    uint8_t fuse[FUSE_MAX];              // row k: the lanes laid together (bit b: lane b)
    uint8_t alone[FUSE_MAX];             // lane b: its rows cut short by its rectangle (bit k: row k)
    uint8_t edge[FUSE_MAX];              // lane b: its rows reaching past the grid's edges
    int rare = 0;                        // bit k: row k has lanes of either kind
};

// Rows i0 .. i0 + 7 of all lanes. A lane whose cutting entries the rectangle cuts
// short is stamped on its own; the grid's edges cut nothing short (the row is laid
// only within them), but such a lane's count is corrected. The rows of a lane's
// rectangle lie within the profile's reach, so a block holding one of them needs no
// clamping; other blocks are clamped into the tables and masked off.
__attribute__((target("avx2"))) void fetch_rows(const GROUP_LANES &l, int32_t i0, ROWS8 &w) {
    __m256i fuse[FUSE_MAX];
    __m256i row = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i jlo = _mm256_set1_epi32(INT32_MAX), jhi = _mm256_set1_epi32(INT32_MIN);
    w.rare = 0;
    for (int b = l.n; b < FUSE_MAX; ++b) {  // unused lanes: no row is theirs
        fuse[b] = w.at[b] = _mm256_setzero_si256();
        w.alone[b] = w.edge[b] = 0;
    }
    for (int b = 0; b < l.n; ++b) {
        int32_t at = std::min(std::max(i0 - l.ic[b] + ROW_MID + INFO_MARGIN, 0), INFO_N - 8);
        __m256i lohi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pad_tab.info_lohi + at));
        __m256i pad = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pad_tab.info_pad + at));
        __m256i x = _mm256_sub_epi32(row, _mm256_set1_epi32(l.ilo[b]));
        __m256i mine = _mm256_andnot_si256(_mm256_cmpgt_epi32(x, _mm256_set1_epi32(l.rows[b])),
                                           _mm256_cmpgt_epi32(x, _mm256_set1_epi32(-1)));
        lohi = _mm256_blendv_epi8(_mm256_set1_epi32(1), lohi, mine);  // lo 1 hi 0 outside the rectangle
        __m256i lo = _mm256_srai_epi32(_mm256_slli_epi32(lohi, 16), 16), hi = _mm256_srai_epi32(lohi, 16);
        __m256i cuts = _mm256_cmpgt_epi32(hi, _mm256_sub_epi32(lo, _mm256_set1_epi32(1)));
        __m256i short_cut = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(l.off_lo[b]), lo),
                                            _mm256_cmpgt_epi32(hi, _mm256_set1_epi32(l.off_hi[b])));
        __m256i beyond = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(l.edge_lo[b]), lo),
                                         _mm256_cmpgt_epi32(hi, _mm256_set1_epi32(l.edge_hi[b])));
        fuse[b] = _mm256_andnot_si256(short_cut, cuts);
        w.alone[b] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(short_cut, cuts))));
        w.edge[b] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(beyond, fuse[b]))));
        w.rare |= w.alone[b] | w.edge[b];
        __m256i jc = _mm256_set1_epi32(l.jc[b]);
        jlo = _mm256_min_epi32(jlo, _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), _mm256_add_epi32(lo, jc), fuse[b]));
        jhi = _mm256_max_epi32(jhi, _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MIN), _mm256_add_epi32(hi, jc), fuse[b]));
        w.at[b] = _mm256_sub_epi32(pad, jc);
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(w.jlo), jlo);
    _mm256_store_si256(reinterpret_cast<__m256i *>(w.jhi), jhi);
    transpose8(fuse);
    transpose8(w.at);
    for (int k = 0; k < FUSE_MAX; ++k) w.fuse[k] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(fuse[k])));
}

// The lanes of row i, row k of w: stamps the lanes laid alone and returns what they
// and the lanes past the grid's edges change in the count of cells.
__attribute__((target("avx2"), always_inline)) inline int64_t pick_lanes(const GROUP_LANES &l, int32_t i, int k,
                                                                       const ROWS8 &w, ROW_LANES &r) {
    int64_t change = 0;
    if (w.rare >> k & 1) {
        for (int b = 0; b < FUSE_MAX; ++b) {
            int d = i - l.ic[b];
            if (w.alone[b] >> k & 1) change += stamp_row(*l.stamp[b], i, true) - pad_tab.info_cells[d + ROW_MID];
            if (w.edge[b] >> k & 1)
                change += cells_within(std::abs(d), l.edge_lo[b], l.edge_hi[b]) - pad_tab.info_cells[d + ROW_MID];
        }
    }
    int bits = w.fuse[k];
    r.bits = bits;
    r.m = __builtin_popcount(bits);
    if (r.m == 0) return change;
    r.jlo = w.jlo[k], r.jhi = w.jhi[k];
    __m256i pack = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(LANE_PACK_OF.lane[bits])));
    _mm256_store_si256(reinterpret_cast<__m256i *>(r.at), _mm256_permutevar8x32_epi32(w.at[k], pack));
    _mm256_store_si256(reinterpret_cast<__m256i *>(r.hc), _mm256_permutevar8x32_epi32(load(l.hc), pack));
    return change;
}

// prof[k] = pad_tab.prof + at[k] + ja, four pointers a vector.
__attribute__((target("avx2"), always_inline)) inline void lane_pointers(const ROW_LANES &r, int32_t ja,
                                                                       const int16_t **prof) {
    __m256i off = _mm256_add_epi32(load(r.at), _mm256_set1_epi32(ja));
    __m256i base = _mm256_set1_epi64x(reinterpret_cast<intptr_t>(pad_tab.prof));
    __m256i low = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(off));
    __m256i high = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(off, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(prof), _mm256_add_epi64(base, _mm256_slli_epi64(low, 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(prof + 4), _mm256_add_epi64(base, _mm256_slli_epi64(high, 1)));
}

// Cells 0 .. len - 1 lowered by m lanes (lane k reads the entry of cell t at prof[k][t]),
// those cells alone: the last 16 overlap the group before, fewer than 16 cell by cell.
void lay_exactly(int16_t *cells, int32_t len, const int16_t *const *prof, const int32_t *hc, int m) {
    if (len >= 16) {
        LAY_LANES_OF[1][m](cells, len, prof, hc);
        return;
    }
    for (int k = 0; k < m; ++k)
        for (int32_t t = 0; t < len; ++t) {
            int32_t v = hc[k] + prof[k][t];  // padding gives a sum above 32767: no cut
            if (v < cells[t]) cells[t] = static_cast<int16_t>(v);
        }
}

// Cells ja .. jb of a row (cells[0] is cell ja) lowered by the row's lanes. The row
// and its block hold room cells from ja on; where they hold the whole last group of
// 16, it is laid whole (the cells past jb are padding to every lane, so they keep
// their heights) and no overlapping last group is needed.
__attribute__((target("avx2"))) void lay_piece(int16_t *cells, int32_t ja, int32_t jb, int32_t room,
                                               const ROW_LANES &r) {
    alignas(32) const int16_t *prof[FUSE_MAX];
    lane_pointers(r, ja, prof);
    int32_t len = jb - ja + 1, whole = (len + 15) & ~15;
    if (whole <= room) LAY_LANES_OF[0][r.m](cells, whole, prof, r.hc);
    else lay_exactly(cells, len, prof, r.hc, r.m);
}

// The rows of a group of stamps with 256-bit registers. A row that crosses into the
// next block is laid in one piece per block.
__attribute__((target("avx2"))) int64_t lay_group_wide(const STAMP *group, int n, int32_t ilo, int32_t ihi) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    GROUP_LANES lanes;
    const STAMP *other[FUSE_MAX];
    int no = 0;
    int64_t stamped = 0;
    for (int b = 0; b < FUSE_MAX; ++b) {
        lanes.ic[b] = lanes.ilo[b] = lanes.jc[b] = lanes.hc[b] = lanes.off_lo[b] = lanes.off_hi[b] = 0;
        lanes.edge_lo[b] = lanes.edge_hi[b] = 0;
        lanes.rows[b] = -1;
        lanes.stamp[b] = nullptr;
    }
    for (int k = 0; k < n; ++k) {
        const STAMP &s = group[k];
        if (!s.exact || s.hc < 0 || std::abs(s.jc - group[0].jc) > FUSE_SPREAD) {
            other[no++] = &s;
            continue;
        }
        int b = lanes.n++;
        lanes.ic[b] = s.ic, lanes.ilo[b] = s.r.ilo, lanes.rows[b] = s.r.ihi - s.r.ilo;
        lanes.jc[b] = s.jc, lanes.hc[b] = s.hc;
        constexpr int32_t FAR = INT32_MAX / 2;
        lanes.off_lo[b] = s.r.jlo <= 1 ? -FAR : s.r.jlo - s.jc;
        lanes.off_hi[b] = s.r.jhi >= g.NY ? FAR : s.r.jhi - s.jc;
        lanes.edge_lo[b] = 1 - s.jc, lanes.edge_hi[b] = g.NY - s.jc;
        lanes.stamp[b] = &s;
        // Counted whole here; pick_lanes corrects the rows the rectangle cuts short.
        stamped += pad_tab.table_cum[SGN_WHOLE][s.r.ihi - s.ic + ROW_MID + 1] - pad_tab.table_cum[SGN_WHOLE][s.r.ilo - s.ic + ROW_MID];
    }
    const int no_lanes = no;  // a copy the row loop can keep in a register
    ROWS8 w;
    ROW_JOBS q;
    for (int32_t i = ilo; i <= ihi; ++i) {
        int k = (i - ilo) % FUSE_MAX;
        if (k == 0) fetch_rows(lanes, i, w);
        ROW_LANES r;
        stamped += pick_lanes(lanes, i, k, w, r);
        r.jlo = std::max(r.jlo, 1), r.jhi = std::min(r.jhi, g.NY);
        int64_t base = static_cast<int64_t>(i - 1) * g.NY;
        int32_t j = r.jlo;
        if (r.m > 0 && j <= r.jhi && base + r.jhi <= INT32_MAX) {  // the row laid whole in one block: queued
            int32_t n_j = static_cast<int32_t>(base + j), whole = (r.jhi - j + 16) & ~15;
            const BLOCK_CACHE &blk = run_block;
            if (n_j >= blk.first && whole <= std::min(blk.end - n_j, g.NY - j + 1)) {
                if (r.bits != q.bits) {
                    jobs_flush(q);
                    q.bits = r.bits, q.m = r.m;
                    _mm256_store_si256(reinterpret_cast<__m256i *>(q.hc), load(r.hc));
                }
                ROW_JOB &job = q.job[q.n++];
                job.cells = blk.cells + (n_j - blk.first);
                job.len = whole;
                lane_pointers(r, j, job.prof);
                if (q.n == FUSE_MAX) jobs_flush(q);
                j = r.jhi + 1;
            }
        }
        for (; j <= r.jhi;) {
            if (base + j > INT32_MAX) break;
            int32_t n_j = static_cast<int32_t>(base + j), avail = 0;
            const BLOCK_CACHE &blk = run_block;  // most rows lie in the block of the row before
            int16_t *cells = n_j >= blk.first && n_j < blk.end ? (avail = blk.end - n_j, blk.cells + (n_j - blk.first))
                                                               : cells_of(n_j, avail);
            if (!cells) break;
            int32_t jb = static_cast<int32_t>(std::min<int64_t>(r.jhi, j + static_cast<int64_t>(avail) - 1));
            lay_piece(cells, j, jb, std::min(avail, g.NY - j + 1), r);
            j = jb + 1;
        }
        for (int k = 0; k < no_lanes; ++k)
            if (i >= other[k]->r.ilo && i <= other[k]->r.ihi) stamped += stamp_row(*other[k], i, true);
    }
    jobs_flush(q);
    return stamped;
}

// ---- bands: rows of one set of stamps ---------------------------------------------
// When every stamp of a group has a signed table that holds its rectangle's columns
// (whole rows, or rows stopping where a move along Y stops them), the group's rows split
// into bands: runs of rows over which the same stamps take part. Over a band each stamp's
// signed profile row moves on by one padded row a map row, and the cells a run of map
// rows needs lie within the hull of the spans at the least distance of a centre. A row
// costs a few additions instead of the general group's sorting out of its stamps.

struct BAND {
    int n = 0;                       // stamps taking part
    int32_t at[FUSE_MAX];            // stamp k reads the entry of cell j of the first row at pad_tab.sgn[at[k] + j]
    int32_t hc[FUSE_MAX];            // its tip height
    int32_t ic_lo = 0, ic_hi = 0;    // the centres' rows: the least and the largest
    int32_t jc_lo = 0, jc_hi = 0;    // their columns
};

// The cells a stamp lowers: its rows' cutting entries within its rectangle, whose
// columns are those of the signed table t unless the grid's edge cuts them.
int64_t rect_cells(const STAMP &s, int t) {
    const int32_t lo = t == SGN_LEFT_CUT ? -SGN_TRIM : -run_tab.reach_j, hi = t == SGN_RIGHT_CUT ? SGN_TRIM : run_tab.reach_j;
    if (s.r.jlo - s.jc <= lo && s.r.jhi - s.jc >= hi)
        return pad_tab.table_cum[t][s.r.ihi - s.ic + ROW_MID + 1] - pad_tab.table_cum[t][s.r.ilo - s.ic + ROW_MID];
    int64_t n = 0;  // at the grid's edge: row by row
    for (int32_t i = s.r.ilo; i <= s.r.ihi; ++i) n += cells_within(std::abs(i - s.ic), s.r.jlo - s.jc, s.r.jhi - s.jc);
    return n;
}

// The signed table a stamp laid over wider rows reads, so that it lowers nothing beyond
// its rectangle; -1 when none fits (a rectangle cut short elsewhere).
int band_table(const STAMP &s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    const bool lo_whole = s.r.jlo <= 1 || s.r.jlo - s.jc <= -run_tab.reach_j;
    const bool hi_whole = s.r.jhi >= g.NY || s.r.jhi - s.jc >= run_tab.reach_j;
    if (lo_whole && hi_whole) return SGN_WHOLE;
    if (hi_whole && s.r.jlo - s.jc == -SGN_TRIM) return SGN_LEFT_CUT;
    if (lo_whole && s.r.jhi - s.jc == SGN_TRIM) return SGN_RIGHT_CUT;
    return -1;
}

// One row of a band as the fast path lays it: cells jlo .. jhi and up to 15 more, in
// whole groups of 16, all in one block (cells: cell jlo).
template <int N>
__attribute__((target("avx2"), always_inline)) inline void lay_band_row(int16_t *cells, int32_t jlo, int32_t whole,
                                                                      const int64_t *q, const __m256i *h) {
    const int16_t *p[N];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) p[k] = pad_tab.sgn + (q[k] + jlo);
#pragma GCC unroll 2
    for (int32_t t = 0; t < whole; t += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + t), lowered_lanes<N>(cells, p, h, t));
}

// Row i of a band whose extent does not lie in one block, or whose last group of 16
// would leave the row: block by block, each piece exactly.
template <int N>
__attribute__((target("avx2"), always_inline)) inline void lay_band_row_split(int32_t i, int32_t jlo, int32_t jhi,
                                                                            const int64_t *q, const int32_t *hc) {
    const int64_t base = static_cast<int64_t>(i - 1) * HMAP_GRID.NY;
    for (int32_t j = jlo; j <= jhi;) {
        if (base + j > INT32_MAX) return;
        int32_t avail = 0;
        int16_t *cells = cells_of(static_cast<int32_t>(base + j), avail);
        if (!cells) return;  // beyond the map: nothing further of the row is stored
        const int32_t len = std::min(jhi - j + 1, avail);
        const int16_t *p[N];
#pragma GCC unroll 8
        for (int k = 0; k < N; ++k) p[k] = pad_tab.sgn + (q[k] + j);
        lay_exactly(cells, len, p, hc, N);
        j += len;
    }
}

// Where a band's rows start: up to 15 cells before jlo, at the first cell whose entry of
// the first stamp starts a 32-byte group (rows move on by whole groups, so this holds on
// every row of the band; the stamps of a move along X all read alike). Loads that cross
// a cache line cost about twice as much, and a row reads one of them per stamp and group
// of 16; the cells before jlo read padding and keep their heights.
inline int32_t band_row_start(int32_t jlo, int32_t at0) {
    const int32_t early = jlo - ((at0 + jlo) & (PAD_GROUP - 1));
    return early >= 1 ? early : jlo;
}

// Rows laid over one extent: the hull at the least distance of a centre over them. Each
// row then costs a few additions; the extent is a little wider than some rows need, but
// those cells read padding and keep their heights.
constexpr int BAND_RUN = 16;

// Rows i0 .. i1 of a band of N stamps, BAND_RUN rows at a time. Rows whose cells lie
// in one block are laid one after another without looking the block up again; a row
// across the end of a block, piece by piece.
template <int N>
__attribute__((target("avx2"))) void lay_band(int32_t i0, int32_t i1, const BAND &b) {
    const int32_t ny = HMAP_GRID.NY, stride = pad_tab.stride;
    const int32_t ic_lo = b.ic_lo, ic_hi = b.ic_hi, jc_lo = b.jc_lo, jc_hi = b.jc_hi;
    __m256i h[N];
    // Stamp k reads the entry of cell j of row i at pad_tab.sgn[q[k] + j]. Kept as offsets: the
    // entry of cell 0 may lie before the table, and only cells from jlo on are read.
    int64_t q[N];
#pragma GCC unroll 8
    for (int k = 0; k < N; ++k) h[k] = _mm256_set1_epi16(static_cast<int16_t>(b.hc[k])), q[k] = b.at[k];
    int64_t base = static_cast<int64_t>(i0 - 1) * ny;  // cell (i, 0) of row i
    for (int32_t i = i0; i <= i1;) {
        const int32_t e = std::min(i1, i + BAND_RUN - 1), rows = e - i + 1;
        const int32_t d = std::max({0, ic_lo - e, i - ic_hi});  // the least distance of a centre over the run
        const int32_t jlo = band_row_start(std::max(jc_lo + run_tab.hull_lo[d], 1), b.at[0]);
        const int32_t jhi = std::min(jc_hi + run_tab.hull_hi[d], ny);
        if (jlo <= jhi) {
            const int32_t whole = (jhi - jlo + 16) & ~15;
            const bool fits = jlo + whole <= ny + 1;  // the last group of 16 stays within the row
            int64_t first = base + jlo;  // cell (r, jlo)
            for (int32_t r = i; r <= e;) {
                BLOCK_CACHE blk = run_block;
                if (fits && (first < blk.first || first + whole > blk.end) && first + whole <= INT32_MAX) {
                    int32_t avail = 0;
                    cells_of(static_cast<int32_t>(first), avail);  // the block of row r
                    blk = run_block;
                }
                if (fits && first >= blk.first && first + whole <= blk.end) {
                    // rows r .. r + m - 1 lie in this block
                    const int32_t m = static_cast<int32_t>(std::min<int64_t>(e - r + 1, (blk.end - first - whole) / ny + 1));
                    int16_t *cells = blk.cells + (first - blk.first);
                    for (int32_t t = 0; t < m; ++t, cells += ny) {
                        lay_band_row<N>(cells, jlo, whole, q, h);
#pragma GCC unroll 8
                        for (int k = 0; k < N; ++k) q[k] += stride;
                    }
                    r += m, first += static_cast<int64_t>(m) * ny;
                    continue;
                }
                lay_band_row_split<N>(r, jlo, jhi, q, b.hc);
#pragma GCC unroll 8
                for (int k = 0; k < N; ++k) q[k] += stride;
                ++r, first += ny;
            }
        } else {
#pragma GCC unroll 8
            for (int k = 0; k < N; ++k) q[k] += static_cast<int64_t>(rows) * stride;
        }
        base += static_cast<int64_t>(rows) * ny;
        i = e + 1;
    }
}

typedef void (*LAY_BAND)(int32_t, int32_t, const BAND &);
const LAY_BAND LAY_BAND_OF[FUSE_MAX + 1] = {nullptr,     lay_band<1>, lay_band<2>, lay_band<3>, lay_band<4>,
                                            lay_band<5>, lay_band<6>, lay_band<7>, lay_band<8>};

// The rows a stamp of a group takes part in. Rows beyond the profile's reach read no-cut
// padded rows, so a rectangle that ends only there is taken on to the group's last row
// (and one that starts only there back to its first): fewer bands, the same cells.
void band_rows(const STAMP &s, int32_t group_lo, int32_t group_hi, int32_t &lo, int32_t &hi) {
    const int32_t reach = run_tab.rows - 1;
    lo = s.r.ilo <= s.ic - reach && s.ic - group_lo <= SGN_REACH ? group_lo : s.r.ilo;
    hi = s.r.ihi >= s.ic + reach && group_hi - s.ic <= SGN_REACH ? group_hi : s.r.ihi;
}

// The rectangles of a move along X end one row apart where each stops two rows past
// the centre before, so a band of one row each would follow. A stamp's row beyond its
// end lowers nothing there when another stamp of the group lays that row from a centre
// no farther off and a tip no higher (the surface rises away from the axis): over the
// same cells its sums are no greater. So the ends short of the group's are taken on to
// the farthest of them wherever one stamp vouches for every row added, on both sides.
// Only for stamps on one column with whole rows, whose cutting columns are the same.
bool stairs_fit(const STAMP *group, int n, const int *table) {
    if (!pad_tab.rows_rise) return false;
    for (int k = 0; k < n; ++k)
        if (table[k] != SGN_WHOLE || group[k].jc != group[0].jc) return false;
    return true;
}

void extend_stairs(const STAMP *group, int n, int32_t group_lo, int32_t group_hi, int32_t *lo, int32_t *hi) {
    int top = -1, bottom = -1;  // the stamps whose ends short of the group's are the farthest
    for (int k = 0; k < n; ++k) {
        if (hi[k] < group_hi && (top < 0 || hi[k] > hi[top])) top = k;
        if (lo[k] > group_lo && (bottom < 0 || lo[k] < lo[bottom])) bottom = k;
    }
    for (int k = 0; k < n; ++k) {
        const STAMP &s = group[k];
        if (top >= 0 && hi[k] < hi[top]) {
            const STAMP &m = group[top];  // lays rows hi[k] + 1 .. hi[top], each nearer its centre
            if (m.hc <= s.hc && m.ic >= s.ic && m.r.ilo <= hi[k] + 1 && 2 * (hi[k] + 1) >= m.ic + s.ic &&
                hi[top] - s.ic <= SGN_REACH)
                hi[k] = hi[top];
        }
        if (bottom >= 0 && lo[k] > lo[bottom]) {
            const STAMP &m = group[bottom];
            if (m.hc <= s.hc && m.ic <= s.ic && m.r.ihi >= lo[k] - 1 && 2 * (lo[k] - 1) <= m.ic + s.ic &&
                s.ic - lo[bottom] <= SGN_REACH)
                lo[k] = lo[bottom];
        }
    }
}

// The least of eight lanes.
__attribute__((target("avx2"), always_inline)) inline int32_t lanes_min(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
    return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
}

// The rows of a group of stamps, band by band: a band ends where a stamp's rows start
// or end, the least of two vectors of them above the band's first row. Two stamps on
// one centre read the same entries, so where both take part they lower as one with the
// lower tip.
__attribute__((target("avx2"))) int64_t lay_group_bands(const STAMP *group, int n, const int *table) {
    int32_t group_lo = group[0].r.ilo, group_hi = group[0].r.ihi;
    int64_t stamped = 0;
    int32_t at0[FUSE_MAX];  // stamp k reads the entry of cell j of row i at pad_tab.sgn[at0[k] + i * pad_tab.stride + j]
    int follow = 0;         // bit k: stamp k reads what stamp k - 1 reads, which follows none
    for (int k = 0; k < n; ++k) {
        const STAMP &s = group[k];
        group_lo = std::min(group_lo, s.r.ilo), group_hi = std::max(group_hi, s.r.ihi);
        stamped += rect_cells(s, table[k]);
        at0[k] = table[k] * SGN_SIZE + (SGN_REACH - s.ic) * pad_tab.stride - pad_tab.lo - s.jc;
        if (k > 0 && s.ic == group[k - 1].ic && s.jc == group[k - 1].jc && table[k] == table[k - 1] &&
            !(follow >> (k - 1) & 1))
            follow |= 1 << k;
    }
    int32_t lo[FUSE_MAX], hi[FUSE_MAX], end[FUSE_MAX];  // lanes past n: no rows
    for (int k = 0; k < FUSE_MAX; ++k) {
        hi[k] = INT32_MIN + 1;
        lo[k] = INT32_MAX;
        if (k < n) band_rows(group[k], group_lo, group_hi, lo[k], hi[k]);
    }
    if (stairs_fit(group, n, table)) extend_stairs(group, n, group_lo, group_hi, lo, hi);
    for (int k = 0; k < FUSE_MAX; ++k) end[k] = hi[k] + 1;
    // Built from registers: loading the arrays just stored as vectors would wait for the stores.
    const __m256i starts = _mm256_setr_epi32(lo[0], lo[1], lo[2], lo[3], lo[4], lo[5], lo[6], lo[7]);
    const __m256i ends = _mm256_setr_epi32(end[0], end[1], end[2], end[3], end[4], end[5], end[6], end[7]);
    const __m256i far = _mm256_set1_epi32(INT32_MAX);
    for (int32_t i = group_lo; i <= group_hi;) {
        const __m256i row = _mm256_set1_epi32(i);
        const __m256i later = _mm256_cmpgt_epi32(starts, row);  // its rows start after row i
        const __m256i ended = _mm256_cmpgt_epi32(_mm256_add_epi32(row, _mm256_set1_epi32(1)), ends);
        __m256i next = _mm256_blendv_epi8(far, starts, later);
        next = _mm256_min_epi32(next, _mm256_blendv_epi8(far, ends, _mm256_cmpgt_epi32(ends, row)));
        const int32_t i_next = lanes_min(next);
        const int live = ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(later, ended))) & 0xff;
        if (live != 0) {
            BAND b;
            b.ic_lo = b.jc_lo = INT32_MAX, b.ic_hi = b.jc_hi = INT32_MIN;
            const int32_t row_at = i * pad_tab.stride;
            const int merged = live & follow & live << 1;  // lowering with the stamp before
            for (int bits = live; bits; bits &= bits - 1) {
                const int k = __builtin_ctz(bits);
                const STAMP &s = group[k];
                if (merged >> k & 1) {
                    b.hc[b.n - 1] = std::min(b.hc[b.n - 1], s.hc);
                    continue;
                }
                b.at[b.n] = at0[k] + row_at;
                b.hc[b.n++] = s.hc;
                b.ic_lo = std::min(b.ic_lo, s.ic), b.ic_hi = std::max(b.ic_hi, s.ic);
                b.jc_lo = std::min(b.jc_lo, s.jc), b.jc_hi = std::max(b.jc_hi, s.jc);
            }
            LAY_BAND_OF[b.n](i, std::min(i_next - 1, group_hi), b);
        }
        i = i_next;
    }
    return stamped;
}

// True when the group can be laid band by band: every stamp exact, its tip at 0 or
// above (so that the padding lowers nothing), near the first along j and with a table,
// which goes to table[k].
bool bands_fit(const STAMP *group, int n, int *table) {
    for (int k = 0; k < n; ++k) {
        const STAMP &s = group[k];
        table[k] = band_table(s);
        if (!s.exact || s.hc < 0 || std::abs(s.jc - group[0].jc) > FUSE_SPREAD || table[k] < 0) return false;
    }
    return true;
}
#else
int64_t lay_group_wide(const STAMP *group, int n, int32_t ilo, int32_t ihi) {
    return lay_group_each(group, n, ilo, ihi, false);
}
int64_t lay_group_bands(const STAMP *, int, const int *) { return 0; }
bool bands_fit(const STAMP *, int, int *) { return false; }
#endif

// With the plain min the order of the lowerings does not matter, so the stamps of a
// segment are gathered and laid down a group at a time, row by row: each row of the
// map is then lowered by all of them while it is in the first-level cache.
constexpr int STAMP_BATCH = 64;
struct STAMP_QUEUE {
    STAMP stamp[STAMP_BATCH];
    int n = 0;  // stamps gathered
};
STAMP_QUEUE stamp_queue;

void lay_group(const STAMP *group, int n) {
    // Laying stamps together costs a fixed part per row that only rows of some length
    // repay; narrow cutters are stamped one by one.
    bool together = FREZA_WIDE && run_tab.reach_j >= FUSE_MIN_REACH;
    int table[FUSE_MAX];
    if (together && bands_fit(group, n, table)) {
        FREZA_CELLS_STAMPED += lay_group_bands(group, n, table);
        return;
    }
    int32_t ilo = group[0].r.ilo, ihi = group[0].r.ihi;
    for (int k = 1; k < n; ++k) {
        ilo = std::min(ilo, group[k].r.ilo);
        ihi = std::max(ihi, group[k].r.ihi);
    }
    if (together) FREZA_CELLS_STAMPED += lay_group_wide(group, n, ilo, ihi);
    else FREZA_CELLS_STAMPED += lay_group_each(group, n, ilo, ihi, FREZA_WIDE);
}

void batch_flush() {
    for (int k = 0; k < stamp_queue.n; k += FUSE_MAX) lay_group(stamp_queue.stamp + k, std::min(FUSE_MAX, stamp_queue.n - k));
    stamp_queue.n = 0;
}

void stamp_later(int32_t ic, int32_t jc, int32_t hc, STAMP_RECT r) {
    if (!stamp_clip(ic, jc, hc, r, stamp_queue.stamp[stamp_queue.n])) return;
    if (++stamp_queue.n == STAMP_BATCH) batch_flush();
}

// A stamp, at once through a replaced hook or gathered for the plain min.
void stamp_any(int32_t ic, int32_t jc, int32_t hc, STAMP_RECT r, bool plain) {
    if (plain) stamp_later(ic, jc, hc, r);
    else stamp(ic, jc, hc, r, false);
}

// ---- the segment sweep ----------------------------------------------------------

struct SEGMENT {
    float x0, y0, z0, x1, y1, z1;
};

bool all_finite(const SEGMENT &s) {
    return std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.z0) && std::isfinite(s.x1) &&
           std::isfinite(s.y1) && std::isfinite(s.z1);
}

// Step 1 of the sweep: the number of steps, in 64 bits (far points must not wrap).
double step_count(const SEGMENT &s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    double nx = std::nearbyint(static_cast<double>(std::fabs(s.x1 - s.x0) / g.sx));
    double ny = std::nearbyint(static_cast<double>(std::fabs(s.y1 - s.y0) / g.sy));
    double n = std::max(nx, ny) + 1.0;
    return std::isnan(n) ? HOD_STEP_LIMIT * 2 : n;
}

// Step 3: both ends beyond the same bound of the window, the cutter's reach added.
bool rough_reject(const SEGMENT &s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    float rc = static_cast<float>(FREZA_NX) * g.sx;
    return (s.z0 > g.Zmax + rc && s.z1 > g.Zmax + rc) || (s.x0 < g.Xmin - rc && s.x1 < g.Xmin - rc) ||
           (s.x0 > g.Xmax + rc && s.x1 > g.Xmax + rc) || (s.y0 < g.Ymin - rc && s.y1 < g.Ymin - rc) ||
           (s.y0 > g.Ymax + rc && s.y1 > g.Ymax + rc);
}

// Cuts an immensely long segment down to its part over the grid plus the cutter's
// reach, so its stamping ends in reasonable time; false when nothing of it is left.
bool clip_to_grid(SEGMENT &s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    double m = (std::max(std::abs(FREZA_NX), std::abs(FREZA_NY)) + 3.0) * std::max(g.sx, g.sy);
    double t0 = 0.0, t1 = 1.0;
    auto clip_axis = [&](double a, double b, double lo, double hi) {
        double d = b - a;
        if (d == 0.0) return a >= lo && a <= hi;
        double ta = (lo - a) / d, tb = (hi - a) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        return t0 <= t1;
    };
    if (!clip_axis(s.x0, s.x1, g.Xmin - m, g.Xmax + m)) return false;
    if (!clip_axis(s.y0, s.y1, g.Ymin - m, g.Ymax + m)) return false;
    auto at = [&](double a, double b, double t) { return static_cast<float>(a + (b - a) * t); };
    s = SEGMENT{at(s.x0, s.x1, t0), at(s.y0, s.y1, t0), at(s.z0, s.z1, t0),
                at(s.x0, s.x1, t1), at(s.y0, s.y1, t1), at(s.z0, s.z1, t1)};
    return true;
}

// Step 5: the widened rectangle, trimmed behind a centre that moved along one axis.
STAMP_RECT widened_rect(int32_t ic, int32_t jc, int32_t ip, int32_t jp) {
    STAMP_RECT r{ic - FREZA_NX - 2, ic + FREZA_NX + 2, jc - FREZA_NY - 2, jc + FREZA_NY + 2};
    if (jc == jp) {
        if (ic > ip && r.ilo < ip - 2) r.ilo = ip - 2;
        if (ic < ip && r.ihi > ip + 2) r.ihi = ip + 2;
    }
    if (ic == ip) {
        if (jc > jp && r.jlo < jp - 2) r.jlo = jp - 2;
        if (jc < jp && r.jhi > jp + 2) r.jhi = jp + 2;
    }
    return r;
}

// True when no later stamp can reach the grid: the centre has left it and moves away.
bool gone_past(int32_t ic, int32_t jc, float dx, float dy) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int32_t ri = FREZA_NX + 2, rj = FREZA_NY + 2;
    return (dx >= 0.0f && ic - ri > g.NX) || (dx <= 0.0f && ic + ri < 1) || (dy >= 0.0f && jc - rj > g.NY) ||
           (dy <= 0.0f && jc + rj < 1);
}

void sweep_segment(SEGMENT s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (g.NX < 1 || g.NY < 1 || !all_finite(s) || rough_reject(s)) return;
    double steps = step_count(s);
    if (steps > HOD_STEP_LIMIT) {
        if (!clip_to_grid(s)) return;
        steps = std::min(step_count(s), HOD_STEP_LIMIT);
    }
    int64_t n = static_cast<int64_t>(steps);
    float fn = static_cast<float>(n);
    float dx = (s.x1 - s.x0) / fn, dy = (s.y1 - s.y0) / fn, dz = (s.z1 - s.z0) / fn;
    float px = s.x0, py = s.y0, pz = s.z0;
    if (s.z1 < s.z0) {  // every segment is swept from its lower end upward
        px = s.x1, py = s.y1, pz = s.z1;
        dx = -dx, dy = -dy, dz = -dz;
    }
    ensure_runs();
    run_block = BLOCK_CACHE{};
    // The plain min lets the kernels write the blocks directly and skip stamps that
    // provably change nothing; a replaced hook sees every call the stamping makes.
    bool plain = HMAP_MIN == HMAP_PLAIN_MIN;
    int32_t ic, jc, hc;
    HMAP_TO_CELL_WIDE(px, py, pz, ic, jc, hc);
    STAMP_RECT first{ic - FREZA_NX, ic + FREZA_NX, jc - FREZA_NY, jc + FREZA_NY};
    stamp_any(ic, jc, hc, first, plain);
    // The last stamp made: its centre, tip height and the cells it reached.
    int32_t done_i = ic, done_j = jc, done_h = hc;
    STAMP_RECT done_rect = reached(first, ic, jc);
    for (int64_t k = 1; k <= n; ++k) {
        float qx = px + dx, qy = py + dy, qz = pz + dz;
        bool moved = qx != px || qy != py || qz != pz;
        px = qx, py = qy, pz = qz;
        int32_t ip = ic, jp = jc;
        HMAP_TO_CELL_WIDE(px, py, pz, ic, jc, hc);
        // Sweeping upward, hc never falls, so once every sum is too high nothing is cut.
        if (hc + run_tab.pmin > 32767 || gone_past(ic, jc, dx, dy)) break;
        STAMP_RECT r = widened_rect(ic, jc, ip, jp);
        STAMP_RECT reach = reached(r, ic, jc);
        // Min is idempotent: the same centre no lower than the last stamp, over cells
        // that stamp already reached, lowers nothing.
        if (plain && ic == done_i && jc == done_j && hc >= done_h && covers(done_rect, reach)) {
            if (!moved) break;  // the point no longer moves: every later stamp is this one
            continue;
        }
        stamp_any(ic, jc, hc, r, plain);
        done_i = ic, done_j = jc, done_h = hc, done_rect = reach;
    }
    batch_flush();
}

}  // namespace

void FREZA_PROF_INIT() {
    std::fill(&FREZA_PROF[0][0], &FREZA_PROF[0][0] + FREZA_PROF_N * FREZA_PROF_N, NO_CUT);
    FREZA_NX = 0;
    FREZA_NY = 0;
    run_tab.dirty = true;
}

void FREZA_UST(float D, float R, float A, float H) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    float a = A / DEG_PER_RAD;
    PROFILE_RADII p;
    p.R = R;
    p.s = static_cast<float>(std::sin(static_cast<double>(a)));
    p.c = static_cast<float>(std::cos(static_cast<double>(a)));
    p.r0 = D / 2.0f - R;
    p.r1 = p.r0 + R * p.c;
    float z1 = R * (1.0f - p.s);
    p.ra = p.r1 - z1 * p.s / p.c;
    p.rmax = p.ra + H * p.s / p.c;
    int16_t nx = profile_extent(p.rmax, g.sx);
    int16_t ny = profile_extent(p.rmax, g.sy);
    FREZA_PROF_INIT();
    FREZA_NX = nx;
    FREZA_NY = ny;
    for (int di = 0; di <= FREZA_NX; ++di) {
        for (int dj = 0; dj <= FREZA_NY; ++dj) {
            float x = static_cast<float>(di) * g.sx;
            float y = static_cast<float>(dj) * g.sy;
            float rr = x * x + y * y;
            float rho = rr > 0.0f ? std::sqrt(rr) : 0.0f;
            float z = 0.0f;
            FREZA_PROF[di][dj] = surface_height(p, rho, z) ? profile_entry(z, g.sz) : NO_CUT;
        }
    }
    run_tab.dirty = true;
}

void FREZA_PROF_CHANGED() { run_tab.dirty = true; }

void FREZA_HOD(float x0, float y0, float z0, float x1, float y1, float z1) {
    SEGMENT s{x0, y0, z0, x1, y1, z1};
    sweep_segment(s);
    DEV_COLOR(15);
    if (all_finite(s)) {
        WID_MOVE3(x0, y0, z0);
        WID_LINE3(x1, y1, z1);
    }
}

void RASCH_OBR_SPAN(int32_t first, int32_t last, int &tool) {
    if (first < 2) first = 2;
    if (last > KDR_COUNT) last = KDR_COUNT;
    if (first > last) return;
    float px, py, pz, feed;
    int kind, t;
    KDR_GET(first - 1, px, py, pz, feed, kind, t);
    for (int64_t k = first; k <= last; ++k) {
        float x, y, z;
        KDR_GET(static_cast<int32_t>(k), x, y, z, feed, kind, t);
        int c = FREZA_TOOL_OF(t);
        if (c != tool) {
            tool = c;
            const FREZA_REC &f = FREZA_TAB.cutter[c];
            FREZA_UST(f.D, f.R, f.A, f.H);
        }
        FREZA_HOD(px, py, pz, x, y, z);
        px = x, py = y, pz = z;
    }
}

void RASCH_OBR() {
    SOOBSH(0, T866(" Расчет изображения детали"));
    int current = -1;  // no cutter set up yet in this run
    RASCH_OBR_SPAN(2, KDR_COUNT, current);
}
