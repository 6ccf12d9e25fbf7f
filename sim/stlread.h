// Design models out of STL files: binary and ASCII read into one triangle table, bounded
// against hostile files (sizes checked against the file, lines and counts limited).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One facet: three corners in model units. The facet's normal is not kept: the top surface
// does not depend on the orientation.
struct STL_TRI {
    float v[3][3];
};

// The model read: its triangles and what the reader passed over.
struct STL_MODEL_T {
    std::vector<STL_TRI> tri;
    bool ascii = false;       // the file was ASCII
    int64_t non_finite = 0;   // facets with a corner that is no finite number, left out
    int64_t truncated = 0;    // binary: facets the header counts that the file does not hold
    float lo[3] = {}, hi[3] = {};  // extents of the corners kept (all 0 without triangles)
};

// Most facets a model may have: a model of about 700 MB in memory; a file claiming more is refused.
inline constexpr int64_t STL_MAX_TRIANGLES = int64_t{20} << 20;
// Longest ASCII token kept (names, keywords, numbers); a longer one makes the file refused.
inline constexpr size_t STL_MAX_TOKEN = 256;
// Corners of one ASCII loop at most (a polygon is cut into a fan of triangles).
inline constexpr int STL_MAX_LOOP = 4096;

// Reads a binary or ASCII STL file. False with a message (UTF-8, naming the file and, for
// ASCII, the line) when it does not open, cannot be read or is no STL.
bool STL_READ(const std::string &path, STL_MODEL_T &m, std::string &error);
// The same for a file held in memory (the fuzz target and the tests); name is used in messages.
bool STL_READ_BYTES(const uint8_t *data, size_t size, const std::string &name, STL_MODEL_T &m, std::string &error);
// Moves every corner by (dx, dy, dz) and the extents with it.
void STL_SHIFT(STL_MODEL_T &m, float dx, float dy, float dz);
