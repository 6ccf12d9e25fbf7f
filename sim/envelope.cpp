// Swept-envelope machining: the exact lowest point of the cutter over every cell
// along each segment, on 64 x 64 tiles that threads take in turn.
//
// Sections: cutter geometry; segments; the lowest point over a cell; the kernel (four
// or eight cells at once in single precision); bounds; one tile; binning and threads;
// the whole toolpath.
//
// Why it is exact: the cutter surface f(rho) (flat end, corner arc, cone) is convex
// and never falls with the distance rho from the axis, and rho is convex along a
// straight move, so the height of the surface over a fixed cell is a convex function
// of the position on the segment. Its minimum has a closed form for flat and ball ends
// and is found by bisection of the derivative otherwise. A cell only ever takes the
// minimum of such values, which does not depend on the order of the segments nor on
// how the tiles are shared out.
//
// Why it is fast: segments are binned to the tiles their footprints touch. A tile
// takes its segments lowest-first, each first near its own path only and then over
// all it reaches, so the cells come close to their final heights early; a segment is
// then skipped wherever a lower bound of its surface (the lowest tip plus the surface
// at the nearest approach) is not below the highest cell of a tile quarter, a part
// (8 x 8) or a part's quarter, without touching a cell.
#include "sim/envelope.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/sweep.h"

ENVELOPE_STATS_T ENVELOPE_STATS;
bool ENVELOPE_CULL = true;

namespace {

constexpr double ENV_INF = std::numeric_limits<double>::infinity();
constexpr double ENV_DEG_PER_RAD = 57.29578;  // as the profile set-up converts
constexpr int ENV_TILE = 64;                  // cells along each side of a tile
constexpr int ENV_SUB = 8;                    // cells along each side of a tile's part
constexpr int ENV_SUBS = ENV_TILE / ENV_SUB;  // parts along each side of a tile
constexpr int ENV_CHUNK = 1 << 18;            // segments binned at a time (bounds memory)
constexpr int64_t ENV_CHUNK_TILES = 1 << 24;  // and (segment, tile) pairs at most, about
constexpr int ENV_SEARCH_STEPS = 48;          // bisection halvings: far below a height unit
constexpr double ENV_NEAR = 8;  // cells about its path a segment first cuts alone
constexpr int ENV_FREE_TILES = 36;            // footprints of at most this many tiles skip the reach test

// ---- cutter geometry ------------------------------------------------------------

enum ENV_KIND { ENV_NONE, ENV_FLAT, ENV_BALL, ENV_GENERAL, ENV_STAMP };

// The single-precision kernel decides a cell on the rim (exactly the reach from the
// path) by its own rounding, and may take it as cut. Footprints and the bounds that
// skip cells therefore reach this much further, relative, so that a cell the kernel
// would cut is never skipped: the skipping changes nothing, even on the rim.
constexpr double ENV_REACH_SLACK = 1e-5;

// The cutter surface as the profile set-up describes it, in doubles: flat to r0,
// corner arc of radius R to r1, cone of slope cone = c / s from r1 to rmax.
struct ENV_CUTTER {
    ENV_KIND kind = ENV_NONE;
    double r0 = 0, R = 0, s = 0, r1 = 0, ra = 0, rmax = 0, cone = 0;
    double reach = 0;  // no cell farther from the axis is cut
    double cover = 0;  // the reach widened for the footprints and bounds: see ENV_REACH_SLACK
    float D = 0, Rf = 0, A = 0, H = 0;  // as given, for the stamping fallback
};

bool sound_cutter(float D, float R, float A, float H) {
    bool finite = std::isfinite(D) && std::isfinite(R) && std::isfinite(A) && std::isfinite(H);
    return finite && D >= 0 && R >= 0 && R <= D / 2.0f && A >= 0 && A < 90 && H >= 0;
}

ENV_CUTTER make_cutter(float D, float R, float A, float H) {
    ENV_CUTTER k;
    k.D = D, k.Rf = R, k.A = A, k.H = H;
    if (!sound_cutter(D, R, A, H)) {
        k.kind = ENV_STAMP;
        return k;
    }
    double a = A / ENV_DEG_PER_RAD;
    double s = std::sin(a), c = std::cos(a);
    k.R = R;
    k.s = s;
    k.r0 = D / 2.0 - R;
    k.r1 = k.r0 + R * c;
    double z1 = R * (1.0 - s);
    k.ra = k.r1 - z1 * s / c;
    k.rmax = k.ra + H * s / c;
    k.cone = s > 0 ? c / s : 0.0;
    k.reach = s > 0 ? std::max(k.r1, k.rmax) : k.r1;
    k.cover = k.reach * (1 + ENV_REACH_SLACK);
    if (!(k.reach > 0)) k.kind = ENV_NONE;
    else if (s == 0 && R == 0) k.kind = ENV_FLAT;
    else if (s == 0 && k.r0 == 0) k.kind = ENV_BALL;
    else k.kind = ENV_GENERAL;
    return k;
}

// Height of the surface above the tip at distance rho, continued to the closed
// ends of its pieces (the lowest point may lie on the rim); infinite beyond.
double surface_at(const ENV_CUTTER &k, double rho) {
    if (rho <= k.r0) return 0.0;
    if (rho <= k.r1) {
        double d = rho - k.r0;
        return k.R - std::sqrt(std::max(0.0, k.R * k.R - d * d));
    }
    if (k.s > 0 && rho <= k.rmax) return (rho - k.ra) * k.cone;
    return ENV_INF;
}

// Its slope; infinite where the corner arc turns vertical.
double slope_at(const ENV_CUTTER &k, double rho) {
    if (rho <= k.r0) return 0.0;
    if (rho <= k.r1) {
        double d = rho - k.r0;
        double q = k.R * k.R - d * d;
        return q > 0 ? d / std::sqrt(q) : ENV_INF;
    }
    return k.s > 0 ? k.cone : ENV_INF;
}

// ---- segments ---------------------------------------------------------------------

// The segment for the kernel: single precision, positions relative to its start,
// heights relative to base (whole height units) + frac.
struct ENV_FAST {
    float ux, uy, h, inv_h;  // plan direction, length, 1 / length (0 for a vertical move)
    float k;                 // ball: as ENV_SEG::k; flat: the sign of the rise
    float dz, reach2, R, inv_sz, frac;
    float cover2;  // the widened reach squared, for the bounds
    int32_t base;
    // Ball only: a sqrt-free floor of the heights, t dz + rho^2 / 2R at its least over the
    // whole segment (the sphere never lies below its osculating paraboloid), for
    // screening cells before the exact heights are taken.
    float qoff, inv_2r;  // R dz / h, where the paraboloid's least lies along the path; 1 / 2R
    bool screen;         // the move is small enough in cells for the floor to hold in single precision
};

// A move of the cutter tip from (x0, y0, z0), rising dz, along the plan direction
// (ux, uy) for the plan length h (0 for a vertical move, then at its lower end).
struct ENV_SEG {
    double x0, y0, z0, dz;
    double ux, uy, h;
    double k;    // ball: where on the cylinder about the path the lowest point sits
    double zlo;  // height of the lower end
    int32_t ilo, ihi, jlo, jhi;  // cells that can lie under the cutter
    int32_t pi_lo, pi_hi, pj_lo, pj_hi;  // cells near the path itself (a margin about its box)
    int cutter;
    bool fast;     // near enough to the grid for the single-precision kernel
    bool on_grid;  // finite, and the cutter can cover a cell of the grid
    ENV_FAST f;
};

// The segment's frame; false when a coordinate is not a number or infinite.
bool make_seg(const float p[6], int cutter, ENV_SEG &s) {
    for (int t = 0; t < 6; ++t)
        if (!std::isfinite(p[t])) return false;
    double dx = static_cast<double>(p[3]) - p[0], dy = static_cast<double>(p[4]) - p[1];
    s.cutter = cutter;
    s.h = std::sqrt(dx * dx + dy * dy);
    s.zlo = std::min<double>(p[2], p[5]);
    if (s.h > 0) {
        s.x0 = p[0], s.y0 = p[1], s.z0 = p[2];
        s.dz = static_cast<double>(p[5]) - p[2];
        s.ux = dx / s.h, s.uy = dy / s.h;
        s.k = s.dz / std::sqrt(s.h * s.h + s.dz * s.dz);
    } else {
        s.x0 = p[0], s.y0 = p[1], s.z0 = s.zlo;
        s.dz = 0, s.ux = 1, s.uy = 0, s.k = 0;
    }
    return true;
}

// Cells lo .. hi whose centres lie within reach of [a, b] along one axis.
bool axis_cells(double a, double b, double reach, double origin, double step, int32_t n, int32_t &lo,
                int32_t &hi) {
    double qa = std::ceil((a - reach - origin) / step) + 1;
    double qb = std::floor((b + reach - origin) / step) + 1;
    lo = static_cast<int32_t>(std::clamp(qa, 1.0, static_cast<double>(n) + 1));
    hi = static_cast<int32_t>(std::clamp(qb, 0.0, static_cast<double>(n)));
    return lo <= hi;
}

// Single precision keeps a height unit to a few hundredths only for moves of modest
// size near the grid (offsets below 4e5 height units), and for plan lengths well
// above its resolution (or exactly vertical ones); the rest go the double way.
constexpr double ENV_FAST_SPAN = 4e5;
// Moves within this many height units (length plus twice the reach) keep the rounding
// of both the exact heights and their floor far below the screening's margin.
constexpr double ENV_SCREEN_SPAN = 2e4;

void set_fast(ENV_SEG &s, double reach, double cover) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    double span = std::max({std::fabs(s.x0 - g.Xmin), std::fabs(s.y0 - g.Ymin), s.h, std::fabs(s.dz), reach});
    double base = std::floor((s.z0 - g.Zmin) / g.sz);
    s.fast = span < ENV_FAST_SPAN * g.sz && (s.h == 0 || s.h > 1e-3 * reach) && std::fabs(base) < 1e6;
    if (!s.fast) return;
    ENV_FAST &f = s.f;
    f.ux = static_cast<float>(s.ux), f.uy = static_cast<float>(s.uy);
    f.h = static_cast<float>(s.h);
    f.inv_h = s.h > 0 ? static_cast<float>(1.0 / s.h) : 0.0f;
    f.k = static_cast<float>(s.k);  // its sign is all the flat end needs
    f.dz = static_cast<float>(s.dz);
    f.reach2 = static_cast<float>(reach * reach);
    f.cover2 = static_cast<float>(cover * cover);
    f.R = static_cast<float>(reach);
    f.inv_sz = static_cast<float>(1.0 / g.sz);
    f.base = static_cast<int32_t>(base);
    f.frac = static_cast<float>((s.z0 - g.Zmin) / g.sz - base);
    f.qoff = s.h > 0 ? static_cast<float>(reach * s.dz / s.h) : 0.0f;
    f.inv_2r = static_cast<float>(0.5 / reach);
    f.screen = s.h + 2 * reach <= ENV_SCREEN_SPAN * g.sz;
}

