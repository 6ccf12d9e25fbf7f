// Plotter file (.UGF): the toolpath in the plane of the current view as pen commands.
#pragma once

#include "base/txtfile.h"

// Writes frames 1 .. KDR_COUNT to the created file: heading, pen-up start, pen 9 draws with a
// pen lift on every feed change and end-on move, and the closing line.
void WYWOD_UGF(TXT_FILE &f);
