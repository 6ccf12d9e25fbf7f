// Swept-envelope machining for batch runs: every cell takes the lowest point of the
// cutter surface along each segment, computed exactly instead of stamped step by step,
// on a tiled map shared out between threads.
#pragma once
#include <cstdint>

// Figures of the last run, for the batch tool's report and the benchmarks.
struct ENVELOPE_STATS_T {
    int64_t segments;      // segments machined (frames 2 .. KDR_COUNT)
    int64_t stamped;       // of them, cut by the stamping: cutters outside the exact formulas
    int64_t tile_visits;   // (segment, tile) pairs that reached the cell tests
    int64_t cells_tested;  // cells whose envelope height was computed
    int64_t cells_lowered; // cells a segment lowered
    int64_t cells_screened; // of the cells tested, those a cheap floor of the ball showed it stays above
    int threads;           // threads the run used
};
extern ENVELOPE_STATS_T ENVELOPE_STATS;
// True (the default): parts of the map (and, for a ball, cells) a segment provably stays
// above are skipped. Tests turn it off to check that the skipping changes nothing.
extern bool ENVELOPE_CULL;
// True where the processor has 256-bit registers (set at start-up): the kernel takes
// whole rows of a part at once. Tests clear it to check both kernels give the same map.
extern bool ENVELOPE_WIDE;

// Machines frames 1 .. KDR_COUNT into the built blank as RASCH_OBR does (the segment
// ending at frame k cut with the cutter of frame k; tool 0 and numbers beyond the
// table as cutter 1), every cell lowered to the rounded height of the cutter's lowest
// point over it. threads <= 0 takes one per processor. The result does not depend on
// the number of threads. Cutters outside the formulas (R above D / 2, angles outside
// 0 .. 90 degrees, negative or non-finite sizes) are stamped as RASCH_OBR stamps them;
// a replaced HMAP_MIN sees every lowering, from one thread.
void ENVELOPE_RASCH_OBR(int threads);

// Called by ENVELOPE_RASCH_OBR with the number of segments machined so far, after each
// batch of them; nullptr (the default) for none.
extern void (*ENVELOPE_PROGRESS)(int64_t done);
// One segment of cutter-tip positions P0 -> P1 with the cutter (D, R, A, H), exactly
// as ENVELOPE_RASCH_OBR cuts it; for tests and single moves.
void ENVELOPE_HOD(float x0, float y0, float z0, float x1, float y1, float z1, float D, float R, float A,
                  float H);

// True when the cutter (D, R, A, H) lies within the exact formulas; the others are stamped.
bool ENVELOPE_EXACT_CUTTER(float D, float R, float A, float H);

// Height of the lowest point of the cutter (D, R, A, H) over model point (x, y) while
// its tip runs from P0 to P1, in model units; false where the cutter never covers it.
bool ENVELOPE_LOW(float x0, float y0, float z0, float x1, float y1, float z1, float D, float R, float A,
                  float H, double x, double y, double &z);
