// CNC-family writer WYWOD_CNC: the driver with its Z and smallest-axis staircases, and the
// CNC and HDN block formatters (the FRN formatter lives with the FRN files, formats/frnstn.h).
#pragma once
#include <cstdint>
#include <string>

#include "base/txtfile.h"

// Control types, as the output dialog's question " 1 - CNC, 2 - HDN, 3 - FRN " numbers them.
enum { CNC_TYPE_CNC = 1, CNC_TYPE_HDN = 2, CNC_TYPE_FRN = 3 };

// Formatter state: created by the driver for one output and handed to every formatter call.
inline constexpr float FRN_UNITS = 100.0f;  // FRN moves are in hundredths of a millimetre

struct CNC_STATE_T {
    TXT_FILE *file = nullptr;  // the output, opened by the dialog
    std::string eob;           // end-of-block characters
    int32_t block_no = 100;    // next N number
    int kind_prev = 1;         // kind of the last motion block; no G word while it holds
    int tool_prev = 0;         // tool of the last tool block; 0 makes the first record write one
    float last[3] = {};        // target of the last call: where the next move starts
    float last_feed = 0;       // feed of the last block written
    bool put[3] = {};          // write flags for X, Y, Z, chosen by the driver for every call
    double out[3] = {};        // where the written words have taken each axis (cncw.cpp)
    int32_t frn_pos[3] = {};   // FRN output position in whole hundredths
};

// A block formatter: zero, one or two lines for the target (x, y, z) with the record's feed,
// kind and tool; leaves st.last at the target and draws the move with WID_LINE3.
using CNC_FORMATTER = void (*)(CNC_STATE_T &st, float x, float y, float z, float feed, int kind,
                               int tool);

// Writes frames 1 .. KDR_COUNT to the opened file as a program of control type 1, 2 or 3 (any
// other number as 1), in interpolation mode interp (0, 1, 2; others as 0) with stepped-axis steps
// of at most step; eob ends every block. Reads the other settings from POST_UST and leaves
// POST_UST.block_no at the next unused number. The header, comments and trailer are the dialog's.
void WYWOD_CNC(TXT_FILE &f, int type, int16_t block_no, int16_t interp, float step,
               const std::string &eob);

// How many blocks WYWOD_CNC would write over the frame store in mode interp with steps of step,
// at least (tool blocks aside), read without writing: a staircase of tiny steps is refused before
// it fills a disk.
int64_t CNC_BLOCKS_ESTIMATE(int16_t interp, float step);
// Most blocks, and most bytes at CNC_BLOCK_MIN_BYTES a block, an output may hold.
inline constexpr int64_t CNC_MAX_BLOCKS = 100000000;
inline constexpr int64_t CNC_MAX_BYTES = int64_t{2} << 30;
inline constexpr int64_t CNC_BLOCK_MIN_BYTES = 12;  // "N10 X1 Y1" and CR LF: no block is shorter
// CNC block: a tool block on a tool change, then a motion block unless nothing changed.
void CNC_BLOCK(CNC_STATE_T &st, float x, float y, float z, float feed, int kind, int tool);
// HDN block: the CNC block in absolute values with "L" after the G word; tool block without eob.
void HDN_BLOCK(CNC_STATE_T &st, float x, float y, float z, float feed, int kind, int tool);
// FRN block formatter for WYWOD_CNC: a "V" line on a feed change, then a "U" (kind 0) or "D"
// (kind 1) line of increments in hundredths; other kinds move nothing in the file.
void FRN_BLOCK(CNC_STATE_T &st, float x, float y, float z, float feed, int kind, int tool);
