// Picture drawing: the whole picture of the 3D view, blank and clamps, part
// image and the toolpath in runs coloured by the feed changes.
#pragma once

// Draws the blank, control level, trace and clamps; the blank module plugs it (default nothing).
extern void (*RIS_ZAG_HOOK)();
// Draws the shaded part image when one is valid; the part-image module plugs it (default nothing).
extern void (*RIS_DET_HOOK)();

// The picture of the current window (the shell's WID_RIS). Window 1 is reset to the
// whole graphics area first; any other window of a layout is drawn inside itself.
// Stops at once, leaving the key waiting, when a key or button arrives.
void RIS_TRAEKT();
// The toolpath alone, through POLY_BUF: runs of equal feed, 14 before a drop, 13 before a rise.
// Returns false when a key interrupted it.
bool RIS_PATH();
