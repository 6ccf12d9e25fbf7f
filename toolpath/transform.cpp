// Toolpath transforms: shift, rotation, mirror and scale of every frame, in place.
#include "toolpath/transform.h"

#include <cmath>
#include <string>

#include "base/cp866.h"
#include "base/kdr.h"
#include "base/prog.h"
#include "toolpath/pick.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/menutab.h"

namespace {

const float TRANS_DEG = 57.29578f;

// Rewrites every frame through f, keeping its feed, kind and tool.
template <typename F> void trans_each(F f) {
    for (int32_t k = 1; k <= KDR_COUNT; ++k) {
        float x, y, z, feed;
        int kind, tool;
        KDR_GET(k, x, y, z, feed, kind, tool);
        f(x, y, z);
        KDR_PUT(k, x, y, z, feed, kind, tool);
    }
}

bool trans_shift_dialog() {
    float dx = 0, dy = 0, dz = 0;
    ZAPROS(T866(" Смещение по X "), dx);
    ZAPROS(T866(" Смещение по Y "), dy);
    if (ZAPROS(T866(" Смещение по Z "), dz) < 0) return false;
    SOOBSH(0, T866(" Пересчет координат в соответствии со смещением..."));
    TRANS_SHIFT(dx, dy, dz);
    return true;
}

bool trans_rotate_dialog() {
    UKAZ_RESULT c = UKAZ_TOCHKI(T866(" Поворот. Укажите центр вращения"));
    if (c.n < 0) return false;
    float angle = 0;
    if (ZAPROS(T866(" Поворот. Угол = "), angle) < 0) return false;
    SOOBSH(0, T866(" Пересчет координат в соответствии с поворотом..."));
    TRANS_ROTATE(c.x, c.y, angle);
    return true;
}

bool trans_mirror_dialog() {
    UKAZ_RESULT a = UKAZ_TOCHKI(T866(" Зеркальное отражение. Начало прямой"));
    if (a.n < 0) return false;
    UKAZ_RESULT b = UKAZ_TOCHKI(T866(" Зеркальное отражение. Конец прямой"));
    if (b.n < 0) return false;
    if (a.x == b.x && a.y == b.y) return false;
    SOOBSH(0, T866(" Пересчет координат в соответствии с зеркальным отражением..."));
    return TRANS_MIRROR(a.x, a.y, b.x, b.y);
}

void trans_scale_dialog() {
    float kx = 1, ky = 1, kz = 1;
    ZAPROS(T866(" Масштаб по X "), kx);
    ZAPROS(T866(" Масштаб по Y "), ky);
    ZAPROS(T866(" Масштаб по Z "), kz);
    SOOBSH(0, T866(" Пересчет координат в соответствии с масштабом..."));
    TRANS_SCALE(kx, ky, kz);
    KDR_TOTALS(PATH_LEN, PATH_TIME);
}

}  // namespace

void TRANS_SHIFT(float dx, float dy, float dz) {
    trans_each([&](float &x, float &y, float &z) {
        x += dx;
        y += dy;
        z += dz;
    });
}

void TRANS_ROTATE(float cx, float cy, float angle) {
    float s = std::sin(angle / TRANS_DEG), c = std::cos(angle / TRANS_DEG);
    trans_each([&](float &x, float &y, float &) {
        float ox = x - cx, oy = y - cy;
        x = cx + ox * c - oy * s;
        y = cy + ox * s + oy * c;
    });
}

bool TRANS_MIRROR(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0)) return false;
    float ux = dx / len, uy = dy / len;
    float q = -x1 * uy + y1 * ux;
    trans_each([&](float &x, float &y, float &) {
        float d = -x * uy + y * ux - q;
        x = x + 2 * d * uy;
        y = y - 2 * d * ux;
    });
    return true;
}

void TRANS_SCALE(float kx, float ky, float kz) {
    trans_each([&](float &x, float &y, float &z) {
        x *= kx;
        y *= ky;
        z *= kz;
    });
}

namespace {

// A transform that was done is drawn, and ends the menu.
char trans_done(bool done) {
    if (done) WID_RIS();
    return done ? 1 : 0;
}

const MENU_ROW TRANS_ROWS[] = {
    {.key = '1', .text = T866("Смещение"), .act_key = [](char) { return trans_done(trans_shift_dialog()); }, .after = MENU_PASS},
    {.key = '2', .text = T866("Поворот"), .act_key = [](char) { return trans_done(trans_rotate_dialog()); }, .after = MENU_PASS},
    {.key = '3', .text = T866("Зеркальное отражение"),
     .act_key = [](char) { return trans_done(trans_mirror_dialog()); }, .after = MENU_PASS},
    {.key = '4', .text = T866("Масштаб"), .act_key = [](char) {
         trans_scale_dialog();
         return trans_done(true);
     }, .after = MENU_PASS},
};
const MENU_TABLE TRANS_MENU = {.title = T866("Пересчет"), .rows = TRANS_ROWS, .other = MENU_LEAVE,
                               .passes = [](char key) { return key != 0; }};

}  // namespace

void PERESCHET() { MENU_WALK(TRANS_MENU); }
