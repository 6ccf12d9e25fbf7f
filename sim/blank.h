// Blank and clamps: the block of material, the bars that hold it, their
// dialog and their drawing under the toolpath.
#pragma once
#include <cstdint>

#include "sim/zagbox.h"

// What RIS_ZAG calls to paint the footprints of the whole toolpath; the shell plugs
// RIS_SLED (the default is RIS_SLED too).
extern void (*RIS_SLED_HOOK)(int type, float zc);

// After a load: the blank's plan becomes the toolpath's bounding box grown by the
// diameter of cutter 1 (unchanged without frames); equal Z limits become -20 .. 0.
void GABARIT_TRAEKT();
// Main-menu item 8, the blank dialog with its clamp dialog; returns the key that
// closed it. Both control levels are then the blank's Zmax.
char ZAG_DIALOG();
// The clamp dialog (item 8 of the blank dialog); returns the key that left it.
char PRIZH_DIALOG();

// The clamp whose drawn outline lies nearest to view point (u, v) and nearer than
// the window's width; 0 for none.
int PRIZH_NEAREST(float u, float v);

// Blank box, previous level, trace, blank top and clamps, in that order (RIS_TRAEKT's first step).
void RIS_ZAG();
