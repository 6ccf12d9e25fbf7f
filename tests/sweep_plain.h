// The sweep written plainly from its rules, cell by cell, as the reference that the fast
// stamping is compared with (the sweep tests and the sweep's fuzz target).
// Heights of cells 1 .. NX * NY in 64-bit sums: a sum above 32767 leaves the cell,
// below -32768 the cell takes -32768; entries at or above NZ (or NO_CUT) are skipped.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sim/hmap.h"
#include "sim/sweep.h"

namespace sweep_plain {

struct PlainMap {
    std::vector<int16_t> h;                          // index (i - 1) * NY + j
    std::vector<std::pair<int32_t, int16_t>> calls;  // every HMAP_MIN the rules make, when logged
    bool log_calls = true;                           // off where only the cells are compared
};

inline PlainMap map_now() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    PlainMap m;
    m.h.assign(static_cast<size_t>(g.NX) * g.NY + 1, 0);
    for (size_t n = 1; n < m.h.size(); ++n) m.h[n] = HMAP_GET(static_cast<int32_t>(n));
    return m;
}

inline int64_t nearest(float q) { return static_cast<int64_t>(std::nearbyint(static_cast<double>(q))); }

inline void plain_stamp(PlainMap &m, int64_t ic, int64_t jc, int64_t hc, int64_t ilo, int64_t ihi, int64_t jlo,
                 int64_t jhi) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (int64_t i = std::max<int64_t>(ilo, 1); i <= std::min<int64_t>(ihi, g.NX); ++i)
        for (int64_t j = std::max<int64_t>(jlo, 1); j <= std::min<int64_t>(jhi, g.NY); ++j) {
            int16_t p = FREZA_PROF[std::llabs(i - ic)][std::llabs(j - jc)];
            if (p >= g.NZ || p >= NO_CUT || hc + p > 32767) continue;
            int16_t v = static_cast<int16_t>(std::max<int64_t>(hc + p, -32768));
            int64_t n = (i - 1) * g.NY + j;
            if (m.log_calls) m.calls.emplace_back(static_cast<int32_t>(n), v);
            m.h[n] = std::min(m.h[n], v);
        }
}

inline void plain_hod(PlainMap &m, float x0, float y0, float z0, float x1, float y1, float z1) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int64_t nx = FREZA_NX, ny = FREZA_NY;
    float rc = static_cast<float>(nx) * g.sx;
    if ((z0 > g.Zmax + rc && z1 > g.Zmax + rc) || (x0 < g.Xmin - rc && x1 < g.Xmin - rc) ||
        (x0 > g.Xmax + rc && x1 > g.Xmax + rc) || (y0 < g.Ymin - rc && y1 < g.Ymin - rc) ||
        (y0 > g.Ymax + rc && y1 > g.Ymax + rc))
        return;
    int64_t n = std::max(nearest(std::fabs(x1 - x0) / g.sx), nearest(std::fabs(y1 - y0) / g.sy)) + 1;
    float dx = (x1 - x0) / static_cast<float>(n), dy = (y1 - y0) / static_cast<float>(n),
          dz = (z1 - z0) / static_cast<float>(n);
    float px = x0, py = y0, pz = z0;
    if (z1 < z0) px = x1, py = y1, pz = z1, dx = -dx, dy = -dy, dz = -dz;
    auto cell = [&](int64_t &i, int64_t &j, int64_t &h) {
        i = nearest((px - g.Xmin) / g.sx) + 1;
        j = nearest((py - g.Ymin) / g.sy) + 1;
        h = nearest((pz - g.Zmin) / g.sz);
    };
    int64_t ic, jc, hc;
    cell(ic, jc, hc);
    plain_stamp(m, ic, jc, hc, ic - nx, ic + nx, jc - ny, jc + ny);
    for (int64_t k = 1; k <= n; ++k) {
        px += dx, py += dy, pz += dz;
        int64_t ip = ic, jp = jc;
        cell(ic, jc, hc);
        int64_t ilo = ic - nx - 2, ihi = ic + nx + 2, jlo = jc - ny - 2, jhi = jc + ny + 2;
        if (jc == jp && ic > ip) ilo = std::max(ilo, ip - 2);
        if (jc == jp && ic < ip) ihi = std::min(ihi, ip + 2);
        if (ic == ip && jc > jp) jlo = std::max(jlo, jp - 2);
        if (ic == ip && jc < jp) jhi = std::min(jhi, jp + 2);
        plain_stamp(m, ic, jc, hc, ilo, ihi, jlo, jhi);
    }
}

inline std::string first_difference(const PlainMap &m) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    for (size_t n = 1; n < m.h.size(); ++n) {
        int16_t got = HMAP_GET(static_cast<int32_t>(n));
        if (got != m.h[n])
            return "cell (" + std::to_string((n - 1) / g.NY + 1) + ", " + std::to_string((n - 1) % g.NY + 1) +
                   "): " + std::to_string(got) + " != plain " + std::to_string(m.h[n]);
    }
    return "";
}

}  // namespace sweep_plain
