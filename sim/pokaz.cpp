// Playback of the machining: the toolpath machined into the height map frame by frame, with
// checkpoints of the map for stepping back, the cutter drawn where it stands, and the
// main-menu command that shows it all at a steady rate.
//
// Sections: the map and its checkpoints; the cutter; the command (picture, keys, pace).
#include "sim/pokaz.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/keys.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/numfmt.h"
#include "base/prog.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "sim/sled.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "panel/menu.h"
#include "view/view.h"

POKAZ_STATE_T POKAZ;

// ---- the map and its checkpoints -------------------------------------------------

namespace {

// Cells 1 .. this many hold the grid (never beyond the blocks taken).
int64_t pokaz_cells() {
    const HMAP_GRID_REC &g = HMAP_GRID;
    int64_t cells = static_cast<int64_t>(g.NX) * g.NY;
    return std::clamp<int64_t>(cells, 0, std::max<int64_t>(0, int64_t{HMAP_CAPACITY} - 1));
}

// Copies the grid's cells to or from a checkpoint, a heap block at a time.
void pokaz_copy(std::vector<int16_t> &mark, bool save) {
    int64_t cells = pokaz_cells();
    if (save) mark.resize(static_cast<size_t>(cells));
    int64_t n = 1;
    while (n <= cells) {
        int32_t len;
        int16_t *p = HMAP_RUN(static_cast<int32_t>(n), len);
        if (!p || len <= 0) break;
        int64_t take = std::min<int64_t>(len, cells - n + 1);
        int16_t *m = mark.data() + (n - 1);
        if (save) std::memcpy(m, p, static_cast<size_t>(take) * sizeof(int16_t));
        else std::memcpy(p, m, static_cast<size_t>(take) * sizeof(int16_t));
        n += take;
    }
}

void pokaz_no_draw(int, int, int) {}

// Segments ending at frames first .. last machined as RASCH_OBR machines them, without its
// progress lines on the screen: the picture that follows draws everything again.
void pokaz_machine(int32_t first, int32_t last) {
    auto moveto3 = DEVICE_TABLE.moveto3, lineto3 = DEVICE_TABLE.lineto3;
    DEVICE_TABLE.moveto3 = pokaz_no_draw;
    DEVICE_TABLE.lineto3 = pokaz_no_draw;
    RASCH_OBR_SPAN(first, last, POKAZ.tool);
    DEVICE_TABLE.moveto3 = moveto3;
    DEVICE_TABLE.lineto3 = lineto3;
}

int32_t mark_frame(size_t j) { return static_cast<int32_t>(1 + static_cast<int64_t>(j) * POKAZ.interval); }

// Back to checkpoint j (0 the blank itself, which is built again rather than kept).
void pokaz_restore(size_t j) {
    if (j == 0) HMAP_FILL_BLANK();
    else pokaz_copy(POKAZ.marks[j - 1], false);
    POKAZ.frame = mark_frame(j);
    POKAZ.tool = -1;  // the cutter of the next segment is set up again, as a fresh run would
}

}  // namespace

void POKAZ_BEGIN(int64_t budget) {
    POKAZ.marks.clear();
    POKAZ.marks.shrink_to_fit();
    POKAZ.frame = 1;
    POKAZ.last = std::max<int32_t>(1, KDR_COUNT);
    POKAZ.tool = -1;
    int64_t segments = POKAZ.last - 1;
    int64_t bytes = std::max<int64_t>(1, pokaz_cells() * static_cast<int64_t>(sizeof(int16_t)));
    int64_t fit = std::max<int64_t>(0, budget) / bytes;
    int64_t c = fit > 0 ? std::max<int64_t>(1, (segments + fit - 1) / fit) : segments + 1;
    POKAZ.interval = static_cast<int32_t>(std::clamp<int64_t>(c, 1, INT32_MAX));
    POKAZ.marks.resize(static_cast<size_t>(segments / POKAZ.interval));
    POKAZ.speed = POKAZ_START_SPEED(static_cast<int32_t>(segments));
    POKAZ.running = false;
}

void POKAZ_GOTO(int32_t n) {
    n = std::clamp(n, int32_t{1}, POKAZ.last);
    if (n == POKAZ.frame) return;
    size_t j = std::min<size_t>(static_cast<size_t>((n - 1) / POKAZ.interval), POKAZ.marks.size());
    while (j > 0 && POKAZ.marks[j - 1].empty()) --j;
    if (n < POKAZ.frame || mark_frame(j) > POKAZ.frame) pokaz_restore(j);
    while (POKAZ.frame < n) {
        int64_t next = mark_frame(static_cast<size_t>((POKAZ.frame - 1) / POKAZ.interval + 1));
        int32_t stop = static_cast<int32_t>(std::min<int64_t>(n, next));
        pokaz_machine(POKAZ.frame + 1, stop);
        POKAZ.frame = stop;
        size_t at = static_cast<size_t>((stop - 1) / POKAZ.interval);
        if (stop == next && at >= 1 && at <= POKAZ.marks.size() && POKAZ.marks[at - 1].empty())
            pokaz_copy(POKAZ.marks[at - 1], true);
    }
}

