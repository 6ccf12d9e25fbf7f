// RS274/NGC G-code reader (.NC, .NGC, .GCODE) and the arc expansion the CL reader shares.
#pragma once
#include <string_view>

#include "base/txtfile.h"

extern float NGC_TOLERANCE;  // chord height allowed when an arc becomes chords, mm (0.01)

// Reads the open program to its end, M2, M30 or a closing "%", appending frames in
// millimetres after those already stored; tells what it cannot honour through
// RD_WARN_ONCE and goes on with the rest. The caller closes the file.
void WWODNGC(TXT_FILE &f);

// Appends one frame as record ++KDR_COUNT.
void NGC_PUT(const double p[3], float feed, int kind, int tool);
// Frames one block (one statement) may write: arcs of many turns and cycles of many repeats
// and pecks stop there, so one short line cannot fill the disk. NGC_BLOCK_START opens a block's
// budget; NGC_BLOCK_CUT tells whether the last block ran out of it.
inline constexpr int64_t NGC_BLOCK_FRAMES_MAX = 1000000;
void NGC_BLOCK_START();
bool NGC_BLOCK_CUT();
// Frames one load (one file) may write: a file of many such blocks stops there, told once, and
// what was read before stays. NGC_LOAD_START opens a file's budget; NGC_LOAD_TOLD tells whether
// it ran out, and says so once for the file and line given. The budget is a setting so that a
// fuzzer can keep every input short.
extern int64_t NGC_LOAD_FRAMES_MAX;  // 200 million frames (3.2 GB of frame store)
void NGC_LOAD_START();
bool NGC_LOAD_TOLD(const TXT_FILE &f, int32_t line);
bool NGC_LOAD_TOLD_AT(std::string_view file, int32_t line);
// Appends the arc from start to end turning counter-clockwise about axis (through
// centre), plus extra_turns full turns, as chords no higher than NGC_TOLERANCE; the
// distance from the axis and the travel along it change evenly, so spirals and
// helices end exactly at end. Every chord point carries kind (2 or 3).
void NGC_ARC(const double start[3], const double end[3], const double centre[3], const double axis[3],
             int extra_turns, float feed, int kind, int tool);
