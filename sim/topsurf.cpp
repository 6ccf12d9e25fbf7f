// Top surface of a design model over the height map's grid: the highest point of the model
// on the vertical line through every cell, by an exact ray-triangle test on triangles binned
// into bands of grid rows that threads take in turn.
//
// Why the test is watertight: the side of a point against an edge is always worked out from
// the edge's corners in one fixed order (the lower corner by X, then Y, first) and negated for
// the other direction, so two triangles sharing an edge get exactly opposite values there: a
// point on the edge is inside both (the test is closed), a point off it inside exactly one.
#include "sim/topsurf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "sim/hmap.h"

TOP_STATS_T TOP_STATS;

namespace {

constexpr int TOP_BAND = 16;  // grid rows (i) per band
constexpr float TOP_NONE = -std::numeric_limits<float>::infinity();

// An edge from a to b as the side test sees it: origin, direction and the sign that turns
// the fixed-order value into the value for a -> b.
struct TOP_EDGE {
    double ox, oy, dx, dy, sign;
};

TOP_EDGE make_edge(const float *a, const float *b) {
    bool swap = b[0] < a[0] || (b[0] == a[0] && b[1] < a[1]);
    const float *p = swap ? b : a, *q = swap ? a : b;
    return TOP_EDGE{p[0], p[1], static_cast<double>(q[0]) - p[0], static_cast<double>(q[1]) - p[1],
                    swap ? -1.0 : 1.0};
}

inline double side(const TOP_EDGE &e, double x, double y) {
    return e.sign * (e.dx * (y - e.oy) - e.dy * (x - e.ox));
}

// A triangle ready for the test: edges opposite each corner, its corner heights.
struct TOP_PREP {
    TOP_EDGE e[3];  // e[k] is the edge opposite corner k
    double z[3], zlo, zhi;
    bool flat;      // seen from above it has no area: only its section by the line counts
    const STL_TRI *t;
};

TOP_PREP prepare(const STL_TRI &t) {
    TOP_PREP p;
    p.t = &t;
    for (int k = 0; k < 3; ++k) {
        p.e[k] = make_edge(t.v[(k + 1) % 3], t.v[(k + 2) % 3]);
        p.z[k] = t.v[k][2];
    }
    p.zlo = std::min({p.z[0], p.z[1], p.z[2]});
    p.zhi = std::max({p.z[0], p.z[1], p.z[2]});
    // Twice the area seen from above, the side of corner 0 against the edge opposite it.
    p.flat = side(p.e[0], t.v[0][0], t.v[0][1]) == 0;
    return p;
}

// The top of a triangle seen edge-on: the highest point where an edge meets the line.
bool section_top(const STL_TRI &t, double x, double y, double &z) {
    bool hit = false;
    for (int k = 0; k < 3; ++k) {
        const float *a = t.v[k], *b = t.v[(k + 1) % 3];
        double zk;
        if (a[0] == b[0] && a[1] == b[1]) {  // a vertical edge
            if (x != a[0] || y != a[1]) continue;
            zk = std::max(a[2], b[2]);
        } else {
            TOP_EDGE e = make_edge(a, b);
            if (side(e, x, y) != 0) continue;
            bool along_x = std::fabs(e.dx) >= std::fabs(e.dy);
            double s = along_x ? (x - e.ox) / e.dx : (y - e.oy) / e.dy;  // from the fixed-order origin
            if (s < 0 || s > 1) continue;
            const float *o = e.sign > 0 ? a : b, *q = e.sign > 0 ? b : a;
            zk = o[2] + s * (static_cast<double>(q[2]) - o[2]);
            zk = std::clamp<double>(zk, std::min(a[2], b[2]), std::max(a[2], b[2]));
        }
        z = hit ? std::max(z, zk) : zk;
        hit = true;
    }
    return hit;
}

bool prep_ray(const TOP_PREP &p, double x, double y, double &z) {
    if (p.flat) return section_top(*p.t, x, y, z);
    double w0 = side(p.e[0], x, y), w1 = side(p.e[1], x, y), w2 = side(p.e[2], x, y);
    bool inside = (w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0);
    if (!inside) return false;
    double sum = w0 + w1 + w2;
    if (sum == 0) return section_top(*p.t, x, y, z);
    z = std::clamp((w0 * p.z[0] + w1 * p.z[1] + w2 * p.z[2]) / sum, p.zlo, p.zhi);
    return true;
}

bool finite_tri(const STL_TRI &t) {
    for (const auto &v : t.v)
        for (float c : v)
            if (!std::isfinite(c)) return false;
    return true;
}

// Cells lo .. hi (1-based, clipped to 1 .. n) whose positions may lie in [a, b]: one cell of
// margin each side, as the positions are rounded singles; the exact test decides.
bool cell_range(double a, double b, float origin, float step, int32_t n, int32_t &lo, int32_t &hi) {
    double qa = std::floor((a - origin) / step) + 1;
    double qb = std::ceil((b - origin) / step) + 1;
    lo = static_cast<int32_t>(std::clamp(qa, 1.0, static_cast<double>(n) + 1));
    hi = static_cast<int32_t>(std::clamp(qb, 0.0, static_cast<double>(n)));
    return lo <= hi;
}

struct TOP_BOX {
    int32_t ilo, ihi, jlo, jhi;
};

struct TOP_WORK {
    const std::vector<STL_TRI> *tri;
    std::vector<TOP_BOX> box;
    std::vector<int64_t> first;  // band b's triangles are list[first[b] .. first[b + 1])
    std::vector<int32_t> list;
    std::vector<float> xs, ys;   // cell positions along X and Y, as HMAP_FROM_CELL gives them
    float *top;
    std::atomic<int32_t> next{0};
    std::atomic<int64_t> tested{0};
};

void run_band(TOP_WORK &w, int32_t band) {
    const int32_t ny = HMAP_GRID.NY;
    int32_t b_lo = band * TOP_BAND + 1, b_hi = std::min(HMAP_GRID.NX, b_lo + TOP_BAND - 1);
    int64_t tested = 0;
    for (int64_t k = w.first[band]; k < w.first[band + 1]; ++k) {
        int32_t n = w.list[k];
        const TOP_BOX &b = w.box[n];
        TOP_PREP p = prepare((*w.tri)[n]);
        for (int32_t i = std::max(b.ilo, b_lo); i <= std::min(b.ihi, b_hi); ++i) {
            float *row = w.top + static_cast<int64_t>(i - 1) * ny;
            double x = w.xs[i];
            for (int32_t j = b.jlo; j <= b.jhi; ++j) {
                double z;
                if (prep_ray(p, x, w.ys[j], z)) row[j - 1] = std::max(row[j - 1], static_cast<float>(z));
            }
            tested += b.jhi - b.jlo + 1;
        }
    }
    w.tested += tested;
}

void bin_triangles(TOP_WORK &w, int32_t bands) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    const std::vector<STL_TRI> &tri = *w.tri;
    w.box.assign(tri.size(), TOP_BOX{1, 0, 1, 0});
    w.first.assign(static_cast<size_t>(bands) + 1, 0);
    for (size_t n = 0; n < tri.size(); ++n) {
        const STL_TRI &t = tri[n];
        if (!finite_tri(t)) continue;
        double x0 = std::min({t.v[0][0], t.v[1][0], t.v[2][0]}), x1 = std::max({t.v[0][0], t.v[1][0], t.v[2][0]});
        double y0 = std::min({t.v[0][1], t.v[1][1], t.v[2][1]}), y1 = std::max({t.v[0][1], t.v[1][1], t.v[2][1]});
        TOP_BOX b;
        if (!cell_range(x0, x1, g.Xmin, g.sx, g.NX, b.ilo, b.ihi) || !cell_range(y0, y1, g.Ymin, g.sy, g.NY, b.jlo, b.jhi))
            continue;
        w.box[n] = b;
        ++TOP_STATS.triangles;
        for (int32_t band = (b.ilo - 1) / TOP_BAND; band <= (b.ihi - 1) / TOP_BAND; ++band) ++w.first[band + 1];
    }
    for (int32_t b = 0; b < bands; ++b) w.first[b + 1] += w.first[b];
    w.list.resize(static_cast<size_t>(w.first[bands]));
    std::vector<int64_t> fill(w.first.begin(), w.first.end() - 1);
    for (size_t n = 0; n < tri.size(); ++n) {
        const TOP_BOX &b = w.box[n];
        if (b.ilo > b.ihi) continue;
        for (int32_t band = (b.ilo - 1) / TOP_BAND; band <= (b.ihi - 1) / TOP_BAND; ++band)
            w.list[fill[band]++] = static_cast<int32_t>(n);
    }
}

}  // namespace

