// Batch animation of the cut: simulate --animate OUT.gif|OUT.png --pictures N --fps F, the part
// image at N evenly spaced moments of the machining with the cutter drawn where it stands.
#pragma once
#include <cstdint>

#include "batch/batch.h"

inline constexpr int BATCH_PICTURES_MAX = 10000;  // pictures an animation may have
inline constexpr int BATCH_FPS_MAX = 100;         // pictures a second at most

// Frame shown by picture p (0 .. pictures - 1) of a program of last frames: the first picture
// before any move (frame 1), the last the finished part, the others evenly between.
int32_t BATCH_PICTURE_FRAME(int p, int pictures, int32_t last);
// The options of an animation checked before anything is loaded: BATCH_OK, or BATCH_USAGE
// after a message (unknown extension, counts out of range, the envelope method).
int BATCH_ANIMATE_CHECK(const BATCH_MACHINE_T &m, const BATCH_SIMULATE_T &s);
// Builds the blank and machines the loaded program picture by picture, writing s.animate;
// the map ends finished. BATCH_OK or the run-time error of a file that cannot be written.
int BATCH_ANIMATE(const BATCH_MACHINE_T &m, const BATCH_SIMULATE_T &s);
