// .APT files of either kind: this system's own (FROM, GOTO, FEDRAT, RAPID, TOOL) and the
// CL source that CAM systems write under the same extension.
#pragma once
#include <cstdint>
#include <string>

#include "base/txtfile.h"

// True when the file at path holds a statement this system's own APT files never have
// (CIRCLE/, LOADTL/, CUTTER/, MULTAX, PPRINT, a "$$" comment, a "$" continuation ...);
// line and word then tell the first one. False for a file that cannot be opened.
bool APT_IS_CL_SOURCE(const std::string &path, int32_t &line, std::string &word);
// Reads an opened .APT file: CL source with WWODCLS, telling so through RD_WARN_ONCE,
// any other with WWODAPT exactly as before. The caller closes the file.
void WWODAPT_ANY(TXT_FILE &f);
