// Shared pieces of the platform layer.
#include "platform/plat.h"

static void plat_no_quit() {}
void (*PLAT_QUIT_HOOK)() = plat_no_quit;

#ifndef TORVELINA_HAVE_SDL
bool PLAT_USE_SDL() { return false; }
bool PLAT_SDL_DISPLAY() { return false; }
#endif

#include <ctime>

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