// The cells the cutter can cover along the segment; false when none is on the grid.
bool seg_cells(const float p[6], const ENV_CUTTER &c, ENV_SEG &s) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    const double reach = c.reach;
    bool in_x = axis_cells(std::min(p[0], p[3]), std::max(p[0], p[3]), c.cover, g.Xmin, g.sx, g.NX, s.ilo, s.ihi);
    bool in_y = axis_cells(std::min(p[1], p[4]), std::max(p[1], p[4]), c.cover, g.Ymin, g.sy, g.NY, s.jlo, s.jhi);
    set_fast(s, reach, c.cover);
    double near = std::min(reach, ENV_NEAR * static_cast<double>(std::max(g.sx, g.sy)));
    axis_cells(std::min(p[0], p[3]), std::max(p[0], p[3]), near, g.Xmin, g.sx, g.NX, s.pi_lo, s.pi_hi);
    axis_cells(std::min(p[1], p[4]), std::max(p[1], p[4]), near, g.Ymin, g.sy, g.NY, s.pj_lo, s.pj_hi);
    return in_x && in_y;
}

// ---- the lowest point over a cell ------------------------------------------------
// In the frame of the segment a cell lies at "along" the path from its start and "e"
// beside it; u is the cell's offset along the path from the tip, so the tip is at
// t = (along - u) / h of the way, and the cell is rho = sqrt(e^2 + u^2) from the axis.

struct ENV_FRAME {
    double along, e2, lo, hi;  // u runs over [lo, hi]: on the segment and within reach
};

bool frame_of(const ENV_SEG &s, double reach, double qx, double qy, ENV_FRAME &f) {
    double ax = qx - s.x0, ay = qy - s.y0;
    f.along = ax * s.ux + ay * s.uy;
    double e = ay * s.ux - ax * s.uy;
    f.e2 = e * e;
    double w2 = reach * reach - f.e2;
    if (!(w2 > 0)) return false;  // a cell on the rim of a pass is not under the cutter
    double w = std::sqrt(w2);
    f.hi = std::min(f.along, w);
    f.lo = std::max(f.along - s.h, -w);
    return f.lo <= f.hi;
}

// Height of the tip when the cell is at offset u: the ends are taken exactly.
double tip_z(const ENV_SEG &s, const ENV_FRAME &f, double u) {
    if (u >= f.along) return s.z0;
    if (u <= f.along - s.h) return s.z0 + s.dz;
    return s.z0 + s.dz * ((f.along - u) / s.h);
}

double flat_low(const ENV_SEG &s, const ENV_FRAME &f) { return tip_z(s, f, s.dz > 0 ? f.hi : f.lo); }

// The sphere's centre runs along a line; the lowest point over the cell lies on the
// cylinder about it where the offset u = k * w, or at an end of the segment.
double ball_low(const ENV_SEG &s, const ENV_CUTTER &c, const ENV_FRAME &f) {
    double w2 = c.R * c.R - f.e2;
    double u = std::clamp(s.k * std::sqrt(w2), f.lo, f.hi);
    return tip_z(s, f, u) + c.R - std::sqrt(std::max(0.0, w2 - u * u));
}

// The distance of the cell from the axis at offset u; never past the reach, which the
// rounding of the frame could otherwise step over at the ends of [lo, hi].
double rho_at(const ENV_CUTTER &c, const ENV_FRAME &f, double u) { return std::min(c.reach, std::sqrt(f.e2 + u * u)); }

double general_at(const ENV_SEG &s, const ENV_CUTTER &c, const ENV_FRAME &f, double u) {
    return tip_z(s, f, u) + surface_at(c, rho_at(c, f, u));
}

// h times the derivative along u: never falls, as the height is convex in u.
double general_slope(const ENV_SEG &s, const ENV_CUTTER &c, const ENV_FRAME &f, double u) {
    double rho = rho_at(c, f, u);
    double side = u == 0 || rho == 0 ? 0.0 : s.h * slope_at(c, rho) * (u / rho);
    return side - s.dz;
}

// A height no point of [lo, hi] goes below: the lowest tip plus the surface at the
// nearest approach. Most cells are settled by it without the search.
double general_bound(const ENV_SEG &s, const ENV_CUTTER &c, const ENV_FRAME &f) {
    double u_near = std::clamp(0.0, f.lo, f.hi);
    return flat_low(s, f) + surface_at(c, rho_at(c, f, u_near));
}

double general_low(const ENV_SEG &s, const ENV_CUTTER &c, const ENV_FRAME &f) {
    if (s.h == 0) return general_at(s, c, f, f.lo);
    double u;
    if (general_slope(s, c, f, f.lo) >= 0) {
        u = f.lo;
    } else if (general_slope(s, c, f, f.hi) <= 0) {
        u = f.hi;
    } else {
        double a = f.lo, b = f.hi;
        for (int n = 0; n < ENV_SEARCH_STEPS && b - a > 0; ++n) {
            double mid = 0.5 * (a + b);
            if (general_slope(s, c, f, mid) > 0) b = mid;
            else a = mid;
        }
        u = 0.5 * (a + b);
    }
    return general_at(s, c, f, u);
}

// ---- the kernel: four cells at once in single precision --------------------------
// The steps above for four cells of a row, with the position along the segment t
// clamped directly (so a segment's ends are met exactly): ax is the row's offset from
// the segment's start, ay[q] the cells'. A lane's height is in whole units, or none
// where the cutter does not reach; the cells are lowered to it, saturated to 16 bits
// (above 32767 a cell keeps its height, below -32768 it takes -32768), and the count
// of lowered cells returned. bound4 gives lower bounds of four boxes of cells in the
// same units (relative to the segment's base), as box_bound does, less a margin for
// the single precision, so a box is skipped only where the kernel lowers nothing.

constexpr float ENV_ROUNDER = 12582912.0f;  // 1.5 * 2^23: adding it rounds halves to even
constexpr float ENV_VMAX = 4194304.0f;      // |units| kept below 2^22 so the rounding holds
constexpr float ENV_BOUND_MARGIN = 0.25f;
constexpr float ENV_RSQRT_SLACK = 1.0f / 1024;  // above the error of the estimated 1 / sqrt

// The kernel's chain of calls is flattened into each of its two roots, the one built for
// the baseline and the one for 256-bit registers, so that no call stands between a
// part's rows and the processor's overlapping of them.

inline float min_f(float a, float b) { return a < b ? a : b; }
inline float max_f(float a, float b) { return a > b ? a : b; }

