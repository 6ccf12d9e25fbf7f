// Moves of RS274/NGC programs that the reader expands into plain ones: the holes of the canned
// cycles (drilling, tapping, boring) and the splines G5, G5.1 and G5.2 as chords.
#pragma once
#include <vector>

// One hole of a canned cycle, along the drill axis of its plane (program units, as the
// cycle's words): the tool stands over the hole at the R level when the hole begins.
struct NGC_HOLE_T {
    int code;       // G number times ten: 730, 740, 810 ... 890
    double r;       // R plane
    double clear;   // level the hole ends at: R (G99) or the level before the cycle (G98)
    double bottom;  // depth (Z word)
    double q;       // peck of G73 and G83
    double delta;   // how far short of the last depth a peck re-enters
    double back[3]; // G87: offset of the side move (first and second axis of the plane), back-bore level
};
// Moves the tool to (offset a, offset b from the hole's centre, level c); rapid or feed. False
// when the block may write no more frames: the pecks stop there.
using NGC_HOLE_GO = bool (*)(void *ctx, double a, double b, double c, bool rapid);
// Writes the moves of one hole from the R level through go, as LinuxCNC's interpreter makes
// them: G81/G82 down and out, G73/G83 pecking, G85 fed out to R, G74/G84/G89 fed out to the
// clear level, G86 rapid out, G88 stopped at the bottom for a manual retract, G87 back boring.
void NGC_HOLE_RUN(const NGC_HOLE_T &h, NGC_HOLE_GO go, void *ctx);
// A cycle that stops the program or turns the spindle by hand: told once per load.
bool NGC_HOLE_MANUAL(int code);

// Chord points of a plane curve, each no farther than tol from it; the start is not included,
// the end is the last point.
struct NGC_XY {
    double x, y;
};
// A cubic Bezier curve (G5) from p0 with control points p1, p2 to p3.
void NGC_SPLINE_CUBIC(NGC_XY p0, NGC_XY p1, NGC_XY p2, NGC_XY p3, double tol, std::vector<NGC_XY> &out);
// A quadratic Bezier curve (G5.1) from p0 with control point p1 to p2.
void NGC_SPLINE_QUAD(NGC_XY p0, NGC_XY p1, NGC_XY p2, double tol, std::vector<NGC_XY> &out);
// A clamped uniform NURBS curve (G5.2 ... G5.3) of the given order over the control points
// with their weights; the curve runs from the first point to the last.
void NGC_SPLINE_NURBS(const std::vector<NGC_XY> &ctrl, const std::vector<double> &weight, int order, double tol,
                      std::vector<NGC_XY> &out);
inline constexpr int NGC_SPLINE_CHORDS_MAX = 100000;  // chords of one curve, however tight tol is
