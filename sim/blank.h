// Blank and clamps: the block of material, the bars that hold it, their
// dialog and their drawing under the toolpath.
#pragma once
#include <cstdint>

struct ZAG_BOX_T {
    float xmin, ymin, zmin, xmax, ymax, zmax;  // model units
};
extern ZAG_BOX_T ZAG_BOX;  // (-10, -10, -50) to (300, 200, 0) at start-up

const int PRIZH_MAX = 16;
struct PRIZH_REC {
    float x1, y1, x2, y2;  // centre line in plan
    float b, h;            // width, height above the blank top
};
struct PRIZH_TAB_T {
    int16_t count = 0;
    PRIZH_REC clamp[PRIZH_MAX + 1];  // 1 .. count used
    float b0 = 20, h0 = 10;          // offered for the next clamp
};
extern PRIZH_TAB_T PRIZH_TAB;

// What RIS_ZAG calls to paint the footprints of the whole toolpath; the shell plugs
// RIS_SLED (the default is RIS_SLED too).
extern void (*RIS_SLED_HOOK)(int type, float zc);

// Start-up defaults of the blank and the clamp table.
void ZAG_INIT();
// After a load: the blank's plan becomes the toolpath's bounding box grown by the
// diameter of cutter 1 (unchanged without frames); equal Z limits become -20 .. 0.
void GABARIT_TRAEKT();
// Main-menu item 8, the blank dialog with its clamp dialog; returns the key that
// closed it. Both control levels are then the blank's Zmax.
char ZAG_DIALOG();
// The clamp dialog (item 8 of the blank dialog); returns the key that left it.
char PRIZH_DIALOG();

// Appends a clamp; false, changing nothing, when 16 exist already.
bool PRIZH_ADD(float x1, float y1, float x2, float y2, float b, float h);
// Removes clamp k, moving the later ones down; false for a k outside 1 .. count.
bool PRIZH_DELETE(int k);
// Plan corners of a clamp's box in drawing order; all on the centre points
// when the clamp has no direction.
void PRIZH_CORNERS(const PRIZH_REC &c, float x[4], float y[4]);
// The clamp whose drawn outline lies nearest to view point (u, v) and nearer than
// the window's width; 0 for none.
int PRIZH_NEAREST(float u, float v);

// Blank box, previous level, trace, blank top and clamps, in that order (RIS_TRAEKT's first step).
void RIS_ZAG();
