// Progress of long work on a message line of the panel.
#include "panel/progress.h"

#include <string>

#include "base/cp866.h"
#include "base/numfmt.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "platform/plat.h"

namespace {

struct PROGRESS_T {
    bool on = false;
    int line = 1;
    std::string label;
    int64_t total = 0;
    int64_t due = 0;  // clock reading at which the line is shown next
};
PROGRESS_T progress;

}  // namespace

void PROGRESS_BEGIN(int line, std::string_view label, int64_t total) {
    progress.on = true;
    progress.line = line < 1 ? 1 : line > 3 ? 3 : line;
    progress.label = std::string(label);
    progress.total = total;
    progress.due = DEV_CLOCK_MS() + PROGRESS_EVERY_MS;
}

void PROGRESS_AT(int64_t done) {
    if (!progress.on) return;
    int64_t now = DEV_CLOCK_MS();
    // The clock is the time of day: past midnight it starts again from 0.
    if (now < progress.due && progress.due - now <= PROGRESS_EVERY_MS) return;
    progress.due = now + PROGRESS_EVERY_MS;
    std::string text = progress.label + NUM_INT(done, 1);
    if (progress.total > 0) text += std::string(T866(" из ")) + NUM_INT(progress.total, 1);
    SOOBSH(progress.line, text);
    PLAT.pump();  // the window shows it now, and takes the events that waited meanwhile
}

void PROGRESS_END() { progress.on = false; }
