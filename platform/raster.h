// Our BGI-like rasteriser over an indexed 16-colour frame buffer; both screen
// backends show this buffer, so what tests see is what users see.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RAST_STATE {
    int width = 640, height = 480;   // screen size in pixels
    std::vector<uint8_t> pix;        // width*height palette indices 0 .. 15, row-major
    int vp_x1 = 0, vp_y1 = 0;        // viewport, absolute screen pixels, inclusive
    int vp_x2 = 639, vp_y2 = 479;
    int cur_x = 0, cur_y = 0;        // current point, relative to the viewport
    int colour = 15;                 // drawing colour (also the solid fill colour)
    int bk_colour = 0;               // background colour (used by clear)
    int write_mode = 0;              // 0 copy, 1 exclusive-or (lines only)
    int line_style = 0;              // 0 solid, 1 dotted, 2 centre, 3 dashed, 4 user
    uint16_t user_pattern = 0xFFFF;  // mask for style 4
    int thickness = 1;               // 1 normal, 3 thick
    uint8_t palreg[16];              // palette register -> colour register
    uint8_t dac[256][3];             // colour registers, 6-bit levels
    uint64_t ops = 0;                // count of drawing calls (lets a backend see idle polls)
};

extern RAST_STATE RAST;

void RAST_INIT(int width, int height);            // new screen, default EGA palette, all 0
void RAST_VIEWPORT(int x1, int y1, int x2, int y2);  // clipping rectangle, origin at (x1, y1)
void RAST_CLEAR();                                // viewport := background colour
void RAST_COLOR(int c);
void RAST_BKCOLOR(int c);
void RAST_WRITEMODE(int mode);
void RAST_LINESTYLE(int style, unsigned pattern, int thickness);
void RAST_MOVETO(int x, int y);
void RAST_LINETO(int x, int y);                   // styled, thick, write mode, clipped
void RAST_LINE(int x1, int y1, int x2, int y2);   // move then line
void RAST_PUTPIXEL(int x, int y, int c);          // copy mode, clipped
void RAST_FILLPOLY(int n, const int16_t *xy);     // n points as x,y pairs: fill, then outline
// True when a polygon's pixels do not depend on what lies under them: copy mode, thin, solid.
bool RAST_MASK_READY();
// Sets to 1 in mask (width * height bytes, row-major, absolute) the pixels that
// RAST_FILLPOLY(n, xy) would paint in the present viewport and settings, on the rows
// row1 .. row2 only. Safe from several threads at once while nothing else draws
// (bands that do not overlap share a mask); only while RAST_MASK_READY().
void RAST_MASK_POLY(uint8_t *mask, int row1, int row2, int n, const int16_t *xy);
void RAST_PALREG(int value, int reg);
void RAST_DAC(int reg, int r, int g, int b);
uint8_t RAST_GET(int x, int y);                   // absolute screen pixel, 0 outside
void RAST_RGB(int index, uint8_t rgb[3]);         // 8-bit colour of a palette index
// Writes the screen as an RGB PNG; false when the file cannot be written.
bool RAST_PNG(const std::string &path);