void POKAZ_END() {
    POKAZ.marks.clear();
    POKAZ.marks.shrink_to_fit();
    POKAZ.running = false;
}

int32_t POKAZ_START_SPEED(int32_t segments) {
    int32_t s = 1;
    while (s < POKAZ_SPEED_MAX && static_cast<int64_t>(s) * 750 < segments) s *= 2;
    return s;
}

// ---- the cutter --------------------------------------------------------------------

namespace {

constexpr int CUT_CIRCLE = 24;  // chords of the circles
constexpr int CUT_SIDE = 12;    // points up each side of the outline

// Radius of the cutter h above its tip; a conical part ends at its cutting height.
float cut_radius(const FREZA_REC &c, float h) {
    if (c.A > 0 && c.H > 0 && h > c.H) h = c.H;
    float r = FREZA_SECH(h, c.D, c.R, c.A) / 2;
    return std::isfinite(r) && r > 0 ? r : 0;
}

void cut_circle(float x, float y, float z, float r) {
    for (int k = 0; k <= CUT_CIRCLE; ++k) {
        double a = 2 * 3.14159265358979 * k / CUT_CIRCLE;
        float px = x + static_cast<float>(r * std::cos(a)), py = y + static_cast<float>(r * std::sin(a));
        if (k == 0) WID_MOVE3(px, py, z);
        else WID_LINE3(px, py, z);
    }
}

}  // namespace

void POKAZ_CUTTER(int32_t n) {
    if (n < 1 || n > KDR_COUNT) return;
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(n, x, y, z, feed, kind, tool);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const FREZA_REC &c = FREZA_TAB.cutter[FREZA_TOOL_OF(tool)];
    float d = std::isfinite(c.D) && c.D > 0 ? c.D : 1.0f;
    float top = std::max(std::isfinite(c.H) ? c.H : 0.0f, d);
    DEV_COLOR(15);
    // The outline seen from four sides, then the circles where the corner ends and at the top.
    static const int DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto &dir : DIRS) {
        for (int k = 0; k <= CUT_SIDE; ++k) {
            float h = top * static_cast<float>(k) / CUT_SIDE, r = cut_radius(c, h);
            float px = x + dir[0] * r, py = y + dir[1] * r;
            if (k == 0) WID_MOVE3(px, py, z + h);
            else WID_LINE3(px, py, z + h);
        }
    }
    float corner = std::clamp(std::isfinite(c.R) ? c.R : 0.0f, 0.0f, top);
    if (corner > 0) cut_circle(x, y, z + corner, cut_radius(c, corner));
    cut_circle(x, y, z + top, cut_radius(c, top));
    DEV_COLOR(15);
}

// ---- the command --------------------------------------------------------------------

