// The platform backend behind the screen device: window or headless. One file
// per backend fills PLAT; the rasteriser and the input queue are shared.
#pragma once
#include <cstdint>
#include <string>

struct PLAT_BACKEND {
    const char *name;
    bool (*open)(int width, int height);  // show the frame buffer (window) or nothing
    void (*close)();                      // leave the screen
    void (*pump)();                       // take pending OS events, repaint when due
    void (*idle)();                       // nothing to read: wait a little or play the script
    int64_t (*clock_ms)();                // time of day in ms, hundredth resolution
    void (*clock_wait)();                 // a moment passes while polling the clock
};

extern PLAT_BACKEND PLAT;

// The backends built in, one registry row each (plat.cpp): headless always, the window when built.
struct PLAT_BACKEND_ROW {
    const char *name;
    const PLAT_BACKEND *ops;
};
extern const PLAT_BACKEND_ROW PLAT_BACKENDS[];
extern const int PLAT_BACKEND_COUNT;
// Fills PLAT with the backend of that name; false when the program was built without it.
bool PLAT_USE(const char *name);
void PLAT_USE_HEADLESS();  // PLAT_USE("headless")
bool PLAT_USE_SDL();       // PLAT_USE("window")
// True when the window library found a display that shows a window; false where it could only
// fall back to a driver that draws nowhere (offscreen, dummy) or found none at all.
bool PLAT_SDL_DISPLAY();
// Called when the user closes the window: the shell's normal exit.
extern void (*PLAT_QUIT_HOOK)();

// ---- What a backend may call, and nothing else of the program.
// The frame buffer: palette indices row by row, its size, and a count that every drawing moves.
struct PLAT_FRAME_T {
    const uint8_t *pix;
    int width, height;
    uint64_t ops;
};
PLAT_FRAME_T PLAT_FRAME();
// The 8-bit colour of a palette index as the screen shows it now.
void PLAT_RGB(int colour, uint8_t rgb[3]);
// A key into the keyboard queue: a character, or 0 and an extended code.
void PLAT_PUSH_KEY(uint8_t ch, uint8_t scan);
// The pointer moved; a button (1 left, 2 right, 4 middle) went down there, or up.
void PLAT_MOUSE_MOVE(int x, int y);
void PLAT_MOUSE_DOWN(int x, int y, int button);
void PLAT_MOUSE_UP(int button);
// Plays the key script's next key into the queue; false when the script has none left.
bool PLAT_SCRIPT_NEXT();
// The user closed the window.
void PLAT_QUIT();
// The date the program reads; the --date option fixes it.
void PLAT_TODAY(int &year, int &month, int &day);
extern int PLAT_FIXED_DATE[3];  // year, month, day; year 0 for the system's date
