// Trace and control level: the cutter footprints of every segment in the plane
// of a horizontal level, painted straight onto the screen on every redraw.
#pragma once
#include <cstdint>

struct SLED_STATE_T {
    int16_t type;  // 0 no trace, 1 footprints at the level on a grey plane, 2 at the segment heights
    float zc;      // control level, model units
    float zp;      // previous control level: the white outline a redraw shows after a change
};
extern SLED_STATE_T SLED_STATE;  // type 1, both levels 0 at start-up

// Start-up: trace type 1, both levels 0.
void SLED_INIT();
// Main-menu entry (the shell): both levels := the blank's Zmax, trace type 1.
void SLED_MENU_ENTRY();
// Both levels := the blank's Zmax (after the blank dialog).
void SLED_LEVELS_TO_TOP();
// Main-menu item 2: asks for the level (Esc switches the trace off), redraws, then Zp := Zc.
void SLED_LEVEL_COMMAND();
// Main-menu item 3: trace type 1 -> 2 -> 0 -> 1, then redraws.
void SLED_NEXT_TYPE();
// Footprint colour of a trace type: the background 0 on the grey plane of type 1, else 8.
int SLED_COLOUR(int type);

// Diameter of a cutter's cross-section at height h above its tip (A in degrees).
float FREZA_SECH(float h, float D, float R, float A);
// Footprint of one segment P0 -> P1 of the cutter tip at the level zc, filled and
// outlined in the footprint colour of the type; the colour is 15 afterwards.
void SLED(int type, float zc, float D, float R, float A, float H, float x0, float y0, float z0, float x1,
          float y1, float z1);
// Footprints of all segments of the frame store; stops when a key or button arrives.
// A trace whose frames, cutters, view (VIEW_STATE, all the projection reads), type and
// level are those of the last whole one repeats its device calls without computing.
void RIS_SLED(int type, float zc);
// The grey control plane of type 1: the blank's plan rectangle at zc filled in colour 8.
void SLED_PLANE(float zc);

// Model points of an arc of n (at most SLED_ARC_MAX) points around (cx, cy) at radius
// rho, at the angles alpha + phi0 + k * dphi, rounded to singles: exactly the points
// of cx + rho * cos(angle), cy + rho * sin(angle), only quicker.
const int SLED_ARC_MAX = 40;
void SLED_ARC_XY(double cx, double cy, double rho, double alpha, double phi0, double dphi, int n, float *x,
                 float *y);

// Screen points of the last footprint SLED painted, kept for inspection.
struct SLED_POLY_T {
    int n;           // points used, 0 when SLED drew nothing
    int n0;          // of which the start arc
    int16_t x[40], y[40];
};
extern SLED_POLY_T SLED_POLY;
// Footprints the last trace worked out on the screen passed over unrasterised, as they
// fell wholly on ground that other footprints had painted.
extern int64_t SLED_COVERED;
