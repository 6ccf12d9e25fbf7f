// Tests: small STL models written as the files exporters make, binary and ASCII.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/stlread.h"

// A binary STL of the triangles: 80 header bytes (header text, space-padded), the count, then
// per facet a zero normal, the corners and a zero attribute.
inline std::string STL_FIXTURE_BINARY(const std::vector<STL_TRI> &tri, const std::string &header = "fixture",
                                      int64_t count = -1) {
    std::string b(80, ' ');
    b.replace(0, std::min<size_t>(header.size(), 80), header.substr(0, 80));
    uint32_t n = static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(tri.size()) : count);
    b.append(reinterpret_cast<const char *>(&n), 4);
    for (const STL_TRI &t : tri) {
        float rec[12] = {};
        std::memcpy(rec + 3, t.v, sizeof t.v);
        b.append(reinterpret_cast<const char *>(rec), sizeof rec);
        b.append(2, '\0');
    }
    return b;
}

// The same as ASCII, one facet each with its (dummy) normal.
inline std::string STL_FIXTURE_ASCII(const std::vector<STL_TRI> &tri, const std::string &name = "fixture") {
    std::string s = "solid " + name + "\n";
    for (const STL_TRI &t : tri) {
        s += "  facet normal 0 0 1\n    outer loop\n";
        for (const auto &v : t.v)
            s += "      vertex " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
        s += "    endloop\n  endfacet\n";
    }
    return s + "endsolid " + name + "\n";
}

// Two triangles of a horizontal rectangle x0 .. x1, y0 .. y1 at height z; flip reverses the
// second one's corners (normals that disagree).
inline void STL_FIXTURE_RECT(std::vector<STL_TRI> &tri, float x0, float y0, float x1, float y1, float z,
                             bool flip = false) {
    tri.push_back(STL_TRI{{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}}});
    if (flip) tri.push_back(STL_TRI{{{x0, y0, z}, {x1, y1, z}, {x0, y1, z}}});
    else tri.push_back(STL_TRI{{{x0, y0, z}, {x0, y1, z}, {x1, y1, z}}});
}
