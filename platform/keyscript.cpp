// Key scripts: keys, mouse events and screenshots typed into the program.
#include "platform/keyscript.h"

#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "base/cp866.h"

KS_SCRIPT KS;

static bool ks_no_shot(const std::string &) { return false; }
bool (*KS_SHOT_HOOK)(const std::string &path) = ks_no_shot;

namespace {

struct KS_NAMED {
    const char *name;
    uint8_t ch, scan;
};

// Named keys as a PC keyboard delivers them: a character with its scan code,
// or 0 and the scan code for an extended key.
const KS_NAMED KS_NAMES[] = {
    {"Enter", 13, 28},     {"Esc", 27, 1},          {"Tab", 9, 15},         {"Bksp", 8, 14},
    {"Space", 32, 57},     {"Up", 0, 72},           {"Down", 0, 80},        {"Left", 0, 75},
    {"Right", 0, 77},      {"Home", 0, 71},         {"End", 0, 79},         {"PgUp", 0, 73},
    {"PgDn", 0, 81},       {"Del", 0, 83},          {"Ins", 0, 82},         {"F1", 0, 59},
    {"F2", 0, 60},         {"F3", 0, 61},           {"F4", 0, 62},          {"F5", 0, 63},
    {"F6", 0, 64},         {"F7", 0, 65},           {"F8", 0, 66},          {"F9", 0, 67},
    {"F10", 0, 68},        {"Ctrl+Up", 0, 141},     {"Ctrl+Down", 0, 145},  {"Ctrl+Left", 0, 115},
    {"Ctrl+Right", 0, 116}, {"Alt+Up", 0, 152},     {"Alt+Down", 0, 160},   {"Alt+Left", 0, 155},
    {"Alt+Right", 0, 157},
};

// Scan codes of the letter keys A .. Z (used for Ctrl+letter).
const uint8_t KS_LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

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

bool ks_named(const std::string &body, std::string &error) {
    for (const KS_NAMED &k : KS_NAMES)
        if (body == k.name) {
            ks_key(k.ch, k.scan);
            return true;
        }
    if (body.size() == 6 && body.compare(0, 5, "Ctrl+") == 0 && body[5] >= 'A' && body[5] <= 'Z') {
        ks_key(static_cast<uint8_t>(body[5] - 'A' + 1), KS_LETTER_SCAN[body[5] - 'A']);
        return true;
    }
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
