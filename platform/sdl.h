// Window backend (SDL2): what one window event becomes for the program.
#pragma once
#include <SDL.h>

// Turns one SDL event into keys in the keyboard queue, mouse state, a repaint or the quit hook.
void PLAT_SDL_EVENT(const SDL_Event &e);
