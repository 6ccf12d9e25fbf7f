// View commands and redraw: the hooks through which the program plugs its
// picture into the view, the overlays of every redraw, and the single-key commands.
#pragma once

#include <cstdint>
#include <string_view>

// Draws the picture of the current view.
extern void (*WID_RIS)();
// Extents of the picture in view coordinates.
extern void (*WID_GRAN)(float &umin, float &vmin, float &umax, float &vmax);
extern void (*WID_DELLAST)();
// The two corners of a window zoom, picked by the cursor (it plugs WID_OKNO_ZOOM here).
extern void (*WID_ZOOM_PICK)(float &umin, float &vmin, float &umax, float &vmax, int &key);
extern void (*HOOK_CTRL_N)();  // default: the axis cross and the grid
extern void (*HOOK_CTRL_Z)();  // default: nothing

// Shows "Не определена процедура " + name and waits for a key.
void NOT_DEFINED(std::string_view name);
// Picture, axis cross and grid of the current window.
void WID_REDRAW();
// One view command by key (after the Cyrillic-to-Latin mapping); other keys do nothing.
void WID_KOMANDA(int key);
// Layout again, the current window cleared and framed, its corner box drawn.
void WID_SCREEN_RESET();
// Clears the viewport to colour 0, frames (x1, y1)-(x2, y2) thick in the window-frame colour,
// then selects the drawing viewport and draws the corner box.
void WID_CLEAR_FRAMED(int x1, int y1, int x2, int y2);
// The grid of dots in the work plane in colour c (0 erases it).
void WID_GRID(int colour);
// The axes X, Y, Z of the current view from pixel (x, y), n pixels long, labelled.
void WID_AXIS_FIGURE(int x, int y, int n);
// The axis cross of every redraw: the axis figure at (50, H - 50), exclusive-or.
void WID_AXIS_CROSS();
// The nine thumbnails on the panel: user slots (standard views when std_views).
void WID_THUMBNAILS(bool std_views);
// True for a key the menus hand to WID_KOMANDA (letters, Ctrl+B R N V D Z, Tab).
bool WID_IS_VIEW_KEY(uint8_t key);
// An extended code as the menus take it: zoom (PgUp, PgDn), turn or pan (arrows with and
// without Ctrl, Alt+arrows), the view stored and redrawn.
void WID_EXTENDED(uint8_t code);
