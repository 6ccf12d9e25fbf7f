// The rasteriser behind the screen device: clipped, styled and thick lines, polygon fill,
// the EGA/VGA palette and PNG screenshots of the 16-colour frame buffer.
//
// Sections: state and clipping box; lines; polygon fill; settings and pixels; palette; PNG.
#include "platform/raster.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "base/txtfile.h"

RAST_STATE RAST;

namespace {

using i64 = int64_t;
using i128 = __int128;

// A screen side beyond this is a caller's mistake; it must not exhaust memory.
constexpr int RAST_MAX_SIDE = 8192;

// Bit patterns of the line styles 0 .. 3, the first pixel takes the top bit.
constexpr uint16_t LINE_PATTERNS[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// ---------------------------------------------------------------- clipping box

// Absolute clipping rectangle, inclusive; empty when x1 > x2 or y1 > y2.
struct CLIP_BOX {
    i64 x1, y1, x2, y2;
};

// The viewport cut to the screen, and to nothing when the buffer does not match
// the screen size (drawing before RAST_INIT, or fields set by hand).
// Where the drawing goes: the screen, or (RAST_MASK_POLY, one per thread) a mask of the
// screen's size, a band of its rows and a colour of its own.
struct DRAW_TARGET {
    uint8_t *pix = nullptr;  // nullptr: the screen
    i64 row1 = 0, row2 = -1; // with a mask: the rows it may touch, absolute
    int colour = 0;
};
thread_local DRAW_TARGET TARGET;

CLIP_BOX clip_box() {
    const RAST_STATE &r = RAST;
    if (r.width < 1 || r.height < 1 || r.pix.size() != size_t(r.width) * size_t(r.height))
        return {0, 0, -1, -1};
    CLIP_BOX b{std::max<i64>(r.vp_x1, 0), std::max<i64>(r.vp_y1, 0), std::min<i64>(r.vp_x2, r.width - 1),
               std::min<i64>(r.vp_y2, r.height - 1)};
    if (TARGET.pix) {
        b.y1 = std::max(b.y1, TARGET.row1);
        b.y2 = std::min(b.y2, TARGET.row2);
    }
    return b;
}

int draw_colour() { return TARGET.pix ? TARGET.colour : RAST.colour; }

bool box_empty(const CLIP_BOX &b) { return b.x1 > b.x2 || b.y1 > b.y2; }

bool box_holds(const CLIP_BOX &b, i64 x, i64 y) {
    return x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
}

uint8_t &pixel_at(i64 x, i64 y) {
    uint8_t *base = TARGET.pix ? TARGET.pix : RAST.pix.data();
    return base[size_t(y) * size_t(RAST.width) + size_t(x)];
}

// One pixel of a line: the write mode applies here and nowhere else.
void plot_line_pixel(const CLIP_BOX &b, i64 x, i64 y) {
    if (!box_holds(b, x, y)) return;
    uint8_t &p = pixel_at(x, y);
    p = RAST.write_mode == 1 ? uint8_t((p ^ draw_colour()) & 15) : uint8_t(draw_colour());
}

i128 floor_div(i128 n, i128 d) {  // d > 0
    i128 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

i128 ceil_div(i128 n, i128 d) { return -floor_div(-n, d); }

// The same in 64 bits, for operands known to be small (the 128-bit division is a
// library call, and short lines are mostly their set-up).
i64 floor_div64(i64 n, i64 d) {  // d > 0
    i64 q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

i64 ceil_div64(i64 n, i64 d) { return -floor_div64(-n, d); }

// The same without dividing when the quotient is 0 or -1, as it mostly is for the
// steep short edges of small polygons (a division costs tens of cycles).
i64 floor_div_near(i64 n, i64 d) {  // d > 0
    if (n >= 0 && n < d) return 0;
    if (n < 0 && n >= -d) return -1;
    return floor_div64(n, d);
}


// Below this every product of two such values, doubled, fits 64 bits.
constexpr i64 SMALL = i64(1) << 30;

bool small(i64 v) { return v > -SMALL && v < SMALL; }

// ---------------------------------------------------------------- lines

// A line seen along its major axis a and minor axis b. It is always walked
// from the end with the smaller major coordinate, so a line and its reverse
// cover the same pixels and an exclusive-or line is erased by either one.
// Pixel i (0 .. da) is (sa + i, sb + sign_b * off(i)) with
// off(i) = floor((2 i db + da - 1) / 2 da): the nearest pixel to the true
// line, a tie going back towards the start (the classic Bresenham choice).
struct LINE_WALK {
    bool x_major;
    i64 sa, sb;     // walk start
    i64 da, db;     // da >= db >= 0
    i64 sign_b;     // +1 or -1
    bool reversed;  // the walk starts at the line's end point
};

LINE_WALK line_walk(i64 x0, i64 y0, i64 x1, i64 y1) {
    LINE_WALK w{};
    w.x_major = (x1 > x0 ? x1 - x0 : x0 - x1) >= (y1 > y0 ? y1 - y0 : y0 - y1);
    i64 a0 = w.x_major ? x0 : y0, b0 = w.x_major ? y0 : x0;
    i64 a1 = w.x_major ? x1 : y1, b1 = w.x_major ? y1 : x1;
    w.reversed = a1 < a0;
    if (w.reversed) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    w.sa = a0;
    w.sb = b0;
    w.da = a1 - a0;
    w.db = b1 >= b0 ? b1 - b0 : b0 - b1;
    w.sign_b = b1 >= b0 ? 1 : -1;
    return w;
}

// Range [lo, hi] of i whose pixel may be visible in the box, minor offsets
// widened by `widen` for thick lines. Solved exactly from off(i), so a clipped
// line keeps the pixels of the unclipped one and huge lines cost nothing.
bool walk_range(const LINE_WALK &w, const CLIP_BOX &b, i64 widen, i64 &lo, i64 &hi) {
    i64 amin = w.x_major ? b.x1 : b.y1, amax = w.x_major ? b.x2 : b.y2;
    i64 bmin = (w.x_major ? b.y1 : b.x1) - widen, bmax = (w.x_major ? b.y2 : b.x2) + widen;
    i64 mlo = w.sign_b > 0 ? bmin - w.sb : w.sb - bmax;
    i64 mhi = w.sign_b > 0 ? bmax - w.sb : w.sb - bmin;
    lo = std::max<i64>(0, amin - w.sa);
    hi = std::min<i64>(w.da, amax - w.sa);
    if (w.db == 0) return mlo <= 0 && mhi >= 0 && lo <= hi;
    if (small(w.da) && small(mlo) && small(mhi)) {
        i64 da = w.da, db2 = 2 * w.db;
        lo = std::max<i64>(lo, std::max<i64>(ceil_div64(2 * da * mlo - da + 1, db2), -1));
        hi = std::min<i64>(hi, std::min<i64>(floor_div64(2 * da * mhi + da, db2), w.da + 1));
        return lo <= hi;
    }
    i128 da = w.da, db2 = 2 * i128(w.db);
    lo = std::max<i64>(lo, i64(std::max<i128>(ceil_div(2 * da * mlo - da + 1, db2), -1)));
    hi = std::min<i64>(hi, i64(std::min<i128>(floor_div(2 * da * mhi + da, db2), w.da + 1)));
    return lo <= hi;
}

uint16_t line_pattern() {
    int s = RAST.line_style;
    return s >= 0 && s < 4 ? LINE_PATTERNS[s] : RAST.user_pattern;
}

// A thin line with both ends in the box: every pixel is inside, the walk starts at
// its first pixel (off(0) = 0), so no range needs solving; solid in copy mode each
// pixel is simply set, stepping through the frame buffer.
[[gnu::always_inline]] inline void draw_inside(const LINE_WALK &w, uint16_t pattern) {
    i64 den = w.da > 0 ? 2 * w.da : 1, rem = w.da > 0 ? w.da - 1 : 0, db2 = 2 * w.db;
    if (pattern == 0xFFFF && RAST.write_mode == 0) {
        uint8_t colour = uint8_t(draw_colour());
        i64 width = RAST.width;
        uint8_t *p = w.x_major ? &pixel_at(w.sa, w.sb) : &pixel_at(w.sb, w.sa);
        i64 major = w.x_major ? 1 : width, minor = w.x_major ? w.sign_b * width : w.sign_b;
        for (i64 i = 0; i <= w.da; ++i, p += major) {
            *p = colour;
            rem += db2;
            if (rem >= den) {
                rem -= den;
                p += minor;
            }
        }
        return;
    }
    const CLIP_BOX all{0, 0, RAST.width - 1, RAST.height - 1};
    i64 off = 0;
    for (i64 i = 0; i <= w.da; ++i) {
        i64 a = w.sa + i, b = w.sb + w.sign_b * off;
        i64 k = w.reversed ? w.da - i : i;
        if ((pattern >> (15 - (k & 15))) & 1) plot_line_pixel(all, w.x_major ? a : b, w.x_major ? b : a);
        rem += db2;
        if (rem >= den) {
            rem -= den;
            ++off;
        }
    }
}

// The same for a thin solid line in copy mode, set up without the walk record: the
// short edges of small polygons are mostly their set-up.
void plain_inside(i64 x0, i64 y0, i64 x1, i64 y1) {
    i64 dx = x1 - x0, dy = y1 - y0, adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    bool x_major = adx >= ady, reversed = x_major ? dx < 0 : dy < 0;
    i64 sx = reversed ? x1 : x0, sy = reversed ? y1 : y0, ex = reversed ? x0 : x1, ey = reversed ? y0 : y1;
    i64 da = x_major ? adx : ady, db = x_major ? ady : adx, width = RAST.width;
    i64 major = x_major ? 1 : width, minor = x_major ? (ey >= sy ? width : -width) : (ex >= sx ? 1 : -1);
    i64 den = da > 0 ? 2 * da : 1, rem = da > 0 ? da - 1 : 0, db2 = 2 * db;
    uint8_t colour = uint8_t(draw_colour());
    uint8_t *p = &pixel_at(sx, sy);
    for (i64 i = 0; i <= da; ++i, p += major) {
        *p = colour;
        rem += db2;
        if (rem >= den) {
            rem -= den;
            p += minor;
        }
    }
}

// Absolute end points, 64-bit so viewport origin plus any int cannot overflow.
[[gnu::always_inline]] inline void draw_line(i64 x0, i64 y0, i64 x1, i64 y1) {
    CLIP_BOX box = clip_box();
    if (box_empty(box)) return;
    LINE_WALK w = line_walk(x0, y0, x1, y1);
    i64 widen = RAST.thickness == 3 ? 1 : 0;
    uint16_t pattern = line_pattern();
    if (widen == 0 && box_holds(box, x0, y0) && box_holds(box, x1, y1)) {
        draw_inside(w, pattern);
        return;
    }
    i64 lo, hi;
    if (!walk_range(w, box, widen, lo, hi)) return;
    i64 den = w.da > 0 ? 2 * w.da : 1;
    i64 off = 0, rem = 0;
    if (w.da > 0 && small(w.da) && small(lo)) {
        i64 num = 2 * lo * w.db + w.da - 1;
        off = floor_div64(num, den);
        rem = num - off * den;
    } else if (w.da > 0) {
        i128 num = 2 * i128(lo) * w.db + w.da - 1;
        off = i64(floor_div(num, den));
        rem = i64(num - i128(off) * den);
    }
    for (i64 i = lo; i <= hi; ++i) {
        i64 k = w.reversed ? w.da - i : i;  // the pattern runs from the line's start
        if ((pattern >> (15 - (k & 15))) & 1) {
            i64 a = w.sa + i, b = w.sb + w.sign_b * off;
            for (i64 t = -widen; t <= widen; ++t)
                plot_line_pixel(box, w.x_major ? a : b + t, w.x_major ? b + t : a);
        }
        rem += 2 * w.db;
        if (rem >= den) {
            rem -= den;
            ++off;
        }
    }
}

i64 abs_x(i64 x) { return RAST.vp_x1 + x; }
i64 abs_y(i64 y) { return RAST.vp_y1 + y; }

// ---------------------------------------------------------------- polygon fill

void fill_span(const CLIP_BOX &b, i64 y, i64 x1, i64 x2, int colour) {
    x1 = std::max(x1, b.x1);
    x2 = std::min(x2, b.x2);
    if (x1 > x2) return;
    uint8_t *row = &pixel_at(x1, y);
    std::fill(row, row + (x2 - x1 + 1), uint8_t(colour));
}

// One edge of a polygon for the scanline fill: rows ylo .. yhi (relative) cross it,
// and pixel x of row y is right of it from ceil(num(y) / den) on, with
// num(y) = num0 + y * step and den > 0 (num / den is the crossing less half a pixel,
// exactly; the doubled row centre 2 y + 1 never equals a doubled vertex y).
struct FILL_EDGE {
    i64 ylo, yhi;
    i64 num0, step, den;
    i64 xb;  // x of its upper end, near which its crossings lie
};

// Scratch of the fill, kept between calls so that the thousands of small polygons
// of a trace or a part image do not allocate: the edges, the number of crossings of
// each visible row, and the crossings, two per row in FILL_X[2 r], FILL_X[2 r + 1]
// or, when some row has more, bucketed by row (row r holds FILL_X[FILL_ROW[r] ..
// FILL_ROW[r + 1])).
thread_local std::vector<FILL_EDGE> FILL_EDGES;
thread_local std::vector<int32_t> FILL_N;
thread_local std::vector<i64> FILL_X;
thread_local std::vector<i64> FILL_ROW, FILL_AT;

// The edge from point i to point j, its rows cut to rlo .. rhi; false when none is left.
[[gnu::always_inline]] inline bool fill_edge(const int16_t *xy, int i, int j, i64 rlo, i64 rhi, FILL_EDGE &e) {
    i64 xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    if (yi == yj) return false;  // a level edge crosses no row centre
    e.ylo = std::max(std::min(yi, yj), rlo);
    e.yhi = std::min(std::max(yi, yj) - 1, rhi);
    e.xb = yi < yj ? xi : xj;
    // num = (2 xi - 1) 2 (yj - yi) + 2 (2 y + 1 - 2 yi)(xj - xi), den = 4 (yj - yi)
    e.num0 = (2 * xi - 1) * 2 * (yj - yi) + 2 * (1 - 2 * yi) * (xj - xi);
    e.step = 4 * (xj - xi);
    e.den = 4 * (yj - yi);
    if (e.den < 0) {
        e.num0 = -e.num0;
        e.step = -e.step;
        e.den = -e.den;
    }
    return e.ylo <= e.yhi;
}

// Calls put(row - rlo, x) for the crossing x of every row of the edge. The ceiling
// is carried from row to row exactly: at most a division for the first row, taken
// near the edge's upper end, and additions after it.
template <class PUT> [[gnu::always_inline]] inline void edge_rows(const FILL_EDGE &e, i64 rlo, PUT put) {
    i64 sq = floor_div_near(e.step, e.den), sr = e.step - sq * e.den;
    i64 num = e.num0 + e.ylo * e.step;
    i64 q = e.xb - floor_div_near(e.xb * e.den - num, e.den), r = q * e.den - num;  // 0 <= r < den
    for (i64 y = e.ylo;; ++y) {
        put(size_t(y - rlo), q);
        if (y == e.yhi) return;
        q += sq;
        r -= sr;
        if (r < 0) {
            ++q;
            r += e.den;
        }
    }
}

// The crossings of one row in ascending order; rows mostly have two.
void fill_sort(i64 *x, size_t n) {
    if (n > 16) {
        std::sort(x, x + n);
        return;
    }
    for (size_t i = 1; i < n; ++i)
        for (size_t k = i; k > 0 && x[k - 1] > x[k]; --k) std::swap(x[k - 1], x[k]);
}

// Crossings bucketed at a time, at most; a polygon of very many edges is taken in
// bands of rows so that its crossings never need more memory than this.
constexpr i64 FILL_BUCKET_MAX = i64(1) << 20;

// Rows with more than two crossings: every crossing into its row's bucket, each
// row sorted and filled pair by pair (even-odd). Rows ra .. rb - 1 are one band.
void fill_band(const CLIP_BOX &box, i64 first, i64 rlo, size_t ra, size_t rb) {
    FILL_ROW.resize(rb - ra + 1);
    i64 total = 0;
    for (size_t r = ra; r < rb; ++r) {
        FILL_ROW[r - ra] = total;
        total += FILL_N[r];
    }
    FILL_ROW[rb - ra] = total;
    if (FILL_X.size() < size_t(total)) FILL_X.resize(size_t(total));
    FILL_AT.assign(FILL_ROW.begin(), FILL_ROW.end());
    i64 base = rlo + i64(ra);
    for (FILL_EDGE e : FILL_EDGES) {
        e.ylo = std::max(e.ylo, base);
        e.yhi = std::min(e.yhi, rlo + i64(rb) - 1);
        if (e.ylo <= e.yhi) edge_rows(e, base, [](size_t r, i64 x) { FILL_X[size_t(FILL_AT[r]++)] = x; });
    }
    i64 ox = RAST.vp_x1;
    for (size_t r = 0; r < rb - ra; ++r) {
        i64 *x = FILL_X.data() + FILL_ROW[r];
        size_t k = size_t(FILL_ROW[r + 1] - FILL_ROW[r]);
        fill_sort(x, k);
        for (size_t m = 0; m + 1 < k; m += 2)
            fill_span(box, first + i64(ra + r), ox + x[m], ox + x[m + 1] - 1, draw_colour());
    }
}

void fill_buckets(const CLIP_BOX &box, i64 first, i64 rlo, size_t rows) {
    for (size_t ra = 0, rb; ra < rows; ra = rb) {
        i64 total = FILL_N[ra];
        for (rb = ra + 1; rb < rows && total + FILL_N[rb] <= FILL_BUCKET_MAX; ++rb) total += FILL_N[rb];
        fill_band(box, first, rlo, ra, rb);
    }
}

// Pixels whose centres are inside by the even-odd rule, in the fill colour,
// always copied; only rows inside the box are visited. A closed outline crosses
// every row centre an even number of times; with two at most, as in any convex
// polygon, each row is one span between them.
void fill_poly(const CLIP_BOX &box, int n, const int16_t *xy) {
    i64 ymin = xy[1], ymax = xy[1];
    for (int i = 1; i < n; ++i) {
        ymin = std::min<i64>(ymin, xy[2 * i + 1]);
        ymax = std::max<i64>(ymax, xy[2 * i + 1]);
    }
    i64 ox = RAST.vp_x1, oy = RAST.vp_y1;
    i64 first = std::max(box.y1, oy + ymin), last = std::min(box.y2, oy + ymax - 1);
    if (first > last) return;
    i64 rlo = first - oy, rhi = last - oy;
    size_t rows = size_t(last - first + 1);
    FILL_N.assign(rows, 0);
    if (FILL_X.size() < 2 * rows) FILL_X.resize(2 * rows);
    bool pairs = true;
    for (int i = 0; i < n; ++i) {
        FILL_EDGE e;
        if (!fill_edge(xy, i, i + 1 == n ? 0 : i + 1, rlo, rhi, e)) continue;
        edge_rows(e, rlo, [&pairs](size_t r, i64 x) {
            int32_t &c = FILL_N[r];
            if (c < 2) FILL_X[2 * r + size_t(c)] = x;
            else pairs = false;
            ++c;
        });
    }
    if (!pairs) {  // the counts stand; the crossings are taken again into buckets
        FILL_EDGES.clear();
        for (int i = 0; i < n; ++i) {
            FILL_EDGE e;
            if (fill_edge(xy, i, i + 1 == n ? 0 : i + 1, rlo, rhi, e)) FILL_EDGES.push_back(e);
        }
        fill_buckets(box, first, rlo, rows);
        return;
    }
    const i64 *x = FILL_X.data();
    for (size_t r = 0; r < rows; ++r, x += 2)
        if (FILL_N[r] == 2)
            fill_span(box, first + i64(r), ox + std::min(x[0], x[1]), ox + std::max(x[0], x[1]) - 1, draw_colour());
}

// The outline of a polygon, closing edge included. Thin and wholly inside the box,
// the edges need no clipping; solid in copy mode an edge of no length only sets its
// point again, which its neighbours set already (unless every point is the same).
void outline_poly(const CLIP_BOX &box, int n, const int16_t *xy) {
    i64 ox = RAST.vp_x1, oy = RAST.vp_y1;
    i64 xmin = xy[0], xmax = xy[0], ymin = xy[1], ymax = xy[1];
    for (int i = 1; i < n; ++i) {
        xmin = std::min<i64>(xmin, xy[2 * i]);
        xmax = std::max<i64>(xmax, xy[2 * i]);
        ymin = std::min<i64>(ymin, xy[2 * i + 1]);
        ymax = std::max<i64>(ymax, xy[2 * i + 1]);
    }
    bool thin_inside = RAST.thickness != 3 && box_holds(box, ox + xmin, oy + ymin) && box_holds(box, ox + xmax, oy + ymax);
    uint16_t pattern = line_pattern();
    bool skip_points = pattern == 0xFFFF && RAST.write_mode == 0 && (xmin < xmax || ymin < ymax);
    for (int i = 0; i < n; ++i) {
        int j = i + 1 == n ? 0 : i + 1;
        i64 x0 = ox + xy[2 * i], y0 = oy + xy[2 * i + 1], x1 = ox + xy[2 * j], y1 = oy + xy[2 * j + 1];
        if (!thin_inside) {
            // Of a polygon cut by the box, the edges wholly inside need no clipping either.
            if (RAST.thickness != 3 && pattern == 0xFFFF && RAST.write_mode == 0 && box_holds(box, x0, y0) &&
                box_holds(box, x1, y1))
                plain_inside(x0, y0, x1, y1);
            else
                draw_line(x0, y0, x1, y1);
        } else if (!skip_points) {
            draw_inside(line_walk(x0, y0, x1, y1), pattern);
        } else if (x0 != x1 || y0 != y1) {
            plain_inside(x0, y0, x1, y1);
        }
    }
}

// The outline a copy-mode polygon just drew. Callers that outline a polygon again
// with lines (the trace does, as the old library's users had to) redraw the same
// pixels in the same colour; while nothing else has drawn and no setting has changed
// since, such a line cannot change the screen and is passed over. In exclusive-or
// mode nothing is remembered: there the second outline undoes the first.
struct OUTLINE_STAMP {
    bool valid = false;
    uint64_t ops = 0;       // RAST.ops after the polygon or the last line passed over
    uint64_t settings = 0;  // SETTINGS when the polygon was drawn
    std::vector<int16_t> xy;
    size_t next = 0;  // the edge a repeated outline draws next
};
OUTLINE_STAMP STAMP;
uint64_t SETTINGS = 0;  // counts the calls that set colour, write mode, style or viewport

void stamp_outline(int n, const int16_t *xy) {
    OUTLINE_STAMP &s = STAMP;
    s.valid = RAST.write_mode == 0;
    if (!s.valid) return;
    s.ops = RAST.ops;
    s.settings = SETTINGS;
    s.xy.assign(xy, xy + 2 * size_t(n));
    s.next = 0;
}

// True when the line from the current point to (x, y) is the next edge of the
// remembered outline and nothing has changed since; a line that is not ends it.
[[gnu::noinline]] bool outline_repeated(int x, int y) {
    OUTLINE_STAMP &s = STAMP;
    if (!s.valid) return false;
    size_t i = s.next, j = 2 * i + 2 == s.xy.size() ? 0 : i + 1;
    const int16_t *p = s.xy.data();
    const RAST_STATE &r = RAST;
    s.valid = r.ops == s.ops + 1 && SETTINGS == s.settings && r.write_mode == 0 && r.cur_x == p[2 * i] &&
              r.cur_y == p[2 * i + 1] && x == p[2 * j] && y == p[2 * j + 1];
    if (!s.valid) return false;
    s.ops = r.ops;
    s.next = j;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- settings and pixels

void RAST_INIT(int width, int height) {
    ++SETTINGS;
    uint64_t ops = RAST.ops;
    RAST = RAST_STATE{};
    RAST.width = std::clamp(width, 0, RAST_MAX_SIDE);
    RAST.height = std::clamp(height, 0, RAST_MAX_SIDE);
    RAST.pix.assign(size_t(RAST.width) * size_t(RAST.height), 0);
    RAST.vp_x2 = RAST.width - 1;
    RAST.vp_y2 = RAST.height - 1;
    static const uint8_t DEFAULT_PALREG[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                               56, 57, 58, 59, 60, 61, 62, 63};
    std::copy(DEFAULT_PALREG, DEFAULT_PALREG + 16, RAST.palreg);
    // The EGA colour set: low bits give 2/3 of a gun, high bits 1/3 (blue, green, red).
    for (int i = 0; i < 256; ++i) {
        RAST.dac[i][0] = i < 64 ? uint8_t((i & 4 ? 42 : 0) + (i & 32 ? 21 : 0)) : 0;
        RAST.dac[i][1] = i < 64 ? uint8_t((i & 2 ? 42 : 0) + (i & 16 ? 21 : 0)) : 0;
        RAST.dac[i][2] = i < 64 ? uint8_t((i & 1 ? 42 : 0) + (i & 8 ? 21 : 0)) : 0;
    }
    RAST.ops = ops + 1;  // a new screen must be shown, so it counts as drawing
}

void RAST_VIEWPORT(int x1, int y1, int x2, int y2) {
    ++SETTINGS;
    RAST.vp_x1 = std::max(x1, 0);
    RAST.vp_y1 = std::max(y1, 0);
    RAST.vp_x2 = std::min(x2, RAST.width - 1);
    RAST.vp_y2 = std::min(y2, RAST.height - 1);
    RAST.cur_x = RAST.cur_y = 0;
}

void RAST_CLEAR() {
    ++RAST.ops;
    CLIP_BOX box = clip_box();
    for (i64 y = box.y1; !box_empty(box) && y <= box.y2; ++y)
        fill_span(box, y, box.x1, box.x2, RAST.bk_colour);
    RAST.cur_x = RAST.cur_y = 0;
}

void RAST_COLOR(int c) {
    ++SETTINGS;
    RAST.colour = c & 15;
}
void RAST_BKCOLOR(int c) { RAST.bk_colour = c & 15; }
void RAST_WRITEMODE(int mode) {
    ++SETTINGS;
    RAST.write_mode = mode == 1 ? 1 : 0;
}

// As the graphics library did, an unknown style or thickness leaves everything as it was.
void RAST_LINESTYLE(int style, unsigned pattern, int thickness) {
    ++SETTINGS;
    if (style < 0 || style > 4 || (thickness != 1 && thickness != 3)) return;
    RAST.line_style = style;
    if (style == 4) RAST.user_pattern = uint16_t(pattern & 0xFFFF);
    RAST.thickness = thickness;
}

void RAST_MOVETO(int x, int y) {
    RAST.cur_x = x;
    RAST.cur_y = y;
}

void RAST_LINETO(int x, int y) {
    ++RAST.ops;
    if (!STAMP.valid || !outline_repeated(x, y)) draw_line(abs_x(RAST.cur_x), abs_y(RAST.cur_y), abs_x(x), abs_y(y));
    RAST_MOVETO(x, y);
}

void RAST_LINE(int x1, int y1, int x2, int y2) {
    RAST_MOVETO(x1, y1);
    RAST_LINETO(x2, y2);
}

void RAST_PUTPIXEL(int x, int y, int c) {
    ++RAST.ops;
    CLIP_BOX box = clip_box();
    i64 ax = abs_x(x), ay = abs_y(y);
    if (box_holds(box, ax, ay)) pixel_at(ax, ay) = uint8_t(c & 15);
}

// The outline follows the fill as the graphics library drew it, closing edge
// included; the current point stays where it was.
void RAST_FILLPOLY(int n, const int16_t *xy) {
    ++RAST.ops;
    STAMP.valid = false;
    if (n < 1 || xy == nullptr) return;
    if (n == 1) {
        plot_line_pixel(clip_box(), abs_x(xy[0]), abs_y(xy[1]));
        return;
    }
    CLIP_BOX box = clip_box();
    if (box_empty(box)) return;
    fill_poly(box, n, xy);
    outline_poly(box, n, xy);
    stamp_outline(n, xy);
}

bool RAST_MASK_READY() { return RAST.write_mode == 0 && RAST.thickness == 1 && line_pattern() == 0xFFFF; }

void RAST_MASK_POLY(uint8_t *mask, int row1, int row2, int n, const int16_t *xy) {
    if (n < 1 || xy == nullptr || mask == nullptr) return;
    TARGET = DRAW_TARGET{mask, row1, row2, 1};
    CLIP_BOX box = clip_box();
    if (n == 1)
        plot_line_pixel(box, abs_x(xy[0]), abs_y(xy[1]));
    else if (!box_empty(box)) {
        fill_poly(box, n, xy);
        outline_poly(box, n, xy);
    }
    TARGET = DRAW_TARGET{};
}

uint8_t RAST_GET(int x, int y) {
    if (x < 0 || y < 0 || x >= RAST.width || y >= RAST.height) return 0;
    if (RAST.pix.size() != size_t(RAST.width) * size_t(RAST.height)) return 0;
    return pixel_at(x, y);
}

// ---------------------------------------------------------------- palette

// Palette changes alter what the screen shows, so they count as drawing too.
void RAST_PALREG(int value, int reg) {
    if (reg < 0 || reg > 15) return;
    ++RAST.ops;
    RAST.palreg[reg] = uint8_t(value & 255);
}

void RAST_DAC(int reg, int r, int g, int b) {
    if (reg < 0 || reg > 255) return;
    ++RAST.ops;
    RAST.dac[reg][0] = uint8_t(r & 63);
    RAST.dac[reg][1] = uint8_t(g & 63);
    RAST.dac[reg][2] = uint8_t(b & 63);
}

namespace {

// 6-bit DAC level to 8 bits, round(v * 255 / 63).
struct LEVEL_TABLE {
    uint8_t v[64];
};

constexpr LEVEL_TABLE make_levels() {
    LEVEL_TABLE t{};
    for (int i = 0; i < 64; ++i) t.v[i] = uint8_t((i * 255 * 2 + 63) / (2 * 63));
    return t;
}

constexpr LEVEL_TABLE LEVEL_8BIT = make_levels();

}  // namespace

void RAST_RGB(int index, uint8_t rgb[3]) {
    const uint8_t *level = RAST.dac[RAST.palreg[index & 15]];
    for (int k = 0; k < 3; ++k) rgb[k] = LEVEL_8BIT.v[level[k] & 63];
}

// ---------------------------------------------------------------- PNG

namespace {

void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

void png_put(png_structp png, png_bytep data, png_size_t bytes) {
    TXT_WRITE_BYTES(*static_cast<TXT_FILE *>(png_get_io_ptr(png)), data, bytes);
}
void png_no_flush(png_structp) {}

// Writes the RGB rows; no C++ object lives across the setjmp.
bool png_write_rgb(TXT_FILE *f, int w, int h, uint8_t *rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, f, png_put, png_no_flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgb + size_t(y) * size_t(w) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<uint8_t> screen_rgb() {
    uint8_t colours[16][3];
    for (int i = 0; i < 16; ++i) RAST_RGB(i, colours[i]);
    std::vector<uint8_t> rgb(RAST.pix.size() * 3);
    for (size_t i = 0; i < RAST.pix.size(); ++i)
        std::copy(colours[RAST.pix[i] & 15], colours[RAST.pix[i] & 15] + 3, &rgb[3 * i]);
    return rgb;
}

}  // namespace

bool RAST_PNG(const std::string &path) {
    if (RAST.width < 1 || RAST.height < 1) return false;  // no screen to write
    if (RAST.pix.size() != size_t(RAST.width) * size_t(RAST.height)) return false;
    std::vector<uint8_t> rgb = screen_rgb();
    // Through a temporary file beside it, put in place only when whole: a half-written
    // screenshot is worse than none, and an old one stays as it was.
    TXT_FILE f;
    if (!TXT_OPEN_REPLACE_OS(f, path)) return false;
    if (png_write_rgb(&f, RAST.width, RAST.height, rgb.data())) return TXT_COMMIT(f);
    TXT_ABANDON(f);
    return false;
}
