// Tests: the screen device on the rasteriser, with keys from a key script.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/input.h"
#include "platform/keyscript.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "panel/dev.h"
#include "panel/font.h"
#include "view/view.h"

namespace ui_fixture {
inline int64_t clock_ms = 0;
inline bool ui_open(int, int) { return true; }
inline void ui_none() {}
// A script that runs dry fails the test and answers Escape so the code under test returns.
inline void ui_idle() {
    if (KS_PLAY_NEXT()) return;
    ADD_FAILURE() << "key script used up";
    INPUT_PUSH_KEY(27, 1);
}
inline int64_t ui_clock() { return clock_ms - clock_ms % 10; }
inline void ui_wait() { clock_ms += 10; }
}  // namespace ui_fixture

struct UI_FIXTURE : ::testing::Test {
    PLAT_BACKEND saved = PLAT;
    void start(int w, int h) {
        PLAT = PLAT_BACKEND{"test", ui_fixture::ui_open, ui_fixture::ui_none, ui_fixture::ui_none,
                            ui_fixture::ui_idle, ui_fixture::ui_clock, ui_fixture::ui_wait};
        RAST_INIT(w, h);
        INPUT_RESET();
        KS = KS_SCRIPT{};
        DEV_INSTALL_STUBS();
        DEV_START();
        FONT_LOAD();
        DEV_INSTALL_SCREEN();
        WID_INIT();
    }
    void SetUp() override { start(640, 480); }
    void keys(const std::string &script) {
        std::string err;
        ASSERT_TRUE(KS_PARSE(script, err)) << err;
    }
    void TearDown() override {
        EXPECT_FALSE(KS_PENDING()) << "key script not used up";
        KS = KS_SCRIPT{};
        INPUT_RESET();
        DEV_CLOSE();
        PLAT = saved;
        DEV_INSTALL_STUBS();
    }
};
