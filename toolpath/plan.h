// Cycle-time planner: the toolpath of the frame store timed as a motion controller with
// look-ahead runs it (per-axis rate and acceleration limits, junction deviation at corners,
// trapezoidal speed profiles, at rest at the start and at the end).
#pragma once
#include <cstdint>
#include <map>

#include "toolpath/stanok.h"

// One planned move, from frame - 1 to frame; speeds in mm/s, lengths in mm, times in s.
struct PLAN_MOVE_T {
    int32_t frame;     // the move ends here (2 .. KDR_COUNT)
    int kind, tool;    // of the frame
    double length;     // 0 for a move that goes nowhere (its time is 0, its speeds those of the point)
    double time;       // the move's own time
    double v_entry, v_exit, v_peak;
    double v_nominal;  // the speed it may cruise at: feed or rapid rate within the axes' limits
    double feed;       // the speed the program asks: the feed taken (rapids: the rapid's nominal speed)
    double accel;      // mm/s²
};

// Called for every frame 2 .. KDR_COUNT in order; returning false stops the planning.
typedef bool (*PLAN_EACH)(const PLAN_MOVE_T &move, void *ctx);

// Moves planned at once; a block whose end is not settled yet is carried into the next.
inline constexpr int PLAN_BLOCK = 4096;

// Plans frames 1 .. KDR_COUNT on machine m and hands every move to each.
void PLAN_RUN(const STANOK_T &m, PLAN_EACH each, void *ctx);

// The totals of a whole plan.
struct PLAN_TOTALS_T {
    double time = 0, rapid_time = 0;   // seconds; rapid_time counts kind 0 moves
    std::map<int, double> by_tool;     // seconds per tool number of the moves
};
void PLAN_TOTALS(const STANOK_T &m, PLAN_TOTALS_T &t);
// Planned time from frame 1 to frame n, seconds.
double PLAN_TIME_TO(const STANOK_T &m, int32_t n);

// The machine of the interactive program (torvelina --machine); "Данные" shows planned times
// while PLAN_HAVE_MACHINE is set.
extern STANOK_T PLAN_MACHINE;
extern bool PLAN_HAVE_MACHINE;