namespace {

constexpr int64_t POKAZ_DAY_MS = int64_t{24} * 3600 * 1000;

// What the message lines say about frame n.
std::string pokaz_frame_text(int32_t n) {
    if (n < 1 || n > KDR_COUNT) return std::string(T866(" Кадр 0 из 0"));  // no program loaded
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(n, x, y, z, feed, kind, tool);
    std::string s = std::string(T866(" Кадр ")) + std::to_string(n) + std::string(T866(" из ")) +
                    std::to_string(POKAZ.last);
    int32_t line = KDR_LINE(n);
    int file = KDR_FILE(n);
    if (line > 0 && file >= 0) {
        // Named as the load named it: NAME, then NAME-A, NAME-B ... for the continuation files.
        std::string suffix = file == 0 ? "" : std::string("-") + static_cast<char>('A' + std::min(file - 1, 25));
        s += "  " + CUR_NAME + suffix + CUR_EXT + std::string(T866(", строка ")) + std::to_string(line);
    }
    if (kind == 0) s += std::string(T866("  ускоренный ход"));
    else s += "  F" + std::to_string(NUM_ROUND(feed));
    return s;
}

void pokaz_message() {
    SOOBSH(0, pokaz_frame_text(POKAZ.frame));
    std::string state(POKAZ.running ? T866(" Просмотр") : T866(" Пауза"));
    state += std::string(T866(", перемещений за картинку ")) + std::to_string(POKAZ.speed);
    SOOBSH(1, state);
    SOOBSH(2, T866(" Пробел - пуск/пауза, <- -> - шаг, PgUp PgDn - скорость, K - кадр"));
    SOOBSH(3, T866(" Home - начало, End - конец, Esc - выход с деталью"));
}

const int POKAZ_EXT = 256;  // an extended key is read as POKAZ_EXT + its code

// One key, read whole: an extended key as POKAZ_EXT + its code.
int pokaz_read() {
    uint8_t k = DEV_READKEY();
    return k == 0 ? POKAZ_EXT + DEV_GETKEY() : k;
}

// A key waiting, read whole, or -1 once the picture
// interval that began at start is over. The backend idles once per interval (the window
// sleeps a moment, a key script plays its next event), then the clock is watched.
int pokaz_wait(int64_t start) {
    bool idled = false;
    for (;;) {
        if (DEV_KEYPRESSED()) return pokaz_read();
        int64_t gone = (DEV_CLOCK_MS() - start + POKAZ_DAY_MS) % POKAZ_DAY_MS;
        if (gone >= POKAZ_PICTURE_MS) return -1;
        if (!idled) {
            DEV_IDLE();
            idled = true;
        } else {
            DEV_DELAY(0);
        }
    }
}

void pokaz_ask_frame() {
    float v = static_cast<float>(POKAZ.frame);
    if (ZAPROS(T866(" Кадр ="), v) != 1) return;
    double n = std::nearbyint(static_cast<double>(v));
    POKAZ_GOTO(static_cast<int32_t>(std::clamp(n, 1.0, static_cast<double>(POKAZ.last))));
    POKAZ.running = false;
}

// One key of the playback; false when it ends the playback.
bool pokaz_key(int key) {
    switch (key) {
        case KEY_ESC: return false;
        case KEY_SPACE: POKAZ.running = !POKAZ.running && POKAZ.frame < POKAZ.last; break;
        case 'K':
        case 'k': pokaz_ask_frame(); break;
        case POKAZ_EXT + KEY_RIGHT: POKAZ.running = false; POKAZ_GOTO(POKAZ.frame + 1); break;
        case POKAZ_EXT + KEY_LEFT: POKAZ.running = false; POKAZ_GOTO(POKAZ.frame - 1); break;
        case POKAZ_EXT + KEY_HOME: POKAZ.running = false; POKAZ_GOTO(1); break;
        case POKAZ_EXT + KEY_END: POKAZ.running = false; POKAZ_GOTO(POKAZ.last); break;
        case POKAZ_EXT + KEY_PGUP: POKAZ.speed = std::min(POKAZ_SPEED_MAX, POKAZ.speed * 2); break;
        case POKAZ_EXT + KEY_PGDN: POKAZ.speed = std::max(1, POKAZ.speed / 2); break;
        default:
            if (key >= POKAZ_EXT) WID_EXTENDED(static_cast<uint8_t>(key - POKAZ_EXT));
            else if (WID_IS_VIEW_KEY(static_cast<uint8_t>(key))) WID_KOMANDA(key);
            else return true;  // keys of no meaning here leave the picture as it is
    }
    POKAZ_PICTURE();
    return true;
}

// The next picture of a running playback; it stops at the last frame.
void pokaz_advance() {
    POKAZ_GOTO(static_cast<int32_t>(std::min<int64_t>(POKAZ.last, int64_t{POKAZ.frame} + POKAZ.speed)));
    if (POKAZ.frame >= POKAZ.last) POKAZ.running = false;
    POKAZ_PICTURE();
}

bool pokaz_no_key() { return false; }

}  // namespace

void POKAZ_PICTURE() {
    // Drawn whole: a window shows what is drawn whenever input is looked at, and a picture
    // half drawn 25 times a second would flicker; keys wait the few milliseconds it takes.
    auto keypressed = DEVICE_TABLE.keypressed;
    DEVICE_TABLE.keypressed = pokaz_no_key;
    WID_REDRAW();
    VIEW_INNER();
    if (KDR_COUNT >= 1) POKAZ_CUTTER(POKAZ.frame);
    pokaz_message();
    DEVICE_TABLE.keypressed = keypressed;
}

void POKAZ_OBR() {
    bool enlarged = false;
    if (!DET_BUILD_BLANK(enlarged)) return;
    DET_SHOW();
    POKAZ_BEGIN();
    POKAZ.running = POKAZ.last > 1;
    POKAZ_PICTURE();
    if (enlarged) {
        DET_TELL_STEP();
        pokaz_message();
    }
    int64_t start = DEV_CLOCK_MS();
    for (;;) {
        bool was_running = POKAZ.running;
        int key = was_running ? pokaz_wait(start) : pokaz_read();
        if (key < 0) {
            start = DEV_CLOCK_MS();
            pokaz_advance();
            continue;
        }
        if (!pokaz_key(key)) break;
        if (!was_running) start = DEV_CLOCK_MS();  // a resumed playback waits a whole picture
    }
    POKAZ_END();
    WID_REDRAW();  // the part as machined so far stays, as "Расчет детали" leaves its part
}
