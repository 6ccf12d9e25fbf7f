// Files of a cycle-time plan: the time of every move as CSV, the planned speed as a picture.
#pragma once
#include <string>

#include "toolpath/stanok.h"

// Size of the speed plot in pixels.
inline constexpr int PLAN_PLOT_W = 960, PLAN_PLOT_H = 540;

// Writes path (code page 866 name) as a header line and then per frame 2 .. KDR_COUNT
// "frame,line,time_s,end_speed_mm_min" (the move's own time, not cumulative), CR LF; the
// file replaces an old one only when complete. False when it cannot be written.
bool PLAN_WRITE_TIMES(const STANOK_T &m, const std::string &path);
// Writes a PNG of the planned speed over time with the programmed feed as a second line,
// axes labelled in seconds and mm/min, on a screen of its own. False when not written.
bool PLAN_WRITE_PLOT(const STANOK_T &m, const std::string &path);
