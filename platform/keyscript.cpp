// Key scripts: keys, mouse events and screenshots typed into the program.
#include "platform/keyscript.h"

#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "platform/keys.h"
#include "base/cp866.h"

KS_SCRIPT KS;

static bool ks_no_shot(const std::string &) { return false; }
bool (*KS_SHOT_HOOK)(const std::string &path) = ks_no_shot;

namespace {

void ks_key(uint8_t ch, uint8_t scan) {
    KS_EVENT e;
    e.kind = KS_KEY;
    e.ch = ch;
    e.scan = scan;
    KS.events.push_back(e);
}

bool ks_two_ints(const std::string &args, int &x, int &y) {
    const char *p = args.c_str();
    char *end;
    long a = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    long b = std::strtol(p, &end, 10);
    if (end == p) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    x = static_cast<int>(a);
    y = static_cast<int>(b);
    return true;
}

// A named key, Ctrl or Alt with a named key that has such a code, or Ctrl with a letter.
bool ks_key_named(const std::string &body) {
    if (const KEY_NAMED *k = KEY_FIND(body)) {
        ks_key(k->ch, k->scan);
        return true;
    }
    if (body.size() == 6 && body.compare(0, 5, "Ctrl+") == 0 && body[5] >= 'A' && body[5] <= 'Z') {
        ks_key(static_cast<uint8_t>(body[5] - 'A' + 1), KEY_LETTER_SCAN[body[5] - 'A']);
        return true;
    }
    std::string_view view(body);
    bool ctrl = view.substr(0, 5) == "Ctrl+", alt = view.substr(0, 4) == "Alt+";
    const KEY_NAMED *k = ctrl ? KEY_FIND(view.substr(5)) : alt ? KEY_FIND(view.substr(4)) : nullptr;
    uint8_t code = !k ? 0 : ctrl ? k->ctrl : k->alt;
    if (code) ks_key(0, code);
    return code != 0;
}

bool ks_named(const std::string &body, std::string &error) {
    if (ks_key_named(body)) return true;
    size_t sp = body.find(' ');
    std::string word = body.substr(0, sp);
    std::string args = sp == std::string::npos ? "" : body.substr(sp + 1);
    static const struct { const char *word; int buttons; } mouse[] = {
        {"Click", 1}, {"RClick", 2}, {"MClick", 4}, {"Move", 0}};
    for (const auto &m : mouse)
        if (word == m.word) {
            KS_EVENT e;
            e.kind = KS_MOUSE;
            if (!ks_two_ints(args, e.x, e.y)) break;
            e.buttons = m.buttons;
            KS.events.push_back(e);
            return true;
        }
    if (word == "Shot" && !args.empty()) {
        KS_EVENT e;
        e.kind = KS_SHOT;
        e.path = args;
        KS.events.push_back(e);
        return true;
    }
    error = "unknown key script name {" + body + "}";
    return false;
}

}  // namespace

bool KS_PARSE(const std::string &text, std::string &error) {
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            ks_key(static_cast<uint8_t>(c), 0);
            i += 2;
        } else if (c == '{') {
            size_t close = text.find('}', i + 1);
            if (close == std::string::npos) {
                error = "unclosed { in key script";
                return false;
            }
            if (!ks_named(text.substr(i + 1, close - i - 1), error)) return false;
            i = close + 1;
        } else if (c == '}') {
            error = "lone } in key script (write }} for the key)";
            return false;
        } else {
            ks_key(CP866_FROM_CODE(CP866_UTF8_NEXT(text, i)), 0);
        }
    }
    return true;
}

bool KS_PENDING() { return KS.next < KS.events.size(); }

bool KS_PLAY_NEXT() {
    while (KS.next < KS.events.size()) {
        const KS_EVENT &e = KS.events[KS.next++];
        if (e.kind == KS_SHOT) {
            KS_SHOT_HOOK(e.path);
            continue;
        }
        if (e.kind == KS_KEY) {
            INPUT_PUSH_KEY(e.ch, e.scan);
        } else {
            INPUT.mouse_x = e.x;
            INPUT.mouse_y = e.y;
            INPUT.buttons_click = e.buttons;
        }
        return true;
    }
    return false;
}
