// 3D cursor and window zoom: picking a model point in the work plane by keys
// (snapped to the cursor steps) or by mouse, with the view commands at hand.
#pragma once

// Draws the cursor figure at a work-plane point in exclusive-or, so a second call
// erases it. Default CURSOR_CROSS; WID_OKNO_ZOOM swaps in its corner figures.
extern void (*CURSOR_HOOK)(float lx, float ly, float lz);

// The default figure: dashed cross of window width through the point and its stem to the plane.
void CURSOR_CROSS(float lx, float ly, float lz);
// Lets the user move the cursor; returns its model point and the key that ended the pick
// (a mouse button gives ' ', 13 or 'C').
void WID_CURSOR(float &x, float &y, float &z, int &key);
// Two corners picked with the cursor, sorted, in view coordinates, and the key that ended
// the second pick (or the first, when that was Enter, Esc, '[' or ']').
void WID_OKNO_ZOOM(float &umin, float &vmin, float &umax, float &vmax, int &key);
// The coordinates box at the right end of the panel for a work-plane point.
void WID_CURSOR_READOUT(float lx, float ly, float lz);
