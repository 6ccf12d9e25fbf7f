// Playback of the machining: the toolpath machined into the height map frame by frame, with
// checkpoints of the map for stepping back, the cutter drawn where it stands, and the
// main-menu command that shows it all at a steady rate.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr int64_t POKAZ_MARK_BUDGET = int64_t{64} << 20;  // bytes all checkpoints may take
inline constexpr int POKAZ_PICTURE_MS = 40;                     // 25 pictures a second
inline constexpr int32_t POKAZ_SPEED_MAX = int32_t{1} << 24;    // segments per picture at most

struct POKAZ_STATE_T {
    int32_t frame = 1;     // frames 1 .. frame are machined into the map
    int32_t last = 1;      // the program's last frame (KDR_COUNT when the playback began, at least 1)
    int tool = -1;         // cutter set up in FREZA_PROF, -1 none
    int32_t interval = 1;  // C: checkpoint j (1, 2, ...) holds the map at frame 1 + j * C
    std::vector<std::vector<int16_t>> marks;  // checkpoint j at marks[j - 1]; empty until passed
    int32_t speed = 1;     // segments machined per picture
    bool running = false;  // pictures follow each other; false while paused
};
extern POKAZ_STATE_T POKAZ;

// Starts on the blank just built: frame 1, checkpoints sized so that they all fit in budget
// bytes (C = 1 when every frame fits, the blank alone when not even one map does).
void POKAZ_BEGIN(int64_t budget = POKAZ_MARK_BUDGET);
// Brings the map to the cut of frames 1 .. n (n held to 1 .. last): on from where it is, or
// from the nearest checkpoint at or before n, so no move costs more than C segments back.
void POKAZ_GOTO(int32_t n);
// The checkpoints given back.
void POKAZ_END();
// The cutter of frame n drawn in colour 15 with its tip at the frame's point, in the current view.
void POKAZ_CUTTER(int32_t n);
// The picture of the playback: the view redrawn with the part as machined so far, the cutter
// of the current frame over it, and the message lines (frame, file and line, feed, speed, keys).
void POKAZ_PICTURE();
// The speed the playback starts with: a power of two that plays segments in about 30 s.
int32_t POKAZ_START_SPEED(int32_t segments);
// Main-menu command (Ctrl+P): corners and step as "Расчет детали" asks them, the blank, then
// the machining played picture by picture under the keys Space, Left, Right, PgUp, PgDn, K,
// Home, End and Esc and the view commands; Esc leaves the part as machined so far shown.
void POKAZ_OBR();
