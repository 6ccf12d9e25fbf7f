// Window backend (SDL2): shows the frame buffer scaled by a whole factor and
// turns keys and the mouse into what a PC keyboard and mouse driver deliver.
#include <SDL.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/plat.h"
#include "platform/sdl.h"
#include "base/cp866.h"

namespace {

struct SDL_BACKEND_STATE {
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    SDL_Texture *tex = nullptr;
    std::vector<uint32_t> argb;
    uint32_t last_present = 0;
    uint64_t shown_ops = ~0ull;  // drawing count of the frame on the screen
};

SDL_BACKEND_STATE sb;

void sdl_present() {
    if (!sb.tex) return;
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i) {
        uint8_t rgb[3];
        PLAT_RGB(i, rgb);
        lut[i] = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
    }
    const PLAT_FRAME_T frame = PLAT_FRAME();
    size_t n = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    sb.argb.resize(n);
    for (size_t i = 0; i < n; ++i) sb.argb[i] = lut[frame.pix[i] & 15];
    SDL_UpdateTexture(sb.tex, nullptr, sb.argb.data(), frame.width * 4);
    SDL_RenderClear(sb.ren);
    SDL_RenderCopy(sb.ren, sb.tex, nullptr, nullptr);
    SDL_RenderPresent(sb.ren);
    sb.last_present = SDL_GetTicks();
    sb.shown_ops = frame.ops;
}

// Repaints only when something was drawn since the last frame.
void sdl_present_changed() {
    if (PLAT_FRAME().ops != sb.shown_ops) sdl_present();
}

bool sdl_open(int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "torvelina: no window can be opened (%s); try --headless\n",
                     SDL_GetError());
        return false;
    }
    SDL_DisplayMode dm;
    int scale = 1;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
        while ((scale + 1) * w <= dm.w * 9 / 10 && (scale + 1) * h <= dm.h * 9 / 10) ++scale;
    sb.win = SDL_CreateWindow(T866("Torvelina").data(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, w * scale, h * scale, SDL_WINDOW_RESIZABLE);
    if (!sb.win) return false;
    sb.ren = SDL_CreateRenderer(sb.win, -1, 0);
    if (!sb.ren) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // crisp pixels
    SDL_RenderSetLogicalSize(sb.ren, w, h);
    SDL_RenderSetIntegerScale(sb.ren, SDL_TRUE);
    sb.tex = SDL_CreateTexture(sb.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    SDL_StartTextInput();
    sdl_present();
    return true;
}

void sdl_close() {
    if (sb.tex) SDL_DestroyTexture(sb.tex);
    if (sb.ren) SDL_DestroyRenderer(sb.ren);
    if (sb.win) SDL_DestroyWindow(sb.win);
    sb.tex = nullptr;
    sb.ren = nullptr;
    sb.win = nullptr;
    SDL_Quit();
}

struct SDL_KEYMAP {
    SDL_Keycode sym;
    const char *name;  // the key it is, in the key vocabulary
};

// Keys that arrive as extended keys or control characters rather than text.
const SDL_KEYMAP SDL_KEYS[] = {
    {SDLK_RETURN, "Enter"}, {SDLK_KP_ENTER, "Enter"}, {SDLK_ESCAPE, "Esc"},  {SDLK_TAB, "Tab"},
    {SDLK_BACKSPACE, "Bksp"}, {SDLK_UP, "Up"},        {SDLK_DOWN, "Down"},   {SDLK_LEFT, "Left"},
    {SDLK_RIGHT, "Right"},  {SDLK_HOME, "Home"},      {SDLK_END, "End"},     {SDLK_PAGEUP, "PgUp"},
    {SDLK_PAGEDOWN, "PgDn"}, {SDLK_DELETE, "Del"},    {SDLK_INSERT, "Ins"},  {SDLK_F1, "F1"},
    {SDLK_F2, "F2"},        {SDLK_F3, "F3"},          {SDLK_F4, "F4"},       {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},        {SDLK_F7, "F7"},          {SDLK_F8, "F8"},       {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},
};

void sdl_key(const SDL_KeyboardEvent &k) {
    bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
    bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    for (const SDL_KEYMAP &m : SDL_KEYS) {
        if (m.sym != k.keysym.sym) continue;
        const KEY_NAMED *key = KEY_FIND(m.name);
        if (ctrl && key->ctrl) PLAT_PUSH_KEY(0, key->ctrl);
        else if (alt && key->alt) PLAT_PUSH_KEY(0, key->alt);
        else PLAT_PUSH_KEY(key->ch, key->scan);
        return;
    }
    // Ctrl+letter gives its control code on either layout (the scan code names the key).
    if (ctrl && !alt && k.keysym.scancode >= SDL_SCANCODE_A && k.keysym.scancode <= SDL_SCANCODE_Z)
        PLAT_PUSH_KEY(static_cast<uint8_t>(k.keysym.scancode - SDL_SCANCODE_A + 1), 0);
}

void sdl_text(const char *utf8) {
    std::string cp = CP866_FROM_UTF8(utf8);
    for (unsigned char c : cp) PLAT_PUSH_KEY(c, 0);
}

int sdl_button_bit(uint8_t b) {
    return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 4 : 0;
}

void sdl_event(const SDL_Event &e) {
    switch (e.type) {
        case SDL_QUIT: PLAT_QUIT(); break;
        case SDL_KEYDOWN: sdl_key(e.key); break;
        case SDL_TEXTINPUT: sdl_text(e.text.text); break;
        case SDL_MOUSEMOTION: PLAT_MOUSE_MOVE(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN: PLAT_MOUSE_DOWN(e.button.x, e.button.y, sdl_button_bit(e.button.button)); break;
        case SDL_MOUSEBUTTONUP: PLAT_MOUSE_UP(sdl_button_bit(e.button.button)); break;
        case SDL_WINDOWEVENT: sdl_present(); break;
        default: break;
    }
}

void sdl_pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) sdl_event(e);
    if (SDL_GetTicks() - sb.last_present >= 16) sdl_present_changed();
}

void sdl_idle() {
    if (PLAT_SCRIPT_NEXT()) return;
    sdl_present_changed();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 20)) sdl_event(e);
}

int64_t sdl_clock_ms() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    time_t t = tv.tv_sec;
    localtime_r(&t, &lt);
    int64_t ms = ((lt.tm_hour * 60 + lt.tm_min) * 60 + lt.tm_sec) * 1000LL + tv.tv_usec / 1000;
    return ms - ms % 10;
}

void sdl_clock_wait() {
    SDL_Delay(1);
    sdl_pump();
}

}  // namespace

void PLAT_SDL_EVENT(const SDL_Event &e) { sdl_event(e); }

bool PLAT_SDL_DISPLAY() {
    // Without a display SDL still starts, on a driver whose windows nobody sees; the
    // user would wait for keys that never come.
    static const char *const BLIND_DRIVERS[] = {"offscreen", "dummy", "evdev"};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    bool shows = driver != nullptr;
    for (const char *blind : BLIND_DRIVERS)
        if (shows && SDL_strcasecmp(driver, blind) == 0) shows = false;
    if (!shows) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shows;
}

extern const PLAT_BACKEND PLAT_WINDOW = {
    .name = "window",
    .open = sdl_open,
    .close = sdl_close,
    .pump = sdl_pump,
    .idle = sdl_idle,
    .clock_ms = sdl_clock_ms,
    .clock_wait = sdl_clock_wait,
};
