// The blank box and the clamp table: the block of material and the bars that hold it.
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

// Start-up defaults of the blank and the clamp table.
void ZAG_INIT();
// Appends a clamp; false, changing nothing, when 16 exist already.
bool PRIZH_ADD(float x1, float y1, float x2, float y2, float b, float h);
// Removes clamp k, moving the later ones down; false for a k outside 1 .. count.
bool PRIZH_DELETE(int k);
// Plan corners of a clamp's box in drawing order; all on the centre points
// when the clamp has no direction.
void PRIZH_CORNERS(const PRIZH_REC &c, float x[4], float y[4]);
