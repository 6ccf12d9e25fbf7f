// Part image: the command that builds and machines the height map, and its
// drawing as a shaded surface of triangles painted back to front.
#pragma once
#include <cstdint>

// The whole-toolpath simulation RASCH_DET runs after building the blank; the
// shell plugs RASCH_OBR (also the default).
extern void (*RASCH_OBR_HOOK)();
// The palette a part image is shown with: PAL_RAMP, or the bands of a comparison.
extern void (*DET_PALETTE)();
// When set, the colour of the face of cell (i, j) given its depth-shading colour (a
// comparison colours faces by band); nullptr draws the depth shading.
extern int (*DET_TINT)(int32_t i, int32_t j, int colour);

// One way of walking the map's window back to front, chosen by the depths of
// the four corner cells a (1, 1), b (NX, 1), c (1, NY), d (NX, NY).
struct DET_ORDER_ROW {
    int8_t test[3][2];  // three tests depth[p] < depth[q] over a b c d = 0 1 2 3; all must hold
    bool i_high;        // the start corner has i = NX (the i loop descends)
    bool j_high;        // the start corner has j = NY (the j loop descends)
    bool outer_i;       // the outer loop runs over i, the inner over j
};
extern const DET_ORDER_ROW DET_ORDER[8];  // the eighth row is taken when no other holds

// Grids of more cells than this are machined by the exact envelope on every processor
// (unless another machining is plugged) and drawn in blocks of cells no larger than a pixel.
inline constexpr int64_t DET_FINE_CELLS = 1000000;

// The machining of RASCH_DET on the built blank: RASCH_OBR_HOOK, or the exact envelope
// for a fine grid while the hook is the plain RASCH_OBR.
void DET_MACHINE();
// Main-menu item 5: corners or the whole blank, the step, the blank build, the
// machining, the ramp palette and the redraw.
void RASCH_DET();
// The first steps of RASCH_DET: corners or the whole blank, the step, the blank built on the
// grid (enlarged: the map could not hold the step asked); false when the user left at a pick
// or the prompt (map untouched).
bool DET_BUILD_BLANK(bool &enlarged);
// Tells the step the grid was enlarged to, for a few seconds or until a key.
void DET_TELL_STEP();
// The last steps before the picture: trace off, map valid, corner box 13, the ramp palette.
void DET_SHOW();
// Draws the part image when the map is valid (RIS_TRAEKT, only while drawing);
// stops when a key or button arrives.
void RIS_DET();
// The part image is no longer shown: map not valid, standard palette (main-menu entry, output dialog).
void DET_FORGET();

// Row of DET_ORDER for the corner depths, 0 .. 7.
int DET_ORDER_OF(float a, float b, float c, float d);
// True when cell (A, B, C, D) splits along B-C, the diagonal whose end heights differ less.
bool DET_SPLIT_BC(int32_t ha, int32_t hb, int32_t hc, int32_t hd);
// Colour of a face turned to the viewer: 14 on the untouched top, else from the
// depth component nw (below 0) of its unit normal, 1 edge-on .. 13 face-on.
int DET_COLOUR(float nw, bool top);
// Default grid step for a rectangle: the one that fills the map's capacity; 0.1 when degenerate.
float DET_DEFAULT_STEP(float x1, float x2, float y1, float y2, int32_t capacity);
