// CL data files (.CLD): one point "X Y Z feed" per line, ended by a line with a negative feed.
#pragma once
#include "base/txtfile.h"

// Kind given to every point read: the file carries no move type, and every line is a move at its
// own feed, so all points are feed moves.
constexpr int CLD_KIND = 1;

// Reads an opened .CLD file into the frame store, replacing what it held (KDR_COUNT starts at 0),
// until the terminator line or the end of the file; tool 1. A point with a token that is not a
// number is left out and its line told (RD_BAD_LINE); reading goes on with the next line. The
// caller closes the file.
void WWODCLD(TXT_FILE &f);
// Writes frames 1 .. KDR_COUNT, one " X Y Z feed" line each, then the terminator line.
void WYWOD_CLD(TXT_FILE &out);