bool TOP_RAY(const STL_TRI &t, double x, double y, double &z) {
    if (!finite_tri(t)) return false;
    return prep_ray(prepare(t), x, y, z);
}

void TOP_SURFACE(const std::vector<STL_TRI> &tri, std::vector<float> &top, int threads) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    TOP_STATS = TOP_STATS_T{};
    top.clear();
    if (g.NX < 1 || g.NY < 1) return;
    top.assign(static_cast<size_t>(g.NX) * static_cast<size_t>(g.NY), TOP_NONE);
    TOP_WORK w;
    w.tri = &tri;
    w.top = top.data();
    w.xs.resize(static_cast<size_t>(g.NX) + 1);
    w.ys.resize(static_cast<size_t>(g.NY) + 1);
    float x, y, z;
    for (int32_t i = 1; i <= g.NX; ++i) HMAP_FROM_CELL(i, 1, 0, w.xs[i], y, z);
    for (int32_t j = 1; j <= g.NY; ++j) HMAP_FROM_CELL(1, j, 0, x, w.ys[j], z);
    int32_t bands = (g.NX + TOP_BAND - 1) / TOP_BAND;
    bin_triangles(w, bands);
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    int n = std::max(1, std::min(threads, bands));
    TOP_STATS.threads = n;
    auto worker = [&w, bands] {
        for (;;) {
            int32_t b = w.next.fetch_add(1);
            if (b >= bands) return;
            run_band(w, b);
        }
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < n; ++k) pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool) t.join();
    TOP_STATS.cells_tested = w.tested;
}
