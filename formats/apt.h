// APT source files: the reader WWODAPT (GOTO, FROM and feed statements) and the APT writer.
#pragma once
#include "base/txtfile.h"

// Reads an opened .APT file to its end or its END line, appending one frame per GOTO and FROM
// statement after KDR_COUNT (kind 0 rapid, 1 feed, by the FEDRAT/RAPID rule). The caller closes it.
void WWODAPT(TXT_FILE &f);
// Writes frames 1 .. KDR_COUNT to a created file: PARTNO, FROM, FEDRAT and GOTO lines, SPINDL/OFF,
// END and FINI. Kinds, tools and arcs are not written.
void WYWOD_APT(TXT_FILE &out);