template <bool BALL> int32_t kernel_lane(const ENV_FAST &f, float ax, float ay) {
    float along = ax * f.ux + ay * f.uy;
    float e = ay * f.ux - ax * f.uy;
    float w2 = f.reach2 - e * e;
    float w = std::sqrt(max_f(w2, 0.0f));
    bool valid = w2 > 0.0f && along - f.h <= w && along >= -w;
    float tmin = max_f(0.0f, (along - w) * f.inv_h), tmax = min_f(1.0f, (along + w) * f.inv_h);
    float t = BALL ? min_f(max_f((along - f.k * w) * f.inv_h, tmin), tmax) : f.k > 0 ? tmin : tmax;
    float u = along - t * f.h;
    float z = t * f.dz;
    if (BALL) z = z + (f.R - std::sqrt(max_f(w2 - u * u, 0.0f)));
    float v = min_f(max_f(f.frac + z * f.inv_sz, -ENV_VMAX), ENV_VMAX);
    float r = (v + ENV_ROUNDER) - ENV_ROUNDER;
    return valid ? f.base + static_cast<int32_t>(r) : INT32_MAX;
}

template <bool BALL> float bound_lane(const ENV_FAST &f, float ax, float ay, float hx, float hy) {
    float t = min_f(max_f(ax * f.ux + ay * f.uy, 0.0f), f.h);
    float px = ax - t * f.ux, py = ay - t * f.uy;
    float d = std::sqrt(px * px + py * py);
    float dd = max_f(0.0f, d - (hx * std::fabs(px) + hy * std::fabs(py)) / max_f(d, 1e-30f));
    float lift = BALL ? f.R - std::sqrt(max_f(f.reach2 - dd * dd, 0.0f)) : 0.0f;
    float v = f.frac + (min_f(f.dz, 0.0f) + lift) * f.inv_sz - ENV_BOUND_MARGIN;
    return dd * dd < f.cover2 ? v : ENV_VMAX;
}

#if defined(__SSE2__)
// The segment's constants, broadcast once per tile it visits.
struct ENV_KCONST {
    __m128 ux, uy, h, inv_h, k, dz, reach2, R, inv_sz, frac, dz_low, inv_2r, cover2;
    __m128i base;
    bool rising;
};

ENV_KCONST kernel_const(const ENV_FAST &f) {
    return ENV_KCONST{_mm_set1_ps(f.ux), _mm_set1_ps(f.uy), _mm_set1_ps(f.h), _mm_set1_ps(f.inv_h),
                      _mm_set1_ps(f.k), _mm_set1_ps(f.dz), _mm_set1_ps(f.reach2), _mm_set1_ps(f.R),
                      _mm_set1_ps(f.inv_sz), _mm_set1_ps(f.frac), _mm_set1_ps(std::min(f.dz, 0.0f)),
                      _mm_set1_ps(f.inv_2r), _mm_set1_ps(f.cover2), _mm_set1_epi32(f.base), f.k > 0};
}

template <bool BALL> int kernel4(const ENV_KCONST &c, float ax_s, const float *ay_p, int16_t *cells) {
    const __m128 zero = _mm_setzero_ps();
    __m128 ax = _mm_set1_ps(ax_s), ay = _mm_loadu_ps(ay_p);
    __m128 along = _mm_add_ps(_mm_mul_ps(ax, c.ux), _mm_mul_ps(ay, c.uy));
    __m128 e = _mm_sub_ps(_mm_mul_ps(ay, c.ux), _mm_mul_ps(ax, c.uy));
    __m128 w2 = _mm_sub_ps(c.reach2, _mm_mul_ps(e, e));
    __m128 w = _mm_sqrt_ps(_mm_max_ps(w2, zero));
    __m128 valid = _mm_and_ps(_mm_cmpgt_ps(w2, zero), _mm_cmple_ps(_mm_sub_ps(along, c.h), w));
    valid = _mm_and_ps(valid, _mm_cmpge_ps(along, _mm_sub_ps(zero, w)));
    __m128 tmin = _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(along, w), c.inv_h));
    __m128 tmax = _mm_min_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_add_ps(along, w), c.inv_h));
    __m128 t;
    if (BALL) t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(along, _mm_mul_ps(c.k, w)), c.inv_h), tmin), tmax);
    else t = c.rising ? tmin : tmax;
    __m128 z = _mm_mul_ps(t, c.dz);
    if (BALL) {
        __m128 u = _mm_sub_ps(along, _mm_mul_ps(t, c.h));
        __m128 rest = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(w2, _mm_mul_ps(u, u)), zero));
        z = _mm_add_ps(z, _mm_sub_ps(c.R, rest));
    }
    __m128 v = _mm_add_ps(c.frac, _mm_mul_ps(z, c.inv_sz));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-ENV_VMAX)), _mm_set1_ps(ENV_VMAX));
    __m128 r = _mm_sub_ps(_mm_add_ps(v, _mm_set1_ps(ENV_ROUNDER)), _mm_set1_ps(ENV_ROUNDER));
    __m128i h = _mm_add_epi32(_mm_cvttps_epi32(r), c.base);
    __m128i keep = _mm_castps_si128(valid);
    h = _mm_or_si128(_mm_and_si128(keep, h), _mm_andnot_si128(keep, _mm_set1_epi32(INT32_MAX)));
    __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(cells));
    __m128i low = _mm_min_epi16(old, _mm_packs_epi32(h, h));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(cells), low);
    int m = _mm_movemask_epi8(_mm_cmplt_epi16(low, old));
    return (m & 1) + (m >> 2 & 1) + (m >> 4 & 1) + (m >> 6 & 1);
}

template <bool BALL>
void bound4(const ENV_KCONST &c, const float *ax_p, const float *ay_p, float hx_s, float hy_s, float *out) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 ax = _mm_loadu_ps(ax_p), ay = _mm_loadu_ps(ay_p);
    __m128 t = _mm_add_ps(_mm_mul_ps(ax, c.ux), _mm_mul_ps(ay, c.uy));
    t = _mm_min_ps(_mm_max_ps(t, zero), c.h);
    __m128 px = _mm_sub_ps(ax, _mm_mul_ps(t, c.ux)), py = _mm_sub_ps(ay, _mm_mul_ps(t, c.uy));
    __m128 sup = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(hx_s), _mm_and_ps(px, magnitude)),
                            _mm_mul_ps(_mm_set1_ps(hy_s), _mm_and_ps(py, magnitude)));
    __m128 d2 = _mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py));
    __m128 dd, dd2, lift;
    if (BALL) {
        // Without a square root: the estimate of 1 / d is good to 1.5 * 2^-12, so d and
        // 1 / d widened by 2^-10 bound the distance from below, and the sphere lies above
        // its osculating paraboloid, dd^2 / 2R. (At d = 0 the NaN falls to 0.)
        __m128 y = _mm_rsqrt_ps(d2);
        __m128 d_lo = _mm_mul_ps(_mm_mul_ps(d2, y), _mm_set1_ps(1.0f - ENV_RSQRT_SLACK));
        __m128 inv_hi = _mm_mul_ps(y, _mm_set1_ps(1.0f + ENV_RSQRT_SLACK));
        dd = _mm_max_ps(_mm_sub_ps(d_lo, _mm_mul_ps(sup, inv_hi)), zero);
        dd2 = _mm_mul_ps(dd, dd);
        lift = _mm_mul_ps(dd2, c.inv_2r);
    } else {
        __m128 d = _mm_sqrt_ps(d2);
        dd = _mm_max_ps(zero, _mm_sub_ps(d, _mm_div_ps(sup, _mm_max_ps(d, _mm_set1_ps(1e-30f)))));
        dd2 = _mm_mul_ps(dd, dd);
        lift = zero;
    }
    __m128 v = _mm_add_ps(c.frac, _mm_mul_ps(_mm_add_ps(c.dz_low, lift), c.inv_sz));
    v = _mm_sub_ps(v, _mm_set1_ps(ENV_BOUND_MARGIN));
    __m128 in = _mm_cmplt_ps(dd2, c.cover2);
    _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(in, v), _mm_andnot_ps(in, _mm_set1_ps(ENV_VMAX))));
}
#endif

#if defined(__x86_64__)
// Eight cells, two rows of four, where the processor has 256-bit registers: the same
// operations lane for lane (no fused multiply-add), so the same heights.
constexpr bool ENV_WIDE_BUILT = true;
// Asked while static objects are made, so the processor's features are read first.
bool env_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// The segment's constants broadcast once for a run of rows.
struct ENV_K8 {
    __m256 ux, uy, h, inv_h, k, dz, reach2, R, inv_sz, frac, qoff, inv_2r;
    __m256i base;
    bool rising, screen;
};

__attribute__((target("avx2"))) ENV_K8 k8_of(const ENV_FAST &f) {
    return ENV_K8{_mm256_set1_ps(f.ux),     _mm256_set1_ps(f.uy),    _mm256_set1_ps(f.h),      _mm256_set1_ps(f.inv_h),
                  _mm256_set1_ps(f.k),      _mm256_set1_ps(f.dz),    _mm256_set1_ps(f.reach2), _mm256_set1_ps(f.R),
                  _mm256_set1_ps(f.inv_sz), _mm256_set1_ps(f.frac),  _mm256_set1_ps(f.qoff),   _mm256_set1_ps(f.inv_2r),
                  _mm256_set1_epi32(f.base), f.k > 0, f.screen};
}

