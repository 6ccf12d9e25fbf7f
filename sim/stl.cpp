// The machined part out of the height map: a closed binary STL solid and a 16-bit PGM of the heights.
#include "sim/stl.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/txtfile.h"
#include "sim/hmap.h"
#include "sim/image.h"

namespace {

struct STL_VTX {
    float x, y, z;
};

// Triangles go out through a buffer of whole records; a failed write is remembered
// and reported once at the end.
struct STL_SINK {
    TXT_FILE *out = nullptr;
    std::vector<unsigned char> buf;
    int64_t written = 0;
};

constexpr size_t STL_RECORD = 50;                // normal, three vertices, attribute word
constexpr size_t STL_FLUSH_AT = STL_RECORD * 20000;

void put_u32(unsigned char *p, uint32_t u) {
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

void put_f32(unsigned char *p, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(p, u);
}

void sink_flush(STL_SINK &s) {
    if (!s.buf.empty()) TXT_WRITE_BYTES(*s.out, s.buf.data(), s.buf.size());
    s.buf.clear();
}

// One facet; the vertices as given, counter-clockwise seen from outside.
void tri(STL_SINK &s, const STL_VTX &a, const STL_VTX &b, const STL_VTX &c) {
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 0) nx /= len, ny /= len, nz /= len;
    unsigned char rec[STL_RECORD] = {};
    const float v[12] = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz),
                         a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    for (int k = 0; k < 12; ++k) put_f32(rec + 4 * k, v[k]);
    s.buf.insert(s.buf.end(), rec, rec + STL_RECORD);
    ++s.written;
    if (s.buf.size() >= STL_FLUSH_AT) sink_flush(s);
}

// Height of the solid at cell (i, j): the ring borrows its inner neighbour's height,
// and nothing lies lower than one unit above the bottom.
int32_t solid_h(int32_t i, int32_t j) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (g.NX >= 3) i = std::clamp(i, 2, g.NX - 1);
    if (g.NY >= 3) j = std::clamp(j, 2, g.NY - 1);
    int32_t h = HMAP_CELL_GET(i, j);
    return h < 1 ? 1 : h;
}

// Every vertex is made by one of these two, so shared edges meet bit for bit.
STL_VTX top(int32_t i, int32_t j) {
    STL_VTX p;
    HMAP_FROM_CELL(i, j, solid_h(i, j), p.x, p.y, p.z);
    return p;
}

STL_VTX bottom(int32_t i, int32_t j) {
    STL_VTX p;
    HMAP_FROM_CELL(i, j, 0, p.x, p.y, p.z);
    return p;
}

struct STL_ROW {
    std::vector<STL_VTX> v;
    std::vector<int32_t> h;
};

void fill_row(STL_ROW &r, int32_t i) {
    const int32_t ny = HMAP_GRID.NY;
    r.v.resize(ny + 1);
    r.h.resize(ny + 1);
    for (int32_t j = 1; j <= ny; ++j) {
        r.h[j] = solid_h(i, j);
        HMAP_FROM_CELL(i, j, r.h[j], r.v[j].x, r.v[j].y, r.v[j].z);
    }
}

// Two triangles per cell square, split on the flatter diagonal as the part image splits it.
void top_surface(STL_SINK &s) {
    const int32_t nx = HMAP_GRID.NX, ny = HMAP_GRID.NY;
    STL_ROW prev, cur;
    fill_row(prev, 1);
    for (int32_t i = 2; i <= nx; ++i) {
        fill_row(cur, i);
        for (int32_t j = 2; j <= ny; ++j) {
            const STL_VTX &a = prev.v[j - 1], &b = prev.v[j], &c = cur.v[j - 1], &d = cur.v[j];
            if (DET_SPLIT_BC(prev.h[j - 1], prev.h[j], cur.h[j - 1], cur.h[j])) {
                tri(s, a, c, b);
                tri(s, c, d, b);
            } else {
                tri(s, a, c, d);
                tri(s, a, d, b);
            }
        }
        std::swap(prev, cur);
    }
}

void walls(STL_SINK &s) {
    const int32_t nx = HMAP_GRID.NX, ny = HMAP_GRID.NY;
    for (int32_t i = 1; i < nx; ++i) {
        tri(s, bottom(i, 1), bottom(i + 1, 1), top(i + 1, 1));  // Y = Ymin, facing -Y
        tri(s, bottom(i, 1), top(i + 1, 1), top(i, 1));
        tri(s, bottom(i, ny), top(i + 1, ny), bottom(i + 1, ny));  // Y = Ymax, facing +Y
        tri(s, bottom(i, ny), top(i, ny), top(i + 1, ny));
    }
    for (int32_t j = 1; j < ny; ++j) {
        tri(s, bottom(1, j), top(1, j + 1), bottom(1, j + 1));  // X = Xmin, facing -X
        tri(s, bottom(1, j), top(1, j), top(1, j + 1));
        tri(s, bottom(nx, j), bottom(nx, j + 1), top(nx, j + 1));  // X = Xmax, facing +X
        tri(s, bottom(nx, j), top(nx, j + 1), top(nx, j));
    }
}

