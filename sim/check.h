// The checks of a program against its machine, on the height map laid over the blank:
// rapid moves that cut, cuts below the blank's bottom, a cutter entering a clamp, and tools
// the cutter table does not define.
#pragma once

#include <cstdint>
#include <vector>

// One finding of the check.
enum CHECK_FIND_KIND { FIND_RAPID_CUT, FIND_BELOW_BOTTOM, FIND_CLAMP, FIND_NO_TOOL };
struct CHECK_FINDING {
    int kind;                 // CHECK_FIND_KIND
    int32_t frame;            // the move that ends at this frame (FIND_NO_TOOL: first frame of the run)
    int32_t last_frame;       // FIND_NO_TOOL: last frame of the run; else = frame
    float from[3], to[3];     // the move's end points (FIND_NO_TOOL: the first frame twice)
    float z;                  // lowest height reached (rapid, bottom); where the clamp was met (clamp)
    float at[2];              // FIND_CLAMP: X, Y of the tip where the cutter first meets the clamp
    int clamp;                // FIND_CLAMP: clamp number
    int tool;                 // the frame's tool number
    int64_t cells;            // FIND_RAPID_CUT: cells lowered
};

// Sweeps frames 1 .. KDR_COUNT through the map as "Расчет детали" does, noting what each move
// did, then the runs of undefined tools; the findings in frame order. progress, when given,
// hears (0, moves) first, then the moves done now and then, and (moves, moves) last.
void CHECK_FINDINGS(std::vector<CHECK_FINDING> &out, void (*progress)(int64_t done, int64_t total));