// The heights of eight cells at offsets (ax, ay), packed to 16 bits.
template <bool BALL> __attribute__((target("avx2"))) __m128i heights8(const ENV_K8 &c, __m256 ax, __m256 ay) {
    const __m256 zero = _mm256_setzero_ps();
    __m256 along = _mm256_add_ps(_mm256_mul_ps(ax, c.ux), _mm256_mul_ps(ay, c.uy));
    __m256 e = _mm256_sub_ps(_mm256_mul_ps(ay, c.ux), _mm256_mul_ps(ax, c.uy));
    __m256 w2 = _mm256_sub_ps(c.reach2, _mm256_mul_ps(e, e));
    __m256 w = _mm256_sqrt_ps(_mm256_max_ps(w2, zero));
    __m256 valid = _mm256_and_ps(_mm256_cmp_ps(w2, zero, _CMP_GT_OQ), _mm256_cmp_ps(_mm256_sub_ps(along, c.h), w, _CMP_LE_OQ));
    valid = _mm256_and_ps(valid, _mm256_cmp_ps(along, _mm256_sub_ps(zero, w), _CMP_GE_OQ));
    __m256 tmin = _mm256_max_ps(zero, _mm256_mul_ps(_mm256_sub_ps(along, w), c.inv_h));
    __m256 tmax = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_add_ps(along, w), c.inv_h));
    __m256 t;
    if (BALL)
        t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(along, _mm256_mul_ps(c.k, w)), c.inv_h), tmin), tmax);
    else
        t = c.rising ? tmin : tmax;
    __m256 z = _mm256_mul_ps(t, c.dz);
    if (BALL) {
        __m256 u = _mm256_sub_ps(along, _mm256_mul_ps(t, c.h));
        __m256 rest = _mm256_sqrt_ps(_mm256_max_ps(_mm256_sub_ps(w2, _mm256_mul_ps(u, u)), zero));
        z = _mm256_add_ps(z, _mm256_sub_ps(c.R, rest));
    }
    __m256 v = _mm256_add_ps(c.frac, _mm256_mul_ps(z, c.inv_sz));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-ENV_VMAX)), _mm256_set1_ps(ENV_VMAX));
    __m256 r = _mm256_sub_ps(_mm256_add_ps(v, _mm256_set1_ps(ENV_ROUNDER)), _mm256_set1_ps(ENV_ROUNDER));
    __m256i h = _mm256_add_epi32(_mm256_cvttps_epi32(r), c.base);
    __m256i keep = _mm256_castps_si256(valid);
    h = _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), h, keep);
    return _mm_packs_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
}

// Lanes of low below old, as a mask of 16-bit lanes (all ones where lowered).
__attribute__((target("avx2"))) __m128i lowered_mask(__m128i old, __m128i low) { return _mm_cmplt_epi16(low, old); }

// Cells of a sum of lowered masks (each lane counts down by one per lowering).
__attribute__((target("avx2"))) int lowered_count(__m128i sum) {
    __m128i n = _mm_madd_epi16(_mm_sub_epi16(_mm_setzero_si128(), sum), _mm_set1_epi16(1));
    n = _mm_add_epi32(n, _mm_shuffle_epi32(n, _MM_SHUFFLE(1, 0, 3, 2)));
    n = _mm_add_epi32(n, _mm_shuffle_epi32(n, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(n);
}

// True unless every one of eight cells at offsets (ax, ay) is seen, without a square
// root, to stay at or below the ball's heights there: the floor less a margin for the
// single precision, rounded up, against the cells' heights.
__attribute__((target("avx2"))) bool may_lower8(const ENV_K8 &c, __m256 ax, __m256 ay, __m128i old) {
    const __m256 zero = _mm256_setzero_ps();
    __m256 along = _mm256_add_ps(_mm256_mul_ps(ax, c.ux), _mm256_mul_ps(ay, c.uy));
    __m256 e = _mm256_sub_ps(_mm256_mul_ps(ay, c.ux), _mm256_mul_ps(ax, c.uy));
    __m256 t = _mm256_mul_ps(_mm256_sub_ps(along, c.qoff), c.inv_h);
    t = _mm256_min_ps(_mm256_max_ps(t, zero), _mm256_set1_ps(1.0f));
    __m256 u = _mm256_sub_ps(along, _mm256_mul_ps(t, c.h));
    __m256 q = _mm256_add_ps(_mm256_mul_ps(t, c.dz), _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(e, e), _mm256_mul_ps(u, u)), c.inv_2r));
    __m256 v = _mm256_add_ps(c.frac, _mm256_mul_ps(q, c.inv_sz));
    v = _mm256_add_ps(v, _mm256_set1_ps(0.5f - ENV_BOUND_MARGIN));  // above old - 1/2 rounds to old or more
    __m256 cells = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_cvtepi16_epi32(old), c.base));
    return _mm256_movemask_ps(_mm256_cmp_ps(v, cells, _CMP_GT_OQ)) != 0xff;
}

// Two rows of four cells.
template <bool BALL>
__attribute__((target("avx2"))) int kernel8(const ENV_FAST &f, const float *ax2, const float *ay4, int16_t *row0,
                                            int16_t *row1) {
    const ENV_K8 c = k8_of(f);
    __m256 ax = _mm256_set_m128(_mm_set1_ps(ax2[1]), _mm_set1_ps(ax2[0]));
    __m128 ay_half = _mm_loadu_ps(ay4);
    __m128i h16 = heights8<BALL>(c, ax, _mm256_set_m128(ay_half, ay_half));
    __m128i old = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row0)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row1)));
    __m128i low = _mm_min_epi16(old, h16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(row0), low);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(row1), _mm_srli_si128(low, 8));
    return lowered_count(lowered_mask(old, low));
}

// Rows r0 .. r1 - 1 of eight cells from column c0; a ball's cells are screened first.
template <bool BALL>
__attribute__((target("avx2"))) int kernel_rows8(const ENV_FAST &f, const float *ax, int r0, int r1, const float *ay8,
                                                 int16_t (*cell)[ENV_TILE], int c0, int64_t &screened) {
    const ENV_K8 c = k8_of(f);
    const __m256 ay = _mm256_loadu_ps(ay8);
    const bool screen = BALL && c.screen && ENVELOPE_CULL;
    __m128i sum = _mm_setzero_si128();
    int passed = 0;
    for (int r = r0; r < r1; ++r) {
        __m128i *row = reinterpret_cast<__m128i *>(&cell[r][c0]);
        __m128i old = _mm_loadu_si128(row);
        __m256 x = _mm256_set1_ps(ax[r]);
        if (screen && !may_lower8(c, x, ay, old)) continue;
        ++passed;
        __m128i low = _mm_min_epi16(old, heights8<BALL>(c, x, ay));
        _mm_storeu_si128(row, low);
        sum = _mm_add_epi16(sum, lowered_mask(old, low));
    }
    screened += 8 * (r1 - r0 - passed);
    return lowered_count(sum);
}
#else
constexpr bool ENV_WIDE_BUILT = false;
bool env_has_avx2() { return false; }
template <bool BALL> int kernel8(const ENV_FAST &, const float *, const float *, int16_t *, int16_t *) { return 0; }
template <bool BALL>
int kernel_rows8(const ENV_FAST &, const float *, int, int, const float *, int16_t (*)[ENV_TILE], int, int64_t &) {
    return 0;
}
#endif

const bool ENV_WIDE = ENV_WIDE_BUILT && env_has_avx2();

}  // namespace

bool ENVELOPE_WIDE = ENV_WIDE;