// The bottom must meet every wall vertex on its rim, yet needs no inner points: a fan
// over each short side and a ladder of parallelograms between the long ones.
void bottom_face(STL_SINK &s) {
    const int32_t nx = HMAP_GRID.NX, ny = HMAP_GRID.NY;
    STL_VTX left_apex = bottom(2, 1), right_apex = bottom(nx - 1, ny);
    for (int32_t j = 1; j < ny; ++j) {
        tri(s, bottom(1, j), bottom(1, j + 1), left_apex);
        tri(s, bottom(nx, j + 1), bottom(nx, j), right_apex);
    }
    for (int32_t i = 1; i <= nx - 2; ++i) {
        tri(s, bottom(i + 1, 1), bottom(i + 1, ny), bottom(i + 2, 1));
        tri(s, bottom(i + 1, 1), bottom(i, ny), bottom(i + 1, ny));
    }
}

void stl_header(unsigned char head[84], int64_t count) {
    std::memset(head, 0, 84);
    const HMAP_GRID_REC &g = HMAP_GRID;
    // Not "solid ...": readers take a file that starts so for the text form.
    std::snprintf(reinterpret_cast<char *>(head), 80, "torvelina part %dx%d cells, step %.6g x %.6g",
                  static_cast<int>(g.NX), static_cast<int>(g.NY), g.sx, g.sy);
    put_u32(head + 80, static_cast<uint32_t>(count));
}

}  // namespace

int64_t STL_TRIANGLES() {
    const int64_t nx = HMAP_GRID.NX, ny = HMAP_GRID.NY;
    if (nx < 2 || ny < 2) return 0;
    return 2 * (nx - 1) * (ny - 1) + 4 * (nx - 1) + 4 * (ny - 1) + 2 * nx + 2 * ny - 6;
}

bool STL_WRITE(const std::string &path) {
    int64_t count = STL_TRIANGLES();
    if (count == 0 || count > UINT32_MAX) return false;
    TXT_FILE f;
    if (!TXT_OPEN_REPLACE_OS(f, path)) return false;
    STL_SINK s;
    s.out = &f;
    unsigned char head[84];
    stl_header(head, count);
    TXT_WRITE_BYTES(f, head, sizeof head);
    s.buf.reserve(STL_FLUSH_AT + STL_RECORD);
    top_surface(s);
    walls(s);
    bottom_face(s);
    sink_flush(s);
    assert(s.written == count && "STL_TRIANGLES disagrees with what STL_WRITE writes");
    return TXT_COMMIT(f);
}

bool STL_WRITE_PGM(const std::string &path) {
    const HMAP_GRID_REC &g = HMAP_GRID;
    if (g.NX < 1 || g.NY < 1) return false;
    TXT_FILE f;
    if (!TXT_OPEN_REPLACE_OS(f, path)) return false;
    char head[512];
    int len = std::snprintf(head, sizeof head,
                            "P5\n# torvelina heights: NX %d NY %d Xmin %.6f Ymin %.6f Zmin %.6f sx %.6f "
                            "sy %.6f sz %.6f; pixel (c, r) is cell (c + 1, NY - r), z = Zmin + value * sz\n"
                            "%d %d\n65535\n",
                            static_cast<int>(g.NX), static_cast<int>(g.NY), g.Xmin, g.Ymin, g.Zmin, g.sx, g.sy,
                            g.sz, static_cast<int>(g.NX), static_cast<int>(g.NY));
    TXT_WRITE_BYTES(f, head, static_cast<size_t>(std::clamp(len, 0, static_cast<int>(sizeof head) - 1)));
    std::vector<unsigned char> row(static_cast<size_t>(g.NX) * 2);
    for (int32_t r = 0; r < g.NY && !f.error; ++r) {
        int32_t j = g.NY - r;
        for (int32_t i = 1; i <= g.NX; ++i) {
            int32_t h = std::max<int32_t>(HMAP_CELL_GET(i, j), 0);
            row[2 * (i - 1)] = static_cast<unsigned char>(h >> 8);
            row[2 * (i - 1) + 1] = static_cast<unsigned char>(h);
        }
        TXT_WRITE_BYTES(f, row.data(), row.size());
    }
    return TXT_COMMIT(f);
}
