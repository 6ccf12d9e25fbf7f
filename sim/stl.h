// The machined part out of the height map: a closed binary STL solid and a 16-bit PGM of the heights.
#pragma once
#include <cstdint>
#include <string>

// Triangles STL_WRITE writes for the current grid: the top surface (two per cell square),
// the four walls (two per boundary step) and the bottom (2 NX + 2 NY - 6); 0 when the grid is
// narrower than two cells along X or Y, which bounds no solid.
int64_t STL_TRIANGLES();
// Writes the built map as a binary STL solid in model units, every triangle counter-clockwise
// seen from outside: the top surface through every cell point, vertical walls at the blank's
// edges and a flat bottom at Zmin, sharing their edges exactly. The outer ring of cells, which
// the map holds at 0 only to draw the sides, takes its inner neighbour's height; heights at or
// below the bottom keep a skin of one height unit, so the solid never folds onto its bottom.
// False when the grid bounds no solid or the file cannot be written.
bool STL_WRITE(const std::string &path);
// Writes every cell's height as a binary 16-bit PGM (big-endian, maxval 65535): column c and
// row r hold cell (c + 1, NY - r), so the picture is the plan seen from above with X to the
// right; a pixel is the height in units of sz above Zmin, heights below 0 written as 0. A
// comment line gives the grid. False when no blank was built or the file cannot be written.
bool STL_WRITE_PGM(const std::string &path);
