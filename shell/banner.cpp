// The start-up banner: block-letter logo, title, version and place lines.
#include "shell/banner.h"

#include <string>

#include "base/cp866.h"
#include "base/numfmt.h"
#include "panel/dev.h"
#include "view/cmd.h"
#include "panel/font.h"
#include "view/view.h"

namespace {

// The product name in block letters; every non-blank character fills its cell.
const char *const BANNER_LOGO[9] = {
    "    ######   ####   #####   #####   ######     ####  ##  ##  ##  ##    ##   ",
    "    ######  ##  ##  ##  ##  ##  ##  ##        ## ##  ##  ##  ##  ##   ####  ",
    "      ##    ##  ##  ##  ##  ##  ##  ##        ## ##  ## ###  ##  ##  ##  ## ",
    "      ##    ##  ##  ##  ##  ##  ##  ##        ## ##  ## ###  ##  ##  ##  ## ",
    "      ##    ##  ##  #####   #####   #####     ## ##  ######  ######  ##  ## ",
    "      ##    ##  ##  ##      ##  ##  ##        ## ##  ### ##  ##  ##  ###### ",
    "      ##    ##  ##  ##      ##  ##  ##        ## ##  ### ##  ##  ##  ##  ## ",
    "      ##    ##  ##  ##      ##  ##  ##       ##  ##  ##  ##  ##  ##  ##  ## ",
    "      ##     ####   ##      #####   ######  ##   ##  ##  ##  ##  ##  ##  ## ",
};

struct BANNER_CELL {
    int cw, ch, line;
};

void banner_text(BANNER_CELL &c, std::string_view text) {
    ++c.line;
    TEXT_OUT(text, 1, 2 * c.line * c.ch, c.ch, c.cw);
}

void banner_logo(BANNER_CELL &c, const char *row) {
    ++c.line;
    int y0 = 2 * c.line * c.ch;
    for (int k = 1; row[k - 1]; ++k) {
        if (row[k - 1] == ' ') continue;
        int x = (k - 1) * c.cw;
        for (int y = y0 + 1; y <= y0 + 2 * c.ch; ++y) DEV_LINE(x, y, x + c.cw, y);
    }
}

}  // namespace

void SHELL_BANNER(std::string_view title, float version, int year) {
    WID_SCREEN_RESET();
    DEV_COLOR(15);
    int w = VIEW_STATE.w, h = VIEW_STATE.h;
    BANNER_CELL c{NUM_ROUND((w - 20) / 80.0), NUM_ROUND(h / 50.0), 0};
    for (int i = 0; i < 5; ++i) banner_text(c, " ");
    for (const char *row : BANNER_LOGO) banner_logo(c, row);
    for (int i = 0; i < 2; ++i) banner_text(c, " ");
    banner_text(c, T866("                    СИСТЕМА АВТОМАТИЗИРОВАННОГО ПРОЕКТИРОВАНИЯ"));
    int b = (55 - static_cast<int>(title.size())) / 2;
    banner_text(c, std::string(static_cast<size_t>(13 + (b > 0 ? b : 0)), ' ') + std::string(title));
    banner_text(c, std::string(T866("    ░░░░░░░░░                     Версия ")) + NUM_FIX(version, 3, 1) +
                       std::string(T866("                        ░░░░░░░░░")));
    banner_text(c, " ");
    banner_text(c, std::string(T866("    ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░ Москва ")) + NUM_INT(year, 4) +
                       std::string(T866("г.░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░")));
    for (int i = 0; i < 2; ++i) banner_text(c, " ");
    for (int i = 0; i < 9 && !DEV_KEYPRESSED(); ++i) DEV_DELAY(10);
}
