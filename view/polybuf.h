// Polyline buffer: every picture's lines are collected here and flushed, either
// drawn through the projection or measured for the picture's extents.
// Producers: BUF_CLEAR, then per polyline BUF_BEGIN, BUF_ADD ..., BUF_END, then BUF_FLUSH.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t BUF_MEM_POINTS = 1400;  // points 1 .. 1400 in memory, later ones in BUF.TMP
constexpr int BUF_MAX_LINES = 200;        // polylines of one buffer

struct POLY_BUF_T {
    int32_t n;                          // points 1 .. n (the file keeps any number beyond 1400)
    int16_t count;                      // polylines 1 .. count
    int32_t start[BUF_MAX_LINES + 2];   // polyline i is points start[i] .. start[i + 1] - 1
    float x[BUF_MEM_POINTS + 1];        // points 1 .. 1400 (index 0 unused)
    float y[BUF_MEM_POINTS + 1];
    float z[BUF_MEM_POINTS + 1];
};
extern POLY_BUF_T POLY_BUF;

extern int16_t DRAW_MODE;  // 0 flushes draw on the screen, 1 they measure the extents (inside BUF_GRAN)

struct BUF_EXTENTS_T {
    float umin, vmin, umax, vmax;  // view coordinates; kept between measurements, 0 at start-up
    bool first;                    // the next measured point starts the rectangle
};
extern BUF_EXTENTS_T BUF_EXTENTS;

// What BUF_FLUSH calls; producers never call the flush procedure directly.
extern void (*BUF_FLUSH_HOOK)();

// Start-up state: empty buffer, drawing mode, extents 0, BUF.TMP not open (a
// file left open by an earlier start is closed, so the next spill creates it anew).
void BUF_INIT();
// Empties the buffer (N := 0, no polylines).
void BUF_CLEAR();
// Starts a polyline at the next point; with 200 present the last one restarts.
void BUF_BEGIN();
// Appends a point to the buffer.
void BUF_ADD(float x, float y, float z);
// Ends the current polyline at the last point added.
void BUF_END();
// Calls the flush hook.
void BUF_FLUSH();
// The flush procedure: draws the polylines in the current colour or measures them by DRAW_MODE.
void BUF_DRAW();
// Point n: memory for n <= 1400, BUF.TMP beyond (created, with its message, on the first spill).
void BUF_PUT(int32_t n, float x, float y, float z);
void BUF_GET(int32_t n, float &x, float &y, float &z);
// Extents of the picture WID_RIS draws, in view coordinates (the shell's WID_GRAN).
void BUF_GRAN(float &umin, float &vmin, float &umax, float &vmax);
// The polyline nearest to (u, v) in view coordinates; best_d2 is the bound in and the result out.
void BUF_NEAR(float u, float v, int item, int &best_item, int &best_line, int32_t &best_point,
              float &best_d2);
// Writes the points cached for BUF.TMP to the file (after every flush, and for the shell at exit).
void BUF_SYNC();
