// Message lines of the panel, the drawing viewports, boxes, and value prompts.
#include "panel/msg.h"

#include "platform/keys.h"
#include "base/numfmt.h"
#include "panel/dev.h"
#include "panel/font.h"
#include "panel/layout.h"

int16_t MSG_BORDER = 1;
int16_t CORNER_BOX_COLOUR = 15;
int16_t CORNER_BOX_NUMBER = 0;
void (*SOOBSH_TRACE)(int line, std::string_view text) = nullptr;

namespace {

void msg_text(std::string_view text, int x, int y) {
    TEXT_OUT(text, x, y, SCREEN_LAYOUT.text_h, SCREEN_LAYOUT.char_w);
}

void msg_panel_viewport() { DEV_VIEWPORT(0, SCREEN_LAYOUT.panel_top, DEV_MAXX(), DEV_MAXY()); }

}  // namespace

void FILL_BOX(int x1, int y1, int x2, int y2) {
    DEV_COLOR(PANEL_COLOURS.background);
    DEV_POINT p[4] = {{static_cast<int16_t>(x1), static_cast<int16_t>(y1)},
                      {static_cast<int16_t>(x2), static_cast<int16_t>(y1)},
                      {static_cast<int16_t>(x2), static_cast<int16_t>(y2)},
                      {static_cast<int16_t>(x1), static_cast<int16_t>(y2)}};
    DEV_FILLPOLY(4, p);
    DEV_COLOR(PANEL_COLOURS.text);
}

void PANEL_CLEAR() {
    msg_panel_viewport();
    DEV_CLEAR();
    FILL_BOX(0, 0, DEV_MAXX(), DEV_MAXY() - SCREEN_LAYOUT.panel_top);
}

void VIEW_AREA() {
    PANEL_WINDOW_T s;
    PANEL_WINDOW(s.x0, s.y0, s.w, s.h);
    DEV_VIEWPORT(s.x0, s.y0, s.x0 + s.w, s.y0 + s.h - 1);
}

void VIEW_INNER() {
    PANEL_WINDOW_T s;
    PANEL_WINDOW(s.x0, s.y0, s.w, s.h);
    int b = MSG_BORDER;
    DEV_VIEWPORT(s.x0 + b, s.y0 + b, s.x0 + s.w - b, s.y0 + s.h - b);
}

void CORNER_BOX() {
    int b = MSG_BORDER, th = SCREEN_LAYOUT.text_h;
    DEV_COLOR(0);
    for (int y = b + 1; y <= b + 9; ++y) DEV_LINE(b + 1, y, b + 24, y);
    DEV_COLOR(CORNER_BOX_COLOUR);
    for (int y = b + 1; y <= b + 8; ++y) DEV_LINE(b + 1, y, b + 7, y);
    DEV_COLOR(15);
    TEXT_OUT(std::to_string(CORNER_BOX_NUMBER), b + th + 1, b + th + 1, th, th);
}

void SOOBSH(int line, std::string_view text) {
    if (SOOBSH_TRACE) SOOBSH_TRACE(line, text);
    if (line < 0 || line > 3) return;
    if (line == 0) PANEL_CLEAR();
    DEV_COLOR(PANEL_COLOURS.text);
    msg_panel_viewport();
    int lp = SCREEN_LAYOUT.pitch;
    msg_text(text, 1, (lp + 1) * line + lp);
    VIEW_INNER();
}

float ZAPROS_PARSE(const std::string &typed) {
    float v = 0, f = 1, sigma = 1;
    size_t i = 0, n = typed.size();
    while (i < n && (typed[i] == ' ' || typed[i] == ',')) ++i;
    if (i < n && (typed[i] == '-' || typed[i] == '+')) {
        if (typed[i] == '-') sigma = -1;
        ++i;
    }
    while (i < n && typed[i] >= '0' && typed[i] <= '9') v = 10 * v + static_cast<float>(typed[i++] - '0');
    if (i < n && typed[i] == '.') {
        ++i;
        while (i < n && typed[i] >= '0' && typed[i] <= '9') {
            f = f / 10;
            v = v + static_cast<float>(typed[i++] - '0') * f;
        }
    }
    return sigma * v;
}

int ZAPROS(std::string_view prompt, float &value) {
    PANEL_WINDOW_T s;
    PANEL_WINDOW(s.x0, s.y0, s.w, s.h);
    int lp = SCREEN_LAYOUT.pitch, cell = SCREEN_LAYOUT.char_w + 1;
    DEV_MOUSEOFF2(s.y0 + s.h);
    PANEL_CLEAR();
    msg_text(std::string(prompt) + " " + NUM_FIX(value, 12, 6) + " = ", 5, lp);
    int c0 = static_cast<int>(prompt.size()) + 19;
    std::string input;
    int result;
    for (;;) {
        uint8_t key = DEV_READKEY();
        if (key == 0) {
            DEV_READKEY();
            continue;
        }
        if (key == KEY_BKSP) {
            if (input.empty()) continue;
            int n = static_cast<int>(input.size()) - 1;
            std::string last(1, input.back());
            input.pop_back();
            DEV_COLOR(PANEL_COLOURS.background);
            DEV_WRITEMODE(0);
            msg_text(last, (c0 + n + 1) * cell, lp);
            DEV_COLOR(PANEL_COLOURS.text);
            continue;
        }
        if (KEY_IS_CONFIRM(key) || key == KEY_SPACE) {
            int n = static_cast<int>(input.size());
            msg_text(input, (c0 + n + 3) * cell, lp);
            DEV_DELAY(100);
            if (input.empty()) {
                result = 0;
            } else {
                result = 1;
                value = ZAPROS_PARSE(input);
                msg_text(NUM_FIX(value, 10, 3), (c0 + n + 8) * cell, lp);
                DEV_DELAY(300);
            }
            break;
        }
        if (KEY_IS_CANCEL(key)) {
            result = -1;
            break;
        }
        if (input.size() < 255) {
            input.push_back(static_cast<char>(key));
            msg_text(std::string(1, static_cast<char>(key)), (c0 + static_cast<int>(input.size())) * cell, lp);
        }
    }
    VIEW_INNER();
    DEV_MOUSEON2();
    return result;
}

int ZAPROS_INT(std::string_view prompt, int16_t &value) {
    float v = value;
    int result = ZAPROS(prompt, v);
    int32_t r = NUM_ROUND(v);
    if (r > 32767) r = 32767;
    if (r < -32768) r = -32768;
    value = static_cast<int16_t>(r);
    return result;
}
