// Progress of long work on a message line of the panel: a label and a count, shown once
// the work has taken a quarter of a second and then every quarter second (on the clock
// of DEV_CLOCK_MS), so short work shows nothing and long work costs a few redraws a second.
#pragma once
#include <cstdint>
#include <string_view>

// Starts counting on message line `line` (1 .. 3) with the label (code page 866); a total
// above 0 is shown after the count as " из total".
void PROGRESS_BEGIN(int line, std::string_view label, int64_t total);
// The count so far; redraws the line when its time has come. Cheap enough to call often.
void PROGRESS_AT(int64_t done);
// Stops counting; the line keeps what it shows.
void PROGRESS_END();
// Milliseconds between showings.
inline constexpr int64_t PROGRESS_EVERY_MS = 250;
