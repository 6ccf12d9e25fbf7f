// Cutter profile and sweep: the profile table of the current cutter, its stamping
// along toolpath segments into the height map, and the whole-toolpath run RASCH_OBR.
#pragma once
#include <cstdint>

inline constexpr int16_t NO_CUT = 32000;  // profile entry of an offset outside the cutter
inline constexpr int FREZA_PROF_N = 103;  // profile offsets 0 .. 102 along each axis
inline constexpr int FREZA_EXTENT_MAX = 100;  // a cutter reaches at most 100 cells from its axis

// Height of the cutter surface above its tip at offset [di][dj] cells from the axis,
// in height units of the grid; NO_CUT outside the cutter. Entries beyond the extent
// stay NO_CUT because the widened stamps read up to two cells further.
extern int16_t FREZA_PROF[FREZA_PROF_N][FREZA_PROF_N];
extern int16_t FREZA_NX;  // extent of the current cutter in cells along X (at most 100)
extern int16_t FREZA_NY;  // the same along Y
extern bool FREZA_WIDE;  // the 256-bit kernels are used: set from the processor at start-up (tests clear it)
// Cells of the stamps the kernels have lowered so far, for benchmarks: a cell under two
// stamps counts twice, also where two stamps on one centre lower it in one pass.
extern int64_t FREZA_CELLS_STAMPED;

// Start-up: every entry NO_CUT, extent 0.
void FREZA_PROF_INIT();
// Builds FREZA_PROF and the extent for a cutter (end-face diameter D, corner radius R,
// side angle A in degrees, cutting height H) on the current grid steps of HMAP_GRID.
void FREZA_UST(float D, float R, float A, float H);
// Tells the sweep that FREZA_PROF was changed by other means than FREZA_UST.
void FREZA_PROF_CHANGED();
// Sweeps the current profile along the segment of cutter-tip positions P0 -> P1,
// lowering cells through HMAP_MIN, then draws the segment in colour 15.
void FREZA_HOD(float x0, float y0, float z0, float x1, float y1, float z1);
// Machines every segment of the frame store into the built blank, setting up the
// cutter at each change of tool (tool 0, and numbers beyond the table, cut as cutter 1).
void RASCH_OBR();
// The segments ending at frames first .. last (first at least 2) machined as RASCH_OBR machines
// them; tool is the cutter set up in FREZA_PROF (-1 none) and follows the changes of tool.
void RASCH_OBR_SPAN(int32_t first, int32_t last, int &tool);
