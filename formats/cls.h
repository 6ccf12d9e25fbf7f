// APT CL source reader (.CLS, .NCL, .CLT) as CAM systems write it.
#pragma once
#include "base/txtfile.h"

// Offers the diameter and corner radius (mm) of a CUTTER/ statement as the values of
// a tool that has none; the shell plugs the cutter table's setter. Default: nothing.
extern void (*CLS_CUTTER_HOOK)(int tool, float diameter, float corner_radius);
// True when the tool already has values of its own; the shell plugs the cutter
// table's test. Default: true, so nothing is offered until it is plugged.
extern bool (*CLS_TOOL_DEFINED)(int tool);

// Reads the open CL file to its end, END or FINI, appending frames in millimetres
// after those already stored; tells what it cannot honour through RD_WARN_ONCE and
// goes on with the rest. The caller closes the file.
void WWODCLS(TXT_FILE &f);
