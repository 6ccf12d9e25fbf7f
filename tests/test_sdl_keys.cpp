// Window backend: keys, text and mouse buttons as the PC keyboard and mouse driver deliver them.
#include <gtest/gtest.h>

#ifdef TORVELINA_HAVE_SDL
#include <cstring>

#include "platform/input.h"
#include "platform/sdl.h"
#include "base/cp866.h"

namespace {

SDL_Event sdl_keydown(SDL_Keycode sym, Uint16 mod = 0, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.scancode = sc;
    return e;
}

TEST(SdlKeys, SpecialKeysBecomePcPairs) {
    const struct {
        SDL_Keycode sym;
        Uint16 mod;
        uint8_t ch, scan;
    } cases[] = {
        {SDLK_UP, 0, 0, 72},          {SDLK_DOWN, KMOD_LCTRL, 0, 145}, {SDLK_LEFT, KMOD_LALT, 0, 155},
        {SDLK_RIGHT, KMOD_RCTRL, 0, 116}, {SDLK_PAGEUP, 0, 0, 73},     {SDLK_END, 0, 0, 79},
        {SDLK_DELETE, 0, 0, 83},      {SDLK_F1, 0, 0, 59},             {SDLK_F10, 0, 0, 68},
        {SDLK_RETURN, 0, 13, 28},     {SDLK_ESCAPE, 0, 27, 1},         {SDLK_BACKSPACE, 0, 8, 14},
        {SDLK_TAB, 0, 9, 15},         {SDLK_KP_ENTER, 0, 13, 28},      {SDLK_HOME, 0, 0, 71},
        {SDLK_PAGEDOWN, 0, 0, 81},    {SDLK_INSERT, 0, 0, 82},         {SDLK_F2, 0, 0, 60},
        {SDLK_F3, 0, 0, 61},          {SDLK_F4, 0, 0, 62},             {SDLK_F5, 0, 0, 63},
        {SDLK_F6, 0, 0, 64},          {SDLK_F7, 0, 0, 65},             {SDLK_F8, 0, 0, 66},
        {SDLK_F9, 0, 0, 67},          {SDLK_HOME, KMOD_LCTRL, 0, 119}, {SDLK_END, KMOD_LCTRL, 0, 117},
        {SDLK_PAGEUP, KMOD_LCTRL, 0, 132}, {SDLK_PAGEDOWN, KMOD_LCTRL, 0, 118}, {SDLK_UP, KMOD_LALT, 0, 152},
        {SDLK_DOWN, KMOD_RALT, 0, 160}, {SDLK_RIGHT, KMOD_LALT, 0, 157}, {SDLK_UP, KMOD_LCTRL, 0, 141},
        {SDLK_LEFT, KMOD_LCTRL, 0, 115}, {SDLK_HOME, KMOD_LALT, 0, 71}, {SDLK_RETURN, KMOD_LCTRL, 13, 28},
    };
    for (const auto &c : cases) {
        INPUT_RESET();
        PLAT_SDL_EVENT(sdl_keydown(c.sym, c.mod));
        uint8_t ch, scan;
        ASSERT_TRUE(INPUT_POP_KEY(ch, scan)) << c.sym;
        EXPECT_EQ(ch, c.ch) << c.sym;
        EXPECT_EQ(scan, c.scan) << c.sym;
    }
}

TEST(SdlKeys, CtrlLetterOnEitherLayoutAndTextInCodePage866) {
    INPUT_RESET();
    PLAT_SDL_EVENT(sdl_keydown(SDLK_a, KMOD_LCTRL, SDL_SCANCODE_A));
    uint8_t ch, scan;
    ASSERT_TRUE(INPUT_POP_KEY(ch, scan));
    EXPECT_EQ(ch, 1);
    SDL_Event t;
    std::memset(&t, 0, sizeof t);
    t.type = SDL_TEXTINPUT;
    std::strcpy(t.text.text, "рA");
    PLAT_SDL_EVENT(t);
    ASSERT_TRUE(INPUT_POP_KEY(ch, scan));
    EXPECT_EQ(ch, 0xE0);  // р stays a letter
    ASSERT_TRUE(INPUT_POP_KEY(ch, scan));
    EXPECT_EQ(ch, 'A');
    EXPECT_FALSE(INPUT_POP_KEY(ch, scan));
}

TEST(SdlKeys, AShortClickIsNotLostBeforeTheNextButtonRead) {
    INPUT_RESET();
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 30;
    e.button.y = 40;
    PLAT_SDL_EVENT(e);
    e.type = SDL_MOUSEBUTTONUP;
    PLAT_SDL_EVENT(e);
    EXPECT_EQ(INPUT_READ_BUTTONS(), 2);
    EXPECT_EQ(INPUT_READ_BUTTONS(), 0);
    EXPECT_EQ(INPUT.mouse_x, 30);
    EXPECT_EQ(INPUT.mouse_y, 40);
}

}  // namespace
#endif
