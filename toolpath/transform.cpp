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
#include "panel/menu.h"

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

void PERESCHET() {
    for (;;) {
        MENU_ITEM(0, std::string(T866("Пересчет")));
        MENU_ITEM(1, std::string(T866("Смещение")));
        MENU_ITEM(2, std::string(T866("Поворот")));
        MENU_ITEM(3, std::string(T866("Зеркальное отражение")));
        MENU_ITEM(4, std::string(T866("Масштаб")));
        char key = MENU_RUN(4);
        bool done;
        switch (key) {
            case '1': done = trans_shift_dialog(); break;
            case '2': done = trans_rotate_dialog(); break;
            case '3': done = trans_mirror_dialog(); break;
            case '4': trans_scale_dialog(); done = true; break;
            default: return;
        }
        if (done) {
            WID_RIS();
            return;
        }
    }
}
