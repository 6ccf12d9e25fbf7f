// The load's warnings on the message lines: after a load, and again on the main menu's key.
#include "shell/rdshow.h"

#include "platform/keys.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "panel/dev.h"
#include "panel/msg.h"

namespace {

const size_t RD_PAGE = 4;  // message lines of the panel

// One key; an extended key is taken whole. True for Escape.
bool rd_show_key() {
    uint8_t key = DEV_READKEY();
    if (key == 0) DEV_READKEY();
    return key == KEY_ESC;
}

}  // namespace

std::vector<std::string> RD_SHOW_LINES() {
    std::vector<std::string> lines;
    std::string summary = RD_SUMMARY();
    if (!summary.empty()) lines.push_back(summary);
    for (const std::string &t : RD_LOAD.told) lines.push_back(t.empty() || t[0] != ' ' ? " " + t : t);
    return lines;
}

void RD_SHOW(bool asked) {
    std::vector<std::string> lines = RD_SHOW_LINES();
    if (lines.empty()) {
        if (!asked) return;
        SOOBSH(0, T866(" Замечаний при вводе нет"));
        rd_show_key();
        return;
    }
    size_t at = 0;
    while (at < lines.size()) {
        size_t left = lines.size() - at;
        // A page that is not the last gives its fourth line to what follows.
        size_t take = left <= RD_PAGE ? left : RD_PAGE - 1;
        for (size_t i = 0; i < take; ++i) SOOBSH(static_cast<int>(i), lines[at + i]);
        at += take;
        if (at < lines.size()) {
            std::string more(T866(" ... еще "));
            more += std::to_string(lines.size() - at);
            more += T866(": любая клавиша, Esc - конец");
            SOOBSH(static_cast<int>(RD_PAGE - 1), more);
        }
        if (rd_show_key()) return;
    }
}
