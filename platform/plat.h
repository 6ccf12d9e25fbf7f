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

// Fill PLAT with one backend.
void PLAT_USE_HEADLESS();
bool PLAT_USE_SDL();  // false when the program was built without the window backend
// True when the window library found a display that shows a window; false where it could only
// fall back to a driver that draws nowhere (offscreen, dummy) or found none at all.
bool PLAT_SDL_DISPLAY();
// Called when the user closes the window: the shell's normal exit.
extern void (*PLAT_QUIT_HOOK)();
// The date the program reads; the --date option fixes it.
void PLAT_TODAY(int &year, int &month, int &day);
extern int PLAT_FIXED_DATE[3];  // year, month, day; year 0 for the system's date
