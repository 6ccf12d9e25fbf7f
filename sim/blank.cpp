// Blank and clamps: the block of material, the bars that hold it, their
// dialog and their drawing under the toolpath.
#include "sim/blank.h"

#include <cmath>
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/sled.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/cursor.h"
#include "panel/menu.h"
#include "panel/menutab.h"
#include "view/polybuf.h"
#include "view/view.h"

void (*RIS_SLED_HOOK)(int type, float zc) = RIS_SLED;

namespace {

// The six value lines of the blank dialog, in menu order.
struct ZAG_FIELD {
    const char *item;    // menu line, followed by the value
    const char *prompt;  // after "Заготовка " in the value prompt
    float ZAG_BOX_T::*value;
};
const ZAG_FIELD ZAG_FIELDS[6] = {
    {"Xmin=", "Xmin = ", &ZAG_BOX_T::xmin}, {"Ymin=", "Ymin = ", &ZAG_BOX_T::ymin},
    {"Zmin=", "Zmin = ", &ZAG_BOX_T::zmin}, {"Xmax=", "Xmax = ", &ZAG_BOX_T::xmax},
    {"Ymax=", "Ymax = ", &ZAG_BOX_T::ymax}, {"Zmax=", "Zmax = ", &ZAG_BOX_T::zmax},
};

// ---- figures in the polyline buffer

void zag_segment(float x1, float y1, float z1, float x2, float y2, float z2) {
    BUF_BEGIN();
    BUF_ADD(x1, y1, z1);
    BUF_ADD(x2, y2, z2);
    BUF_END();
}

void zag_outline(const float x[4], const float y[4], float z) {
    BUF_BEGIN();
    for (int k = 0; k < 4; ++k) BUF_ADD(x[k], y[k], z);
    BUF_ADD(x[0], y[0], z);
    BUF_END();
}

void zag_rect(float z) {
    const ZAG_BOX_T &b = ZAG_BOX;
    const float x[4] = {b.xmin, b.xmax, b.xmax, b.xmin}, y[4] = {b.ymin, b.ymin, b.ymax, b.ymax};
    zag_outline(x, y, z);
}

// Clamp k as drawn: the four upright edges, then the outline on top and at the blank top.
void zag_clamp_figure(const PRIZH_REC &c) {
    float x[4], y[4];
    PRIZH_CORNERS(c, x, y);
    float z0 = ZAG_BOX.zmax, z1 = ZAG_BOX.zmax + c.h;
    for (int k = 0; k < 4; ++k) zag_segment(x[k], y[k], z0, x[k], y[k], z1);
    zag_outline(x, y, z1);
    zag_outline(x, y, z0);
}

void zag_flush_in(int colour) {
    DEV_COLOR(colour);
    BUF_FLUSH();
    BUF_CLEAR();
}

void zag_box_figure() {
    const ZAG_BOX_T &b = ZAG_BOX;
    BUF_CLEAR();
    zag_segment(b.xmin, b.ymin, b.zmax, b.xmin, b.ymin, b.zmin);
    zag_segment(b.xmin, b.ymax, b.zmax, b.xmin, b.ymax, b.zmin);
    zag_segment(b.xmax, b.ymin, b.zmax, b.xmax, b.ymin, b.zmin);
    zag_segment(b.xmax, b.ymax, b.zmax, b.xmax, b.ymax, b.zmin);
    zag_rect(b.zmin);
    zag_rect(b.zmax);
    zag_flush_in(8);
}

void zag_level_outline() {
    zag_rect(SLED_STATE.zp);
    zag_flush_in(15);
}

// Footprints go straight to the screen, so measuring the extents skips them.
void zag_trace() {
    if (SLED_STATE.type == 0 || DRAW_MODE != 0) return;
    if (SLED_STATE.type == 1) SLED_PLANE(SLED_STATE.zc);
    RIS_SLED_HOOK(SLED_STATE.type, SLED_STATE.zc);
}

// ---- dialogs

// A cursor pick announced on message line 0; true when it ended with Space.
bool zag_pick(std::string_view message, float &x, float &y) {
    SOOBSH(0, message);
    float z;
    int key;
    WID_CURSOR(x, y, z, key);
    return key == ' ';
}

void zag_pick_box() {
    std::string msg = std::string(T866("Заготовка ")) + std::string(T866(". Укажите угол (пробел)"));
    float xa, ya, xb, yb;
    if (!zag_pick(msg, xa, ya) || !zag_pick(msg, xb, yb)) return;
    ZAG_BOX.xmin = xa < xb ? xa : xb;
    ZAG_BOX.xmax = xa < xb ? xb : xa;
    ZAG_BOX.ymin = ya < yb ? ya : yb;
    ZAG_BOX.ymax = ya < yb ? yb : ya;
    WID_REDRAW();
}

void zag_edit_field(const ZAG_FIELD &f) {
    std::string prompt = std::string(T866("Заготовка ")) + f.prompt;
    ZAPROS(prompt, ZAG_BOX.*f.value);
    WID_REDRAW();
}

// The refusal has to stay readable before the menu panel covers it again.
void prizh_refuse_full() {
    SOOBSH(0, T866("Прижимов не более 16"));
    DEV_DELAY(1500);
}

void prizh_add_command() {
    if (PRIZH_TAB.count >= PRIZH_MAX) {
        prizh_refuse_full();
        return;
    }
    float x1, y1, x2, y2;
    if (!zag_pick(T866("Прижим. Начало (пробел)"), x1, y1)) return;
    if (!zag_pick(T866("Прижим. Конец (пробел)"), x2, y2)) return;
    // Appended with the sizes on offer, so a cancelled prompt leaves a whole clamp.
    PRIZH_ADD(x1, y1, x2, y2, PRIZH_TAB.b0, PRIZH_TAB.h0);
    PRIZH_REC &c = PRIZH_TAB.clamp[PRIZH_TAB.count];
    if (ZAPROS(T866("Ширина прижима = "), PRIZH_TAB.b0) < 0) return;
    c.b = PRIZH_TAB.b0;
    if (ZAPROS(T866("Высота прижима = "), PRIZH_TAB.h0) < 0) return;
    c.h = PRIZH_TAB.h0;
    WID_REDRAW();
}

void prizh_delete_command() {
    float x, y, z;
    SOOBSH(0, T866("Удалить прижим (пробел)"));
    int key;
    WID_CURSOR(x, y, z, key);
    if (key != ' ') return;
    float u, v;
    WID_UV(x, y, z, u, v);
    if (PRIZH_DELETE(PRIZH_NEAREST(u, v))) WID_REDRAW();
}

}  // namespace