namespace {

#if !defined(__SSE2__)
using ENV_KCONST = ENV_FAST;

ENV_KCONST kernel_const(const ENV_FAST &f) { return f; }

template <bool BALL> int kernel4(const ENV_KCONST &f, float ax, const float *ay, int16_t *cells) {
    int lowered = 0;
    for (int q = 0; q < 4; ++q) {
        int32_t h = std::clamp(kernel_lane<BALL>(f, ax, ay[q]), -32768, 32767);
        if (h < cells[q]) cells[q] = static_cast<int16_t>(h), ++lowered;
    }
    return lowered;
}

template <bool BALL> void bound4(const ENV_KCONST &f, const float *ax, const float *ay, float hx, float hy, float *out) {
    for (int q = 0; q < 4; ++q) out[q] = bound_lane<BALL>(f, ax[q], ay[q], hx, hy);
}
#endif

// ---- bounds -------------------------------------------------------------------------

// A distance no point of the box with centre (cx, cy) and half sides (hx, hy) comes
// nearer to the segment's plan: the centre's distance less the box's reach toward it.
double box_distance(const ENV_SEG &s, double cx, double cy, double hx, double hy) {
    double ax = cx - s.x0, ay = cy - s.y0;
    double t = std::clamp(ax * s.ux + ay * s.uy, 0.0, s.h);
    double px = ax - t * s.ux, py = ay - t * s.uy;
    double d = std::sqrt(px * px + py * py);
    if (d == 0) return 0.0;
    return std::max(0.0, d - (hx * std::fabs(px) + hy * std::fabs(py)) / d);
}

// Height units below which the segment cannot cut anywhere in the box.
double box_bound(const ENV_SEG &s, const ENV_CUTTER &c, double cx, double cy, double hx, double hy) {
    double d = box_distance(s, cx, cy, hx, hy);
    if (d > c.cover) return ENV_INF;
    const HMAP_GRID_REC &g = HMAP_GRID;
    return (s.zlo + surface_at(c, std::min(d, c.reach)) - g.Zmin) / g.sz;
}

// ---- one tile -------------------------------------------------------------------------

struct ENV_TILE_BOX {
    int32_t i0, j0, ni, nj;  // first cell and size (edge tiles are smaller)
};

struct ENV_WORK {
    const std::vector<ENV_CUTTER> *cutters;
    const std::vector<ENV_SEG> *segs;
    const std::vector<int64_t> *first;  // tile t's segments are list[first[t] .. first[t + 1] - 1]
    const std::vector<int32_t> *list;
    int32_t tiles_i, tiles_j;
    bool plain;  // the hooks are the plain ones: cells are read and written in place
    std::atomic<int32_t> next{0};
};

struct ENV_SCRATCH {
    int16_t cell[ENV_TILE][ENV_TILE];
    double gx[ENV_TILE], gy[ENV_TILE];         // model positions of the tile's rows and columns
    float ax[ENV_TILE + 4], ay[ENV_TILE + 4];  // the visiting segment's offsets of the rows and columns
    int16_t before[ENV_TILE][ENV_TILE];
    int16_t sub_max[ENV_SUBS][ENV_SUBS];
    std::vector<uint64_t> order;  // the tile's segments: their bounds as keys, then a heap
    std::vector<uint64_t> taken;  // the keys the first pass took, lowest first
    int64_t visits = 0, tested = 0, lowered = 0, screened = 0;
};

ENV_TILE_BOX tile_box(const ENV_WORK &w, int32_t t) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    ENV_TILE_BOX b;
    b.i0 = 1 + (t / w.tiles_j) * ENV_TILE;
    b.j0 = 1 + (t % w.tiles_j) * ENV_TILE;
    b.ni = std::min(ENV_TILE, g.NX - b.i0 + 1);
    b.nj = std::min(ENV_TILE, g.NY - b.j0 + 1);
    return b;
}

int64_t cell_index(int32_t i, int32_t j) { return (static_cast<int64_t>(i) - 1) * HMAP_GRID.NY + j; }

// Copies the tile's cells in (or, back = true, out: lowered cells only).
void tile_io(const ENV_WORK &w, const ENV_TILE_BOX &b, ENV_SCRATCH &sc, bool back) {
    for (int32_t r = 0; r < b.ni; ++r) {
        int64_t n = cell_index(b.i0 + r, b.j0);
        for (int32_t c = 0; c < b.nj;) {
            int32_t len = 0;
            int16_t *p = w.plain ? HMAP_RUN(static_cast<int32_t>(n + c), len) : nullptr;
            if (!p) {  // through the hooks, one cell at a time
                int32_t m = static_cast<int32_t>(n + c);
                if (!back) sc.cell[r][c] = HMAP_GET(m);
                else if (sc.cell[r][c] < sc.before[r][c]) HMAP_MIN(m, sc.cell[r][c]);
                ++c;
                continue;
            }
            int32_t piece = std::min(len, b.nj - c);
            for (int32_t q = 0; q < piece; ++q) {
                if (back) p[q] = sc.cell[r][c + q];
                else sc.cell[r][c + q] = p[q];
            }
            c += piece;
        }
    }
    if (!back)
        for (int32_t r = 0; r < b.ni; ++r)
            for (int32_t c = 0; c < b.nj; ++c) sc.before[r][c] = sc.cell[r][c];
}

int16_t part_max(const ENV_SCRATCH &sc, const ENV_TILE_BOX &b, int pi, int pj) {
    int16_t m = INT16_MIN;
    for (int r = pi * ENV_SUB; r < std::min(b.ni, (pi + 1) * ENV_SUB); ++r)
        for (int c = pj * ENV_SUB; c < std::min(b.nj, (pj + 1) * ENV_SUB); ++c) m = std::max(m, sc.cell[r][c]);
    return m;
}

int16_t tile_max(const ENV_SCRATCH &sc, const ENV_TILE_BOX &b) {
    int16_t m = INT16_MIN;
    for (int pi = 0; pi * ENV_SUB < b.ni; ++pi)
        for (int pj = 0; pj * ENV_SUB < b.nj; ++pj) m = std::max(m, sc.sub_max[pi][pj]);
    return m;
}

// The cell's new height, if the segment lowers it.
bool lower_cell(const ENV_SEG &s, const ENV_CUTTER &c, double qx, double qy, int16_t &cell) {
    ENV_FRAME f;
    if (!frame_of(s, c.reach, qx, qy, f)) return false;
    const HMAP_GRID_REC &g = HMAP_GRID;
    double z;
    if (c.kind == ENV_BALL) {
        z = ball_low(s, c, f);
    } else if (c.kind == ENV_FLAT) {
        z = flat_low(s, f);
    } else {
        if (ENVELOPE_CULL && (general_bound(s, c, f) - g.Zmin) / g.sz >= cell) return false;
        z = general_low(s, c, f);
    }
    double v = std::nearbyint((z - g.Zmin) / g.sz);  // halves to even
    if (!(v < cell)) return false;
    cell = static_cast<int16_t>(std::max(v, -32768.0));
    return true;
}

// Highest cell of rows r0 .. r1 - 1, columns c0 .. c1 - 1.
int16_t block_max(const ENV_SCRATCH &sc, int r0, int r1, int c0, int c1) {
#if defined(__SSE2__)
    if (c1 - c0 == 8 || c1 - c0 == 4) {
        __m128i m = _mm_set1_epi16(INT16_MIN);
        for (int r = r0; r < r1; ++r) {
            const __m128i *row = reinterpret_cast<const __m128i *>(&sc.cell[r][c0]);
            m = _mm_max_epi16(m, c1 - c0 == 8 ? _mm_loadu_si128(row) : _mm_loadl_epi64(row));
        }
        if (c1 - c0 == 4) m = _mm_unpacklo_epi64(m, m);
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
        return static_cast<int16_t>(_mm_cvtsi128_si32(m));
    }
#endif
    int16_t m = INT16_MIN;
    for (int r = r0; r < r1; ++r)
        for (int q = c0; q < c1; ++q) m = std::max(m, sc.cell[r][q]);
    return m;
}

// Rows r0 .. r1 - 1 of cells c0 .. c1 - 1 through the kernel, four at a time (a
// shorter group at the grid's edge goes through a copy).
template <bool BALL, bool WIDE>
void kernel_block(const ENV_SEG &s, const ENV_KCONST &k, ENV_SCRATCH &sc, int r0, int r1, int c0, int c1) {
    int n = c1 - c0;
    int r = r0;
    if constexpr (WIDE)
        for (; n == 4 && r + 2 <= r1; r += 2) sc.lowered += kernel8<BALL>(s.f, &sc.ax[r], &sc.ay[c0], &sc.cell[r][c0], &sc.cell[r + 1][c0]);
    for (; r < r1; ++r) {
        for (int q = c0; q < c1; q += 4) {
            int16_t *cells = &sc.cell[r][q];
            if (q + 4 <= c1) {
                sc.lowered += kernel4<BALL>(k, sc.ax[r], sc.ay + q, cells);
                continue;
            }
            int16_t part[4] = {INT16_MAX, INT16_MAX, INT16_MAX, INT16_MAX};
            std::copy(cells, cells + (c1 - q), part);
            kernel4<BALL>(k, sc.ax[r], sc.ay + q, part);
            for (int m = 0; m < c1 - q; ++m) sc.lowered += part[m] < cells[m];
            std::copy(part, part + (c1 - q), cells);
        }
    }
    sc.tested += static_cast<int64_t>(r1 - r0) * n;
}

// A part through the kernel, quarter by quarter: a quarter the segment stays above
// is skipped. With 256-bit registers a whole part's rows of eight cost less than
// bounding its quarters, so a full-width part is taken whole.
template <bool BALL, bool WIDE>
void kernel_part(const ENV_SEG &s, const ENV_KCONST &k, ENV_SCRATCH &sc, int r0, int r1, int c0, int c1) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if constexpr (WIDE) {
        if (c1 - c0 == ENV_SUB) {
            sc.lowered += kernel_rows8<BALL>(s.f, sc.ax, r0, r1, &sc.ay[c0], sc.cell, c0, sc.screened);
            sc.tested += static_cast<int64_t>(r1 - r0) * ENV_SUB;
            return;
        }
    }
    const int half = ENV_SUB / 2;
    int rm = std::min(r1, r0 + half), cm = std::min(c1, c0 + half);
    const int box[4][4] = {{r0, rm, c0, cm}, {r0, rm, cm, c1}, {rm, r1, c0, cm}, {rm, r1, cm, c1}};
    float ax[4], ay[4], bound[4];
    for (int q = 0; q < 4; ++q) {
        const int *b = box[q];
        int rb = std::max(b[0], b[1] - 1), cb = std::max(b[2], b[3] - 1);  // empty quarters stay in the tile
        ax[q] = 0.5f * (sc.ax[b[0]] + sc.ax[rb]);
        ay[q] = 0.5f * (sc.ay[b[2]] + sc.ay[cb]);
    }
    float hx = static_cast<float>(0.5 * (half - 1) * g.sx), hy = static_cast<float>(0.5 * (half - 1) * g.sy);
    bound4<BALL>(k, ax, ay, hx, hy, bound);
    for (int q = 0; q < 4; ++q) {
        const int *b = box[q];
        if (b[0] >= b[1] || b[2] >= b[3]) continue;
        if (ENVELOPE_CULL && bound[q] >= static_cast<float>(block_max(sc, b[0], b[1], b[2], b[3]) - s.f.base)) continue;
        kernel_block<BALL, WIDE>(s, k, sc, b[0], b[1], b[2], b[3]);
    }
}

