// Shared pieces of the platform layer.
#include "platform/plat.h"

#include <cstring>
#include <ctime>

#include "platform/input.h"
#include "platform/keyscript.h"
#include "platform/raster.h"

static void plat_no_quit() {}
void (*PLAT_QUIT_HOOK)() = plat_no_quit;

#ifndef TORVELINA_HAVE_SDL
bool PLAT_SDL_DISPLAY() { return false; }
#endif

// ---- the registry: a backend is its file and one row here

extern const PLAT_BACKEND PLAT_HEADLESS;  // platform/headless.cpp
#ifdef TORVELINA_HAVE_SDL
extern const PLAT_BACKEND PLAT_WINDOW;  // platform/sdl.cpp
#endif

const PLAT_BACKEND_ROW PLAT_BACKENDS[] = {
    {"headless", &PLAT_HEADLESS},
#ifdef TORVELINA_HAVE_SDL
    {"window", &PLAT_WINDOW},
#endif
};
const int PLAT_BACKEND_COUNT = sizeof PLAT_BACKENDS / sizeof PLAT_BACKENDS[0];

bool PLAT_USE(const char *name) {
    for (const PLAT_BACKEND_ROW &row : PLAT_BACKENDS)
        if (std::strcmp(row.name, name) == 0) {
            PLAT = *row.ops;
            return true;
        }
    return false;
}

void PLAT_USE_HEADLESS() { PLAT_USE("headless"); }

bool PLAT_USE_SDL() { return PLAT_USE("window"); }

// ---- what the backends call

PLAT_FRAME_T PLAT_FRAME() { return PLAT_FRAME_T{RAST.pix.data(), RAST.width, RAST.height, RAST.ops}; }

void PLAT_RGB(int colour, uint8_t rgb[3]) { RAST_RGB(colour, rgb); }

void PLAT_PUSH_KEY(uint8_t ch, uint8_t scan) { INPUT_PUSH_KEY(ch, scan); }

void PLAT_MOUSE_MOVE(int x, int y) {
    INPUT.mouse_x = x;
    INPUT.mouse_y = y;
}

void PLAT_MOUSE_DOWN(int x, int y, int button) {
    PLAT_MOUSE_MOVE(x, y);
    INPUT.buttons_held |= button;
    INPUT.buttons_click |= button;  // a short click is not lost
}

void PLAT_MOUSE_UP(int button) { INPUT.buttons_held &= ~button; }

bool PLAT_SCRIPT_NEXT() { return KS_PLAY_NEXT(); }

void PLAT_QUIT() { PLAT_QUIT_HOOK(); }

// ---- the date

int PLAT_FIXED_DATE[3] = {0, 0, 0};

void PLAT_TODAY(int &year, int &month, int &day) {
    if (PLAT_FIXED_DATE[0] != 0) {
        year = PLAT_FIXED_DATE[0];
        month = PLAT_FIXED_DATE[1];
        day = PLAT_FIXED_DATE[2];
        return;
    }
    std::time_t t = std::time(nullptr);
    std::tm lt;
    localtime_r(&t, &lt);
    year = lt.tm_year + 1900;
    month = lt.tm_mon + 1;
    day = lt.tm_mday;
}
