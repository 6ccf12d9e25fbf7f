// FRN and STN files: the readers WWODFRN and WWODSTN, the FRN block formatter of the CNC-family
// writer and the STN writer.
#pragma once

#include "base/txtfile.h"

// The STN unit: 0.005 mm on every axis, 0.005 mm per second for the speed.
constexpr float STN_UNIT = 0.005f;

// Reads an opened FRN file to its end; the frame store is replaced (KDR_COUNT starts at 0).
void WWODFRN(TXT_FILE &f);
// Reads an opened STN file to its end; record 1 becomes the origin and the moves follow it.
void WWODSTN(TXT_FILE &f);
// Writes frames 1 .. KDR_COUNT to the created file as STN blocks relative to frame 1.
void WYWOD_STN(TXT_FILE &f);