// Lowers the cells of one part of the tile in double precision, cell by cell.
void exact_part(const ENV_SEG &s, const ENV_CUTTER &c, ENV_SCRATCH &sc, int r0, int r1, int c0, int c1) {
    for (int r = r0; r < r1; ++r) {
        const double qx = sc.gx[r];
        for (int q = c0; q < c1; ++q) {
            const double qy = sc.gy[q];
            sc.lowered += lower_cell(s, c, qx, qy, sc.cell[r][q]);
        }
    }
    sc.tested += static_cast<int64_t>(r1 - r0) * (c1 - c0);
}

// The parts of the tile the segment visits: rows and columns of parts, and the parts
// the first pass gave it already (min is idempotent: they are done).
struct ENV_PARTS {
    int pi0, pi1, pj0, pj1;
    int di0 = 0, di1 = -1, dj0 = 0, dj1 = -1;
};

bool parts_of(int32_t lo, int32_t hi, int32_t first, int32_t n, int &p0, int &p1) {
    if (lo > hi || lo > first + n - 1 || hi < first) return false;
    p0 = (std::max(lo, first) - first) / ENV_SUB;
    p1 = (std::min(hi, first + n - 1) - first) / ENV_SUB;
    return true;
}

bool visit_parts(const ENV_SEG &s, const ENV_TILE_BOX &b, bool near, ENV_PARTS &p) {
    bool in = near ? parts_of(s.pi_lo, s.pi_hi, b.i0, b.ni, p.pi0, p.pi1) && parts_of(s.pj_lo, s.pj_hi, b.j0, b.nj, p.pj0, p.pj1)
                   : parts_of(s.ilo, s.ihi, b.i0, b.ni, p.pi0, p.pi1) && parts_of(s.jlo, s.jhi, b.j0, b.nj, p.pj0, p.pj1);
    bool done = in && !near && ENVELOPE_CULL && parts_of(s.pi_lo, s.pi_hi, b.i0, b.ni, p.di0, p.di1) &&
                parts_of(s.pj_lo, s.pj_hi, b.j0, b.nj, p.dj0, p.dj1);
    if (!done) p.di0 = 0, p.di1 = -1;
    return in;
}

// The segment's offsets of rows r0 .. r1 - 1 and columns c0 .. c1 - 1, for the kernel.
void visit_offsets(const ENV_SEG &s, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, int r0, int r1, int c0, int c1) {
    for (int r = r0; r < r1; ++r) sc.ax[r] = static_cast<float>(sc.gx[r] - s.x0);
    for (int q = c0; q < c1; ++q) sc.ay[q] = static_cast<float>(sc.gy[q] - s.y0);
    if (c1 == b.nj)
        for (int q = c1; q < c1 + 4; ++q) sc.ay[q] = sc.ay[c1 - 1];
}

// Parts pi0 .. pi1 by pj0 .. pj1 through the kernel, skipping parts the segment stays above.
template <bool BALL, bool WIDE>
void kernel_parts(const ENV_SEG &s, const ENV_KCONST &k, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, const ENV_PARTS &p,
                  int pi0, int pi1, int pj0, int pj1) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    float hx = static_cast<float>(0.5 * (ENV_SUB - 1) * g.sx), hy = static_cast<float>(0.5 * (ENV_SUB - 1) * g.sy);
    visit_offsets(s, sc, b, pi0 * ENV_SUB, std::min(b.ni, (pi1 + 1) * ENV_SUB), pj0 * ENV_SUB,
                  std::min(b.nj, (pj1 + 1) * ENV_SUB));
    int n = pj1 - pj0 + 1;
    for (int pi = pi0; pi <= pi1; ++pi) {
        int r0 = pi * ENV_SUB, r1 = std::min(b.ni, r0 + ENV_SUB);
        float ax[ENV_SUBS + 4], ay[ENV_SUBS + 4], bound[ENV_SUBS + 4];
        for (int q = 0; q < (n + 3) / 4 * 4; ++q) {
            int c0 = std::min(pj0 + q, pj1) * ENV_SUB, c1 = std::min(b.nj, c0 + ENV_SUB);
            ax[q] = 0.5f * (sc.ax[r0] + sc.ax[r1 - 1]);
            ay[q] = 0.5f * (sc.ay[c0] + sc.ay[c1 - 1]);
        }
        for (int q = 0; q < n; q += 4) bound4<BALL>(k, ax + q, ay + q, hx, hy, bound + q);
        bool done_row = pi >= p.di0 && pi <= p.di1;
        for (int pj = pj0; pj <= pj1; ++pj) {
            if (done_row && pj >= p.dj0 && pj <= p.dj1) continue;
            if (ENVELOPE_CULL && bound[pj - pj0] >= static_cast<float>(sc.sub_max[pi][pj] - s.f.base)) continue;
            int c0 = pj * ENV_SUB, c1 = std::min(b.nj, c0 + ENV_SUB);
            kernel_part<BALL, WIDE>(s, k, sc, r0, r1, c0, c1);
            sc.sub_max[pi][pj] = block_max(sc, r0, r1, c0, c1);
        }
    }
}

// One segment over the tile through the kernel: the tile's four quarters first, so
// that the parts of a quarter the segment stays above are not even bounded.
template <bool BALL, bool WIDE>
void kernel_tile_body(const ENV_SEG &s, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, const ENV_PARTS &p) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    constexpr int Q = ENV_SUBS / 2;  // parts along a quarter's side
    ENV_KCONST k = kernel_const(s.f);
    float ax[4], ay[4], bound[4];
    int16_t top[4];
    for (int q = 0; q < 4; ++q) {
        int qi = q / 2, qj = q % 2;
        double ci = b.i0 - 1 + (qi + 0.5) * Q * ENV_SUB - 0.5, cj = b.j0 - 1 + (qj + 0.5) * Q * ENV_SUB - 0.5;
        ax[q] = static_cast<float>(ci * g.sx + g.Xmin - s.x0);
        ay[q] = static_cast<float>(cj * g.sy + g.Ymin - s.y0);
        top[q] = INT16_MIN;
        for (int pi = qi * Q; pi < (qi + 1) * Q && pi * ENV_SUB < b.ni; ++pi)
            for (int pj = qj * Q; pj < (qj + 1) * Q && pj * ENV_SUB < b.nj; ++pj) top[q] = std::max(top[q], sc.sub_max[pi][pj]);
    }
    float hx = static_cast<float>(0.5 * (Q * ENV_SUB - 1) * g.sx), hy = static_cast<float>(0.5 * (Q * ENV_SUB - 1) * g.sy);
    bound4<BALL>(k, ax, ay, hx, hy, bound);
    for (int q = 0; q < 4; ++q) {
        int qi = q / 2, qj = q % 2;
        int pi0 = std::max(p.pi0, qi * Q), pi1 = std::min(p.pi1, qi * Q + Q - 1);
        int pj0 = std::max(p.pj0, qj * Q), pj1 = std::min(p.pj1, qj * Q + Q - 1);
        if (pi0 > pi1 || pj0 > pj1 || top[q] == INT16_MIN) continue;
        if (ENVELOPE_CULL && bound[q] >= static_cast<float>(top[q] - s.f.base)) continue;
        kernel_parts<BALL, WIDE>(s, k, sc, b, p, pi0, pi1, pj0, pj1);
    }
}

template <bool BALL>
__attribute__((flatten)) void kernel_tile_base(const ENV_SEG &s, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, const ENV_PARTS &p) {
    kernel_tile_body<BALL, false>(s, sc, b, p);
}

#if defined(__x86_64__)
template <bool BALL>
__attribute__((target("avx2"), flatten)) void kernel_tile_wide(const ENV_SEG &s, ENV_SCRATCH &sc, const ENV_TILE_BOX &b,
                                                     const ENV_PARTS &p) {
    kernel_tile_body<BALL, true>(s, sc, b, p);
}
#else
template <bool BALL> void kernel_tile_wide(const ENV_SEG &s, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, const ENV_PARTS &p) {
    kernel_tile_body<BALL, false>(s, sc, b, p);
}
#endif

