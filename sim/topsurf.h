// Top surface of a design model over the height map's grid: the highest point of the model
// on the vertical line through every cell, by an exact ray-triangle test on triangles binned
// into bands of grid rows that threads take in turn.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/stlread.h"

// The highest point of triangle t on the vertical line through (x, y); false when the line
// misses it. Edges and corners belong to the triangle, a triangle seen edge-on (vertical or
// degenerate) gives the top of its section by the line, and neither the order of the corners
// nor the facet's normal matters. A point on an edge two triangles share is met by both.
bool TOP_RAY(const STL_TRI &t, double x, double y, double &z);

// Figures of the last TOP_SURFACE, for the benchmarks.
struct TOP_STATS_T {
    int64_t triangles;   // triangles binned (finite corners, over the grid)
    int64_t cells_tested; // (triangle, cell) pairs tested
    int threads;
};
extern TOP_STATS_T TOP_STATS;

// The model's top over every cell (i, j) of the current grid at its model position as
// HMAP_FROM_CELL gives it: top[(i - 1) * NY + (j - 1)] in model units, or -infinity where the
// model has no surface. threads <= 0 takes one per processor; the result does not depend on it.
void TOP_SURFACE(const std::vector<STL_TRI> &tri, std::vector<float> &top, int threads);
