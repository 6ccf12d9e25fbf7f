// Device layer: the table through which every screen, keyboard, mouse, clock
// and directory operation passes, with its stubs, the screen device, the
// palette loaders and path splitting.
#pragma once
#include <cstdint>
#include <string>

struct DEV_POINT {
    int16_t x, y;
};

// The 37 operations; every table names its slots. Coordinates are pixels relative to the
// current viewport, colours 0 .. 15.
struct DEVICE_OPS {
    uint8_t (*getkey)();                                   // 1 raw key read
    uint8_t (*readkey)();                                  // 2 key read with command letters
    bool (*keypressed)();                                  // 3 key waiting or button down
    bool (*mousepresent)();                                // 4 mouse found at start-up
    int (*getcolor)();                                     // 5 current drawing colour
    int (*maxx)();                                         // 6 largest screen x
    int (*maxy)();                                         // 7 largest screen y
    void (*after_clear)();                                 // 8 after the drawing window is cleared
    void (*mouseon)();                                     // 9 show the pointer
    void (*mouseoff)();                                    // 10 hide the pointer
    void (*clear)();                                       // 11 clear the viewport
    void (*open)();                                        // 12 enter graphics mode
    void (*close)();                                       // 13 leave graphics mode
    void (*mouseon2)();                                    // 14 show the pointer
    void (*bkcolor)(int colour);                           // 15 background colour
    void (*delay)(int ms);                                 // 16 wait
    void (*color)(int colour);                             // 17 drawing colour and solid fill
    void (*writemode)(int mode);                           // 18 0 copy, 1 exclusive-or
    void (*mouseoff2)(int y);                              // 19 hide the pointer
    void (*palreg)(int value, int reg);                    // 20 palette register reg := value
    void (*moveto)(int x, int y);                          // 21 move the current point
    void (*lineto)(int x, int y);                          // 22 line to (x, y)
    void (*setmouse)(int x, int y);                        // 23 place the pointer
    void (*putpixel)(int x, int y, int colour);            // 24 one pixel
    void (*linestyle)(int style, unsigned pattern, int thickness);  // 25 line style
    void (*putpixel3)(int x, int y, int z, int colour);    // 26 pixel, z ignored
    void (*moveto3)(int x, int y, int z);                  // 27 move, z ignored
    void (*lineto3)(int x, int y, int z);                  // 28 line, z ignored
    void (*line3)(int x1, int y1, int z1, int x2, int y2, int z2);  // 29 line, z ignored
    void (*dac)(int reg, int r, int g, int b);             // 30 colour register, 6-bit levels
    void (*line)(int x1, int y1, int x2, int y2);          // 31 move and line
    void (*viewport)(int x1, int y1, int x2, int y2);      // 32 viewport, clipping on
    void (*getmouse)(int &x, int &y, int &buttons);        // 33 pointer and buttons
    void (*getmouse2)(int &x, int &y, int &buttons);       // 34 the same
    void (*fillpoly)(int n, const DEV_POINT *pts);         // 35 filled polygon with outline
    void (*findfirst)(int dirs, const std::string &mask, std::string &name, std::string &ext,
                      int &attr);                          // 36 start a directory listing
    void (*findnext)(std::string &name, std::string &ext, int &attr);  // 37 next entry
};

extern DEVICE_OPS DEVICE_TABLE;

// Fills every slot with the do-nothing stubs (keys 32, false, 0).
void DEV_INSTALL_STUBS();
// Device-layer start-up: pending key 32, mouse detected, pointer shown.
void DEV_START();
// Installs the screen device (rasteriser plus the chosen backend) in every slot.
void DEV_INSTALL_SCREEN();
// True while the drawing slots (colour, lines, polygons) are the screen's: what they draw
// is then what the rasteriser draws, so a drawing may be worked out in its terms.
bool DEV_ON_SCREEN();

// Splits a path into name (at most 8) and extension (with its dot, at most 4).
void SPLIT_NAME(const std::string &path, std::string &name, std::string &ext);
// Standard 16-colour palette into colours 1 .. 15.
void PAL_STD();
// Shading ramp dark blue to yellow into colours 1 .. 14.
void PAL_RAMP();
// Waiting loops that poll DEV_KEYPRESSED and the mouse without reading a key call
// this when nothing has happened: the window sleeps a moment, a key script plays on.
void DEV_IDLE();
// Time of day in milliseconds as the delay reads it (hundredths; virtual when headless), for
// commands that keep a pace of their own.
int64_t DEV_CLOCK_MS();
// The command-letter mapping of DEV_READKEY: Cyrillic letters to the Latin
// capital on the same key of the Russian layout; other codes unchanged.
uint8_t DEV_COMMAND_LETTER(uint8_t code);