template <bool BALL> void kernel_tile(const ENV_SEG &s, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, const ENV_PARTS &p) {
    if (ENV_WIDE && ENVELOPE_WIDE) kernel_tile_wide<BALL>(s, sc, b, p);
    else kernel_tile_base<BALL>(s, sc, b, p);
}

// The same in double precision for the other cutters and far-away segments.
void exact_tile(const ENV_SEG &s, const ENV_CUTTER &c, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, const ENV_PARTS &p) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    double hx = 0.5 * (ENV_SUB - 1) * g.sx, hy = 0.5 * (ENV_SUB - 1) * g.sy;
    for (int pi = p.pi0; pi <= p.pi1; ++pi) {
        int r0 = pi * ENV_SUB, r1 = std::min(b.ni, r0 + ENV_SUB);
        double cx = (b.i0 + r0 - 1 + 0.5 * (r1 - r0 - 1)) * static_cast<double>(g.sx) + g.Xmin;
        bool done_row = pi >= p.di0 && pi <= p.di1;
        for (int pj = p.pj0; pj <= p.pj1; ++pj) {
            if (done_row && pj >= p.dj0 && pj <= p.dj1) continue;
            int c0 = pj * ENV_SUB, c1 = std::min(b.nj, c0 + ENV_SUB);
            double cy = (b.j0 + c0 - 1 + 0.5 * (c1 - c0 - 1)) * static_cast<double>(g.sy) + g.Ymin;
            if (ENVELOPE_CULL && box_bound(s, c, cx, cy, hx, hy) >= sc.sub_max[pi][pj]) continue;
            exact_part(s, c, sc, r0, r1, c0, c1);
            sc.sub_max[pi][pj] = block_max(sc, r0, r1, c0, c1);
        }
    }
}

// One segment over the tile: near its path only (the first pass), or all it reaches.
void cut_tile(const ENV_SEG &s, const ENV_CUTTER &c, ENV_SCRATCH &sc, const ENV_TILE_BOX &b, bool near) {
    ENV_PARTS p;
    if (!visit_parts(s, b, near, p)) return;
    ++sc.visits;
    if (s.fast && c.kind == ENV_BALL) kernel_tile<true>(s, sc, b, p);
    else if (s.fast && c.kind == ENV_FLAT) kernel_tile<false>(s, sc, b, p);
    else exact_tile(s, c, sc, b, p);
}

// The segment of the key over the tile, and the tile's new top if it lowered a cell.
void cut_segment(const std::vector<ENV_SEG> &segs, const std::vector<ENV_CUTTER> &cutters, ENV_SCRATCH &sc,
                 const ENV_TILE_BOX &b, uint64_t key, bool near, int16_t &top) {
    const ENV_SEG &s = segs[static_cast<uint32_t>(key)];
    int64_t lowered = sc.lowered;
    cut_tile(s, cutters[s.cutter], sc, b, near);
    if (sc.lowered != lowered) top = tile_max(sc, b);
}

void run_tile(ENV_WORK &w, int32_t t, ENV_SCRATCH &sc) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    const std::vector<ENV_SEG> &segs = *w.segs;
    const std::vector<ENV_CUTTER> &cutters = *w.cutters;
    ENV_TILE_BOX b = tile_box(w, t);
    for (int32_t r = 0; r < b.ni; ++r) sc.gx[r] = static_cast<double>(b.i0 + r - 1) * g.sx + g.Xmin;
    for (int32_t q = 0; q < b.nj; ++q) sc.gy[q] = static_cast<double>(b.j0 + q - 1) * g.sy + g.Ymin;
    tile_io(w, b, sc, false);
    for (int pi = 0; pi * ENV_SUB < b.ni; ++pi)
        for (int pj = 0; pj * ENV_SUB < b.nj; ++pj) sc.sub_max[pi][pj] = part_max(sc, b, pi, pj);
    int16_t top = tile_max(sc, b);
    double cx = (b.i0 - 1 + 0.5 * (b.ni - 1)) * static_cast<double>(g.sx) + g.Xmin;
    double cy = (b.j0 - 1 + 0.5 * (b.nj - 1)) * static_cast<double>(g.sy) + g.Ymin;
    double hx = 0.5 * (b.ni - 1) * g.sx, hy = 0.5 * (b.nj - 1) * g.sy;
    // Lowest first: the segments that shape the tile come early and lower it, and
    // the rest are then seen to stay above it.
    sc.order.clear();
    for (int64_t k = (*w.first)[t]; k < (*w.first)[t + 1]; ++k) {
        int32_t idx = (*w.list)[k];
        const ENV_SEG &s = segs[idx];
        double bound = box_bound(s, cutters[s.cutter], cx, cy, hx, hy);
        if (ENVELOPE_CULL ? bound >= top : bound == ENV_INF) continue;
        // The bound floored into a sortable key; ties keep the program's order.
        double key = std::clamp(std::floor(bound), -2147483648.0, 2147483647.0);
        uint64_t hi = static_cast<uint64_t>(static_cast<int64_t>(key) + 2147483648LL);
        sc.order.push_back(hi << 32 | static_cast<uint32_t>(idx));
    }
    // First every segment near its own path only, which brings the cells close to
    // their final heights cheaply; then each over all it reaches. The tile only ever
    // falls, so a segment whose bound reaches its top once is never needed again: the
    // keys come off a heap only as far as the first pass gets, in the order a sort
    // would give them.
    auto above = [&](uint64_t key) { return ENVELOPE_CULL && static_cast<int64_t>(key >> 32) - 2147483648LL >= top; };
    std::make_heap(sc.order.begin(), sc.order.end(), std::greater<uint64_t>());
    sc.taken.clear();
    while (!sc.order.empty() && !above(sc.order.front())) {
        std::pop_heap(sc.order.begin(), sc.order.end(), std::greater<uint64_t>());
        uint64_t key = sc.order.back();
        sc.order.pop_back();
        sc.taken.push_back(key);
        cut_segment(segs, cutters, sc, b, key, true, top);
    }
    for (uint64_t key : sc.taken) {
        if (above(key)) break;  // every later bound is higher still
        cut_segment(segs, cutters, sc, b, key, false, top);
    }
    tile_io(w, b, sc, true);
}

void run_tiles(ENV_WORK &w, ENV_SCRATCH &sc) {
    int32_t tiles = w.tiles_i * w.tiles_j;
    for (;;) {
        int32_t t = w.next.fetch_add(1);
        if (t >= tiles) return;
        if ((*w.first)[t + 1] > (*w.first)[t]) run_tile(w, t, sc);
    }
}

// ---- binning and threads ----------------------------------------------------------------

// Tiles of the segment's footprint; a long one keeps only tiles within its reach.
template <typename VISIT> void seg_tiles(const ENV_SEG &s, const ENV_CUTTER &c, VISIT visit) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int32_t ti0 = (s.ilo - 1) / ENV_TILE, ti1 = (s.ihi - 1) / ENV_TILE;
    int32_t tj0 = (s.jlo - 1) / ENV_TILE, tj1 = (s.jhi - 1) / ENV_TILE;
    bool small = static_cast<int64_t>(ti1 - ti0 + 1) * (tj1 - tj0 + 1) <= ENV_FREE_TILES;
    double hx = 0.5 * (ENV_TILE - 1) * g.sx, hy = 0.5 * (ENV_TILE - 1) * g.sy;
    for (int32_t ti = ti0; ti <= ti1; ++ti)
        for (int32_t tj = tj0; tj <= tj1; ++tj) {
            if (!small) {
                double cx = (ti * ENV_TILE + 0.5 * (ENV_TILE - 1)) * static_cast<double>(g.sx) + g.Xmin;
                double cy = (tj * ENV_TILE + 0.5 * (ENV_TILE - 1)) * static_cast<double>(g.sy) + g.Ymin;
                if (box_distance(s, cx, cy, hx, hy) > c.cover) continue;
            }
            visit(ti, tj);
        }
}

// fn(k) for k = 0 .. n - 1 at once, k = 0 on the calling thread.
template <typename FN> void on_threads(int n, FN fn) {
    std::vector<std::thread> pool;
    for (int k = 1; k < n; ++k) pool.emplace_back([&fn, k] { fn(k); });
    fn(0);
    for (std::thread &t : pool) t.join();
}

