// Cutter radius compensation in the XY plane: the programmed straight and arc moves go in,
// the moves of the cutter's centre come out, offset by the radius to one side and joined at
// every corner as LinuxCNC joins them (an arc about the corner where the cutter goes round the
// outside, the two paths cut where they meet on the inside). Used by the G-code and CL readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum CCOMP_SIDE { CCOMP_OFF, CCOMP_LEFT, CCOMP_RIGHT };

// One move, programmed or compensated; lengths in mm.
struct CCOMP_MOVE {
    bool arc = false;       // else a straight move
    bool cw = false;        // arcs: clockwise seen from +Z
    bool rapid = false;
    double end[3] = {};
    double centre[2] = {};  // arcs
    float feed = 0;
    int tool = 1;
    int32_t line = 0;       // the program's line, for messages
};

// Gives one compensated move out: from start (where the cutter's centre is) to m.end.
using CCOMP_EMIT_FN = void (*)(const CCOMP_MOVE &m, const double start[3], void *ctx);

// A move waiting for the next corner: its offset path and the programmed point it ends at.
struct CCOMP_WAIT {
    CCOMP_MOVE m;            // as it will be given out (end is the offset end, moved by a corner)
    double from[2] = {};     // offset start, for the test that a cut corner did not turn it round
    double dir[2] = {};      // straight moves: unit direction
    double rho = 0;          // arcs: offset radius
    double corner[2] = {};   // programmed end point: the centre of a convex corner's arc
    bool zonly = false;      // a move along Z only, following the move before it
};

// The compensator: one per reader call.
struct CCOMP_T {
    int side = CCOMP_OFF;
    double radius = 0;
    bool entry = false;              // the next move in XY is the entry move
    double pos[3] = {};              // where the cutter's centre is
    std::vector<CCOMP_WAIT> wait;    // the last XY move, then the Z moves after it
    CCOMP_EMIT_FN emit = nullptr;
    void *ctx = nullptr;
    std::string error;               // code page 866: why the last call refused
};

// Starts a compensator with no compensation, the cutter at pos.
void CCOMP_START(CCOMP_T &c, const double pos[3], CCOMP_EMIT_FN emit, void *ctx);
// G41 / G42 (side, radius mm), the entry aimed from here (LinuxCNC aims it from the programmed
// position even where the cutter still stands at an earlier offset end); CCOMP_OFF (G40) gives
// out what waits.
// False, with error, when compensation is turned on while on.
bool CCOMP_SET(CCOMP_T &c, int side, double radius, const double here[3]);
// One programmed move from start (the programmed position) while compensation is on. False,
// with error, when it cannot be cut: an entry no longer than the radius, an inside arc of a
// radius not above the cutter's, a concave corner the cutter cannot reach without gouging.
// The moves given out before a refusal stand; the one waiting is dropped, as LinuxCNC drops it.
bool CCOMP_ADD(CCOMP_T &c, const CCOMP_MOVE &m, const double start[3]);
// Gives out what waits (the last move ends at its own offset end); compensation stays on.
bool CCOMP_FLUSH(CCOMP_T &c);
// Whether compensation is on.
inline bool CCOMP_ON(const CCOMP_T &c) { return c.side != CCOMP_OFF; }
