// Machine positions of RS274/NGC programs: the work offsets of a LinuxCNC parameter file, and
// the frames of G53 moves that had to be taken as retracts because the offsets were unknown.
#pragma once
#include <cstdint>
#include <string>

// What a LinuxCNC parameter file (.var) tells, in millimetres of the machine.
struct NGC_VARS_T {
    bool known = false;          // a file was read (--var)
    double g5x[9][3] = {};       // G54 .. G59.3 offsets: #5221 + 20 k, X Y Z
    double g92[3] = {};          // #5211 .. #5213
    bool g92_on = false;         // #5210
    int coord = 0;               // system in force at the start, 0 = G54 (#5220 - 1)
    double home[2][3] = {};      // G28 (#5161 ..) and G30 (#5181 ..) positions
    bool rotated = false;        // a system has an XY rotation (#5230 ...), which is not honoured
};
extern NGC_VARS_T NGC_VARS;

// Reads a parameter file ("number value" lines, as LinuxCNC writes it) into NGC_VARS; false
// with error (UTF-8) telling the file and line when it cannot be read. Values are taken as
// millimetres, as a metric machine stores them.
bool NGC_VAR_LOAD(const std::string &path, std::string &error);

// Retract frames. Without the offsets a G53 move goes up to a level fixed only once the blank
// is known: the reader writes its frames (and those that follow at that level) at a stand-in
// height and marks them here; NGC_RETRACT_RESOLVE lifts them when the load sizes the blank.
// Forgets every mark and the heights reached; a load begins.
void NGC_RETRACT_RESET();
// A frame was written at height z (not a retract frame).
void NGC_RETRACT_REACHED(double z);
// The highest frame written so far in this load; false when none.
bool NGC_RETRACT_HIGH(double &z);
// A retract begins: the frames marked from now on stand at stand_in (or relative to it).
void NGC_RETRACT_BEGIN(double stand_in);
// Frames first .. last belong to the retract begun last.
void NGC_RETRACT_MARK(int32_t first, int32_t last);
// Whether a frame belongs to a retract (check never counts such a move as a cut).
bool NGC_RETRACT_AT(int32_t frame);
// Puts each retract at the higher of blank_top + 10 and the highest frame before it; may be
// called again for another blank.
void NGC_RETRACT_RESOLVE(float blank_top);
// Retract level over the blank's top, mm.
inline constexpr float NGC_RETRACT_CLEARANCE = 10.0f;