// Every tile's segments in the program's order, list[first[t] .. first[t + 1] - 1]: each of
// n threads bins its share of the segments, and in every tile the shares follow each other.
void bin_segments(const ENV_WORK &w, int n, std::vector<int64_t> &first, std::vector<int32_t> &list) {
    const std::vector<ENV_SEG> &segs = *w.segs;
    const std::vector<ENV_CUTTER> &cutters = *w.cutters;
    const int32_t tiles = w.tiles_i * w.tiles_j;
    const size_t m = segs.size();
    std::vector<std::vector<int64_t>> at(static_cast<size_t>(n), std::vector<int64_t>(static_cast<size_t>(tiles), 0));
    auto each_tile = [&](int k, auto visit) {
        for (size_t q = m * k / n; q < m * (k + 1) / n; ++q)
            if (segs[q].on_grid)
                seg_tiles(segs[q], cutters[segs[q].cutter], [&](int32_t ti, int32_t tj) { visit(ti * w.tiles_j + tj, q); });
    };
    on_threads(n, [&](int k) { each_tile(k, [&](int32_t t, size_t) { ++at[k][t]; }); });
    first.assign(static_cast<size_t>(tiles) + 1, 0);
    for (int32_t t = 0; t < tiles; ++t) {
        int64_t next = first[t];
        for (int k = 0; k < n; ++k) {
            int64_t count = at[k][t];
            at[k][t] = next;  // where share k's segments of tile t start
            next += count;
        }
        first[t + 1] = next;
    }
    list.resize(static_cast<size_t>(first[tiles]));
    on_threads(n, [&](int k) { each_tile(k, [&](int32_t t, size_t q) { list[at[k][t]++] = static_cast<int32_t>(q); }); });
}

void run_chunk(const std::vector<ENV_CUTTER> &cutters, const std::vector<ENV_SEG> &segs, int threads,
               bool plain) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    ENV_WORK w;
    w.cutters = &cutters;
    w.segs = &segs;
    w.tiles_i = (g.NX + ENV_TILE - 1) / ENV_TILE;
    w.tiles_j = (g.NY + ENV_TILE - 1) / ENV_TILE;
    w.plain = plain;
    int32_t tiles = w.tiles_i * w.tiles_j;
    int n = std::max(1, std::min(threads, tiles));
    std::vector<int64_t> first;
    std::vector<int32_t> list;
    bin_segments(w, n, first, list);
    w.first = &first;
    w.list = &list;
    std::vector<ENV_SCRATCH> scratch(static_cast<size_t>(n));
    on_threads(n, [&](int k) { run_tiles(w, scratch[k]); });
    for (const ENV_SCRATCH &sc : scratch) {
        ENVELOPE_STATS.tile_visits += sc.visits;
        ENVELOPE_STATS.cells_tested += sc.tested;
        ENVELOPE_STATS.cells_lowered += sc.lowered;
        ENVELOPE_STATS.cells_screened += sc.screened;
    }
}

// ---- the whole toolpath ---------------------------------------------------------------

// A segment the exact formulas do not cover, stamped after the chunk's tiles.
struct ENV_STAMPED {
    float p[6];
    int cutter;
};

// A move as read from the frames, made a segment when its chunk is run.
struct ENV_RAW {
    float p[6];
    int cutter;
};

struct ENV_BATCH {
    std::vector<ENV_CUTTER> cutters;
    std::vector<ENV_RAW> raw;
    std::vector<ENV_SEG> segs;
    std::vector<ENV_STAMPED> stamped;
    int64_t tile_pairs = 0;  // footprint tiles of the moves held, at most (bounds the bins' memory)
    int threads = 1;
    bool plain = true;
};

void batch_start(ENV_BATCH &b, int threads) {
    b.plain = HMAP_GET == HMAP_PLAIN_GET && HMAP_MIN == HMAP_PLAIN_MIN;
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    // A replaced hook is called from one thread, in the order the tiles come.
    b.threads = b.plain ? std::max(1, threads) : 1;
    b.raw.reserve(ENV_CHUNK);
    ENVELOPE_STATS = ENVELOPE_STATS_T{};
    ENVELOPE_STATS.threads = b.threads;
}

// Tiles along one axis a footprint from a to b widened by reach can touch, at most.
int64_t axis_tiles(float a, float b, double reach, float step, int32_t cells) {
    double span = (std::fabs(static_cast<double>(b) - a) + 2 * reach) / (static_cast<double>(step) * ENV_TILE) + 2;
    int64_t all = (cells + ENV_TILE - 1) / ENV_TILE;
    return span < static_cast<double>(all) ? static_cast<int64_t>(span) : all;  // NaN and infinity: every tile
}

void batch_add(ENV_BATCH &b, const float p[6], int cutter) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    ++ENVELOPE_STATS.segments;
    const ENV_CUTTER &k = b.cutters[cutter];
    if (k.kind == ENV_STAMP) {
        ENV_STAMPED st;
        std::copy(p, p + 6, st.p);
        st.cutter = cutter;
        b.stamped.push_back(st);
        return;
    }
    if (k.kind == ENV_NONE || g.NX < 1 || g.NY < 1) return;
    ENV_RAW r;
    std::copy(p, p + 6, r.p);
    r.cutter = cutter;
    b.raw.push_back(r);
    b.tile_pairs += axis_tiles(p[0], p[3], k.cover, g.sx, g.NX) * axis_tiles(p[1], p[4], k.cover, g.sy, g.NY);
}

bool batch_full(const ENV_BATCH &b) {
    return static_cast<int64_t>(b.raw.size()) >= ENV_CHUNK || b.tile_pairs >= ENV_CHUNK_TILES ||
           static_cast<int64_t>(b.stamped.size()) >= ENV_CHUNK;
}

// The held moves made segments, each thread a share of them.
void batch_segments(ENV_BATCH &b) {
    const size_t m = b.raw.size();
    b.segs.resize(m);
    int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(b.threads), (m + 4095) / 4096));
    on_threads(std::max(1, n), [&](int k) {
        for (size_t q = m * k / std::max(1, n); q < m * (k + 1) / std::max(1, n); ++q) {
            const ENV_RAW &r = b.raw[q];
            ENV_SEG &s = b.segs[q];
            s.on_grid = make_seg(r.p, r.cutter, s) && seg_cells(r.p, b.cutters[r.cutter], s);
        }
    });
}

void batch_flush(ENV_BATCH &b) {
    if (!b.raw.empty()) {
        batch_segments(b);
        run_chunk(b.cutters, b.segs, b.threads, b.plain);
    }
    b.raw.clear();
    b.segs.clear();
    b.tile_pairs = 0;
    int current = -1;
    for (const ENV_STAMPED &st : b.stamped) {
        if (st.cutter != current) {
            current = st.cutter;
            const ENV_CUTTER &k = b.cutters[current];
            FREZA_UST(k.D, k.Rf, k.A, k.H);
        }
        FREZA_HOD(st.p[0], st.p[1], st.p[2], st.p[3], st.p[4], st.p[5]);
    }
    ENVELOPE_STATS.stamped += static_cast<int64_t>(b.stamped.size());
    b.stamped.clear();
}

}  // namespace

void (*ENVELOPE_PROGRESS)(int64_t done) = nullptr;

void ENVELOPE_RASCH_OBR(int threads) {
    ENV_BATCH b;
    batch_start(b, threads);
    if (KDR_COUNT < 1) return;
    b.cutters.resize(FREZA_MAX + 1);
    for (int t = 1; t <= FREZA_MAX; ++t) {
        const FREZA_REC &f = FREZA_TAB.cutter[t];
        b.cutters[t] = make_cutter(f.D, f.R, f.A, f.H);
    }
    float p[6], feed;
    int kind, tool;
    KDR_GET(1, p[0], p[1], p[2], feed, kind, tool);
    for (int64_t k = 2; k <= KDR_COUNT; ++k) {
        KDR_GET(static_cast<int32_t>(k), p[3], p[4], p[5], feed, kind, tool);
        batch_add(b, p, FREZA_TOOL_OF(tool));
        if (batch_full(b)) {
            batch_flush(b);
            if (ENVELOPE_PROGRESS) ENVELOPE_PROGRESS(k - 1);
        }
        std::copy(p + 3, p + 6, p);
    }
    batch_flush(b);
    if (ENVELOPE_PROGRESS) ENVELOPE_PROGRESS(KDR_COUNT - 1);
}

void ENVELOPE_HOD(float x0, float y0, float z0, float x1, float y1, float z1, float D, float R, float A,
                  float H) {
    ENV_BATCH b;
    batch_start(b, 1);
    b.cutters.push_back(make_cutter(D, R, A, H));
    const float p[6] = {x0, y0, z0, x1, y1, z1};
    batch_add(b, p, 0);
    batch_flush(b);
}

bool ENVELOPE_EXACT_CUTTER(float D, float R, float A, float H) { return sound_cutter(D, R, A, H); }

bool ENVELOPE_LOW(float x0, float y0, float z0, float x1, float y1, float z1, float D, float R, float A,
                  float H, double x, double y, double &z) {
    ENV_CUTTER c = make_cutter(D, R, A, H);
    const float p[6] = {x0, y0, z0, x1, y1, z1};
    ENV_SEG s;
    ENV_FRAME f;
    if (c.kind == ENV_NONE || c.kind == ENV_STAMP || !make_seg(p, 0, s)) return false;
    if (!frame_of(s, c.reach, x, y, f)) return false;
    z = c.kind == ENV_BALL ? ball_low(s, c, f) : c.kind == ENV_FLAT ? flat_low(s, f) : general_low(s, c, f);
    return std::isfinite(z);
}