void GABARIT_TRAEKT() {
    if (KDR_COUNT >= 1) {
        // The totals come with the same walk, for the load that asks for them next.
        const KDR_SURVEY_T &s = KDR_SURVEY();
        float d1 = FREZA_TAB.cutter[1].D;
        ZAG_BOX.xmin = s.xlo - d1;
        ZAG_BOX.xmax = s.xhi + d1;
        ZAG_BOX.ymin = s.ylo - d1;
        ZAG_BOX.ymax = s.yhi + d1;
    }
    if (ZAG_BOX.zmin == ZAG_BOX.zmax) {
        ZAG_BOX.zmin = -20.0f;
        ZAG_BOX.zmax = 0.0f;
    }
}

int PRIZH_NEAREST(float u, float v) {
    float w = WID_WIDTH();
    float bound = w * w, best = bound;
    int best_item = 0, best_line = 0;
    int32_t best_point = 0;
    int n = PRIZH_TAB.count > PRIZH_MAX ? PRIZH_MAX : PRIZH_TAB.count;
    for (int k = 1; k <= n; ++k) {
        BUF_CLEAR();
        zag_clamp_figure(PRIZH_TAB.clamp[k]);
        BUF_NEAR(u, v, k, best_item, best_line, best_point, best);
    }
    BUF_CLEAR();
    return best < bound ? best_item : 0;
}

namespace {

const MENU_ROW PRIZH_ROWS[] = {
    {.key = '1', .text = T866("Задать"), .act = [](char) { prizh_add_command(); }},
    {.key = '2', .text = T866("Удалить"), .act = [](char) { prizh_delete_command(); }},
};
const MENU_TABLE PRIZH_MENU = {
    .title_label = [] { return MENU_NUM_TEXT(std::string(T866("Прижимов ")), PRIZH_TAB.count, 4, 0); },
    .rows = PRIZH_ROWS,
    .other = MENU_LEAVE,
};

std::string zag_field_label(char key) {
    const ZAG_FIELD &f = ZAG_FIELDS[key - '1'];
    return MENU_NUM_TEXT(f.item, ZAG_BOX.*f.value, 6, 1);
}

void zag_field_act(char key) { zag_edit_field(ZAG_FIELDS[key - '1']); }

const MENU_ROW ZAG_ROWS[] = {
    {.key = '1', .label = zag_field_label, .act = zag_field_act},
    {.key = '2', .label = zag_field_label, .act = zag_field_act},
    {.key = '3', .label = zag_field_label, .act = zag_field_act},
    {.key = '4', .label = zag_field_label, .act = zag_field_act},
    {.key = '5', .label = zag_field_label, .act = zag_field_act},
    {.key = '6', .label = zag_field_label, .act = zag_field_act},
    {.key = '7', .text = T866("Задать габариты"), .act = [](char) { zag_pick_box(); }},
    {.key = '8',
     .label = [](char) { return MENU_NUM_TEXT(std::string(T866("Прижимы ")), PRIZH_TAB.count, 4, 0); },
     .act_key = [](char) { return PRIZH_DIALOG(); },
     .after = MENU_PASS},
};
// Leaving the clamp dialog with Enter, Escape or a bracket comes back here; any other key it
// was left with leaves this dialog too.
const MENU_TABLE ZAG_MENU = {
    .title = T866("Заготовка "),
    .rows = ZAG_ROWS,
    .other = MENU_LEAVE,
    .passes = [](char key) { return !KEY_ENDS_PROMPT(key); },
};

}  // namespace

char PRIZH_DIALOG() { return MENU_WALK(PRIZH_MENU); }

char ZAG_DIALOG() {
    char key = MENU_WALK(ZAG_MENU);
    SLED_LEVELS_TO_TOP();
    return key;
}

void RIS_ZAG() {
    zag_box_figure();
    bool below = SLED_STATE.zp < SLED_STATE.zc;
    if (below) zag_level_outline();
    zag_trace();
    if (!below) zag_level_outline();
    zag_rect(ZAG_BOX.zmax);
    zag_flush_in(7);
    int n = PRIZH_TAB.count > PRIZH_MAX ? PRIZH_MAX : PRIZH_TAB.count;
    for (int k = 1; k <= n; ++k) zag_clamp_figure(PRIZH_TAB.clamp[k]);
    zag_flush_in(7);
    DEV_COLOR(15);
    DEV_LINESTYLE(0, 0, 1);
}
