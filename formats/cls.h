// APT CL source reader (.CLS, .NCL, .CLT) as CAM systems write it.
#pragma once
#include "base/txtfile.h"

// Reads the open CL file to its end, END or FINI, appending frames in millimetres
// after those already stored; tells what it cannot honour through RD_WARN_ONCE and
// goes on with the rest. The caller closes the file.
void WWODCLS(TXT_FILE &f);
