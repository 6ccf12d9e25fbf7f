// View commands and redraw: the hooks through which the program plugs its
// picture into the view, the overlays of every redraw, and the single-key commands.
#include "view/cmd.h"

#include <string>

#include "shell/cp866.h"
#include "ui/dev.h"
#include "ui/msg.h"
#include "view/menu.h"
#include "view/view.h"

namespace {
void cmd_ris_undefined() { NOT_DEFINED("WID_RIS"); }
void cmd_gran_undefined(float &umin, float &vmin, float &umax, float &vmax) {
    umin = vmin = umax = vmax = 0;
    NOT_DEFINED("WID_GRAN");
}
void cmd_dellast_undefined() { NOT_DEFINED("WID_DELLAST"); }
void cmd_nothing() {}
}  // namespace

void (*WID_RIS)() = cmd_ris_undefined;
void (*WID_GRAN)(float &, float &, float &, float &) = cmd_gran_undefined;
void (*WID_DELLAST)() = cmd_dellast_undefined;
void (*HOOK_CTRL_N)() = cmd_nothing;
void (*HOOK_CTRL_Z)() = cmd_nothing;

void NOT_DEFINED(std::string_view name) {
    SOOBSH(0, std::string(T866("Не определена процедура ")) + std::string(name));
    DEV_READKEY();
}

void WID_SCREEN_RESET() {
    WID_LAYOUT();
    WID_OKNO(VIEW_STATE.window < 1 ? 1 : VIEW_STATE.window);
    VIEW_AREA();
    DEV_BKCOLOR(0);
    DEV_CLEAR();
    int w = VIEW_STATE.w, h = VIEW_STATE.h;
    DEV_COLOR(PANEL_COLOURS.frame);
    DEV_LINESTYLE(0, 0, 3);
    DEV_MOVETO(1, 1);
    DEV_LINETO(w - 1, 1);
    DEV_LINETO(w - 1, h - 2);
    DEV_LINETO(1, h - 2);
    DEV_LINETO(1, 1);
    DEV_LINESTYLE(0, 0, 1);
    VIEW_INNER();
    CORNER_BOX();
}

void WID_GRID(int) {}

void WID_REDRAW() {
    DEV_MOUSEOFF();
    WID_RIS();
    DEV_MOUSEON();
}

void WID_KOMANDA(int) {}
