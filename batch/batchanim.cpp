// Batch animation of the cut: simulate --animate OUT.gif|OUT.png --pictures N --fps F, the part
// image at N evenly spaced moments of the machining with the cutter drawn where it stands.
#include "batch/batchanim.h"

#include <cmath>
#include <vector>

#include "platform/anim.h"
#include "platform/raster.h"
#include "base/kdr.h"
#include "base/rterr.h"
#include "sim/image.h"
#include "sim/pokaz.h"

int32_t BATCH_PICTURE_FRAME(int p, int pictures, int32_t last) {
    if (last <= 1) return 1;
    if (pictures <= 1 || p >= pictures - 1) return last;
    double at = static_cast<double>(p) * (last - 1) / (pictures - 1);
    return 1 + static_cast<int32_t>(std::nearbyint(at));
}

int BATCH_ANIMATE_CHECK(const BATCH_MACHINE_T &m, const BATCH_SIMULATE_T &s) {
    if (ANIM_KIND_OF(s.animate) < 0) {
        BATCH_SAY(s.animate + ": --animate writes .gif or .png (animated PNG)");
        return BATCH_USAGE;
    }
    if (s.pictures < 1 || s.pictures > BATCH_PICTURES_MAX) {
        BATCH_SAY("--pictures wants 1 .. " + std::to_string(BATCH_PICTURES_MAX));
        return BATCH_USAGE;
    }
    if (s.fps < 1 || s.fps > BATCH_FPS_MAX) {
        BATCH_SAY("--fps wants 1 .. " + std::to_string(BATCH_FPS_MAX));
        return BATCH_USAGE;
    }
    if (m.envelope) {
        BATCH_SAY("--animate machines move by move with the program's own sweep; --method envelope cannot be animated");
        return BATCH_USAGE;
    }
    return BATCH_OK;
}

int BATCH_ANIMATE(const BATCH_MACHINE_T &m, const BATCH_SIMULATE_T &s) {
    BATCH_BUILD_BLANK(m);
    BATCH_PART_SCREEN(s);
    // Every picture starts from the screen the part image is drawn on, as the --png one does.
    std::vector<uint8_t> screen = RAST.pix;
    uint8_t rgb[16][3];
    for (int i = 0; i < 16; ++i) RAST_RGB(i, rgb[i]);
    ANIM_T a;
    int kind = ANIM_KIND_OF(s.animate);
    if (!ANIM_OPEN(a, s.animate, kind, RAST.width, RAST.height, rgb, s.pictures, s.fps)) {
        ANIM_CLOSE(a);
        BATCH_PART_SCREEN_END();
        BATCH_SAY("cannot write " + s.animate);
        return RT_DISK_WRITE;
    }
    POKAZ_BEGIN(0);  // forward only: no checkpoints
    BATCH_BAR_BEGIN("animating", s.pictures);
    for (int p = 0; p < s.pictures && a.ok; ++p) {
        POKAZ_GOTO(BATCH_PICTURE_FRAME(p, s.pictures, POKAZ.last));
        RAST.pix = screen;
        RIS_DET();
        POKAZ_CUTTER(POKAZ.frame);
        ANIM_ADD(a, RAST.pix.data());
        BATCH_BAR_STEP(p + 1);
    }
    BATCH_BAR_END();
    POKAZ_GOTO(POKAZ.last);
    POKAZ_END();
    BATCH_PART_SCREEN_END();
    if (!ANIM_CLOSE(a)) {
        BATCH_SAY("cannot write " + s.animate);
        return RT_DISK_WRITE;
    }
    return BATCH_OK;
}