// Calls through the table, named as the operations are.
inline uint8_t DEV_GETKEY() { return DEVICE_TABLE.getkey(); }
inline uint8_t DEV_READKEY() { return DEVICE_TABLE.readkey(); }
inline bool DEV_KEYPRESSED() { return DEVICE_TABLE.keypressed(); }
inline bool DEV_MOUSEPRESENT() { return DEVICE_TABLE.mousepresent(); }
inline int DEV_GETCOLOR() { return DEVICE_TABLE.getcolor(); }
inline int DEV_MAXX() { return DEVICE_TABLE.maxx(); }
inline int DEV_MAXY() { return DEVICE_TABLE.maxy(); }
inline void DEV_AFTER_CLEAR() { DEVICE_TABLE.after_clear(); }
inline void DEV_MOUSEON() { DEVICE_TABLE.mouseon(); }
inline void DEV_MOUSEOFF() { DEVICE_TABLE.mouseoff(); }
inline void DEV_CLEAR() { DEVICE_TABLE.clear(); }
inline void DEV_OPEN() { DEVICE_TABLE.open(); }
inline void DEV_CLOSE() { DEVICE_TABLE.close(); }
inline void DEV_MOUSEON2() { DEVICE_TABLE.mouseon2(); }
inline void DEV_BKCOLOR(int c) { DEVICE_TABLE.bkcolor(c); }
inline void DEV_DELAY(int ms) { DEVICE_TABLE.delay(ms); }
inline void DEV_COLOR(int c) { DEVICE_TABLE.color(c); }
inline void DEV_WRITEMODE(int m) { DEVICE_TABLE.writemode(m); }
inline void DEV_MOUSEOFF2(int y) { DEVICE_TABLE.mouseoff2(y); }
inline void DEV_PALREG(int value, int reg) { DEVICE_TABLE.palreg(value, reg); }
inline void DEV_MOVETO(int x, int y) { DEVICE_TABLE.moveto(x, y); }
inline void DEV_LINETO(int x, int y) { DEVICE_TABLE.lineto(x, y); }
inline void DEV_SETMOUSE(int x, int y) { DEVICE_TABLE.setmouse(x, y); }
inline void DEV_PUTPIXEL(int x, int y, int c) { DEVICE_TABLE.putpixel(x, y, c); }
inline void DEV_LINESTYLE(int s, unsigned p, int t) { DEVICE_TABLE.linestyle(s, p, t); }
inline void DEV_PUTPIXEL3(int x, int y, int z, int c) { DEVICE_TABLE.putpixel3(x, y, z, c); }
inline void DEV_MOVETO3(int x, int y, int z) { DEVICE_TABLE.moveto3(x, y, z); }
inline void DEV_LINETO3(int x, int y, int z) { DEVICE_TABLE.lineto3(x, y, z); }
inline void DEV_LINE3(int x1, int y1, int z1, int x2, int y2, int z2) {
    DEVICE_TABLE.line3(x1, y1, z1, x2, y2, z2);
}
inline void DEV_DAC(int reg, int r, int g, int b) { DEVICE_TABLE.dac(reg, r, g, b); }
inline void DEV_LINE(int x1, int y1, int x2, int y2) { DEVICE_TABLE.line(x1, y1, x2, y2); }
inline void DEV_VIEWPORT(int x1, int y1, int x2, int y2) { DEVICE_TABLE.viewport(x1, y1, x2, y2); }
inline void DEV_GETMOUSE(int &x, int &y, int &b) { DEVICE_TABLE.getmouse(x, y, b); }
inline void DEV_GETMOUSE2(int &x, int &y, int &b) { DEVICE_TABLE.getmouse2(x, y, b); }
inline void DEV_FILLPOLY(int n, const DEV_POINT *p) { DEVICE_TABLE.fillpoly(n, p); }
inline void DEV_FINDFIRST(int dirs, const std::string &mask, std::string &name, std::string &ext,
                          int &attr) {
    DEVICE_TABLE.findfirst(dirs, mask, name, ext, attr);
}
inline void DEV_FINDNEXT(std::string &name, std::string &ext, int &attr) {
    DEVICE_TABLE.findnext(name, ext, attr);
}
