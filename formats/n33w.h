// N33 writer: incremental blocks in hundredths of a millimetre with three-digit feed codes; runs of
// points on a circle written as circular blocks cut at the quadrant boundaries.
#pragma once
#include <cstdint>

#include "base/txtfile.h"

// Last N number written: 0 at start-up and never reset, so a second output of the same run
// continues the numbering. Linear and circular blocks wrap from 990 to 1.
extern int32_t N33_BLOCK;

// The three-digit feed code of a feed, the inverse of F_KOD: 4mm below 10, 5mm below 100, 6mm below
// 1000, 7mm below 10000, else 799.
int N33_F_KOD(float feed);
// Writes frames 1 .. KDR_COUNT to out (N33.BEG already copied) as N33 blocks in units of
// POST_UST.n33_factor per millimetre; arcs = 1 fits circular arcs (the answer to the arc question).
void WYWOD_N33(TXT_FILE &out, int arcs);
