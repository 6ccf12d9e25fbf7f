// Projection and view state: screen layout, the view of the model, the work
// plane, stored and standard views, and the projected drawing operations.
// (A model-space segment is drawn as WID_MOVE3(start) then WID_LINE3(end).)
#pragma once

#include "panel/layout.h"
#include <cstdint>


struct VIEW_STATE_T {
    double r[3][3];             // rows: model directions of screen right (u), up (v), depth (w)
    float scale_x, scale_y, scale_z;  // model units per pixel
    float off_x, off_y;         // view coordinates shown at the window centre
    int16_t x0, y0, w, h;       // window on the screen
    int16_t cx, cy;             // window centre, drawing-viewport pixels
    int16_t pan_x, pan_y;       // pan steps in pixels
    double rot_s, rot_c;        // sine and cosine of the rotation step
    int16_t arrow_mode;         // 1 arrows turn the view, 0 they pan it
    int16_t window;             // current window 1 .. 7
};
extern VIEW_STATE_T VIEW_STATE;

struct WORK_PLANE_T {
    double a[3][3];  // rows: the plane's X axis, Y axis and normal in model coordinates
    float o[3];      // origin
    float d;         // depth along the normal
};
extern WORK_PLANE_T WORK_PLANE;

struct VIEW_CURSOR_T {
    float p[3];            // cursor position, model coordinates
    float step, sx, sy, sz;  // cursor step and per-axis steps
    float grid, gx, gy;    // grid step and per-axis grid steps
};
extern VIEW_CURSOR_T VIEW_CURSOR;

struct VIEW_SLOT {
    float scale_x, scale_y, off_x, off_y;
    float r[3][3];
};
extern VIEW_SLOT VIEW_USER_SLOTS[10];    // 1 .. 9 used
extern VIEW_SLOT VIEW_WINDOW_SLOTS[8];   // 1 .. 7 used
extern const float STD_VIEWS[10][3][3];  // 1 .. 9 used

// Projections of model points.
void WID_UV(float x, float y, float z, float &u, float &v);
void WID_UVW(float x, float y, float z, float &u, float &v, float &w);
void WID_XYZ(float u, float v, float w, float &x, float &y, float &z);
void WID_EKR(float x, float y, float z, int16_t &sx, int16_t &sy);
void WID_EKR3(float x, float y, float z, int16_t &sx, int16_t &sy, int16_t &sz);
// WID_EKR3 of n points in turn, the same pixels, at less cost a point.
void WID_EKR3_RUN(int n, const float *x, const float *y, const float *z, int16_t *sx, int16_t *sy, int16_t *sz);
void WID_UV_TO_PIX(float u, float v, int16_t &sx, int16_t &sy);
void WID_PIX_TO_UV(int sx, int sy, float &u, float &v);
float WID_WIDTH();  // window width in model units

// Drawing through the projection.
void WID_MOVE3(float x, float y, float z);
void WID_LINE3(float x, float y, float z);
void WID_MARK(int kind, float x, float y, float z);  // 1 cross, 2 square, else diamond

// Work plane.
void RP_TO_WORLD(float lx, float ly, float lz, float &x, float &y, float &z);
void RP_FROM_WORLD(float x, float y, float z, float &lx, float &ly, float &lz);
void RP_DROP(float x, float y, float z, float &fx, float &fy, float &fz);
void RP_EKR(float lx, float ly, float lz, int16_t &sx, int16_t &sy);
void RP_PICK(int sx, int sy, float h, float &lx, float &ly, float &lz);

// View changes.
void WID_FIT(float umin, float vmin, float umax, float vmax);
void WID_POV(int axis, double s, double c);
void WID_STD(int k);
void WID_SAVE(int bank, int n);
void WID_LOAD(int bank, int n);
void WID_OKNO(int n);
void WID_INIT();                  // layout, graphics mode, slots and view reset
void WID_SET_CURSOR_STEP(float s);
void WID_SET_GRID_STEP(float g);
