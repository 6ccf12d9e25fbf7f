// The real program headless at three screen sizes: banner, format menu, main menu, prompt.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"

namespace {

const unsigned BLUE9 = 0x0000FF;  // colour 9 of the standard palette: button edges and frame
const unsigned WHITE = 0xFFFFFF;

struct Screens : ::testing::TestWithParam<std::pair<int, int>> {
    TEST_TMPDIR tmp{"screens"};
    std::string dir = tmp.path.string();
};

TEST_P(Screens, BannerFormatMenuMainMenuAndPromptFollowTheLayout) {
    auto [w, h] = GetParam();
    E2E_WRITE(dir + "/PART.N33", "N10 G1 X1000 F520\r\nN20 Y1000\r\n");
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    E2E_RUN r = E2E_TORVELINA(dir, "{Shot menu.png}{Esc}{Shot prompt.png}0",
                              "--screen " + size + " --trace-text trace.txt PART.N33");
    ASSERT_EQ(r.status, 0) << r.err;
    PNG_IMAGE_RGB menu;
    ASSERT_TRUE(PNG_LOAD(dir + "/menu.png", menu));
    ASSERT_EQ(menu.w, w);
    ASSERT_EQ(menu.h, h);
    int max_x = w - 1, max_y = h - 1;
    int th = max_y / 50 < 9 ? 7 : max_y / 50 - 2, lp = th + 6, ph = 4 * th + 28;
    int col = (max_x - ph) / 3, top = max_y - ph;
    // Light edge of item button 1: vertical at x = 0 from its top row, in colour 9.
    EXPECT_EQ(menu.at(0, top + lp + 3), BLUE9);
    // Left edge of the middle column of buttons and of the pad.
    EXPECT_EQ(menu.at(col, top + 2 * lp + 4), BLUE9);
    EXPECT_EQ(menu.at(3 * col, top + 5), BLUE9);
    // Inside a button, away from text: the panel background.
    EXPECT_EQ(menu.at(col - 3, top + lp + 4), 0u);

    std::string trace = E2E_READ(dir + "/trace.txt");
    // The main menu header: name, frame count 4 wide, time 5.1, length rounded 3 wide
    // (the totals run from frame 1, so the move from the origin is not counted).
    EXPECT_NE(trace.find("Файл PART.N33 Кадров   2 Время  0.5 Длина 10"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" 4 Убрать траекторию"), std::string::npos);
    EXPECT_NE(trace.find("\t 1 - Другой файл, 0 - Выход"), std::string::npos);
    PNG_IMAGE_RGB prompt;
    ASSERT_TRUE(PNG_LOAD(dir + "/prompt.png", prompt));
    // The prompt clears the panel: the button edges are gone and its text is white.
    EXPECT_NE(prompt.at(0, top + lp + 3), BLUE9);
    bool white = false;
    for (int x = 1; x < 60 && !white; ++x)
        for (int y = top + 1; y <= top + lp; ++y) white = white || prompt.at(x, y) == WHITE;
    EXPECT_TRUE(white);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(640, 350),
                                           std::make_pair(800, 600)));

TEST(ScreensE2E, FormatMenuShowsItsTitleAndItems) {
    TEST_TMPDIR tmp("format");
    std::string dir = tmp.path.string();
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string t = E2E_READ(dir + "/trace.txt");
    EXPECT_NE(t.find("\t Т О Р В Е Л И Н А\n"), std::string::npos);
    EXPECT_NE(t.find("\t 8 Ввод из файла .TRM\n"), std::string::npos);
}

TEST(ScreensE2E, ItemFourTogglesItsText) {
    TEST_TMPDIR tmp("toggle");
    std::string dir = tmp.path.string();
    E2E_WRITE(dir + "/PART.N33", "N10 G1 X1000\r\n");
    E2E_RUN r = E2E_TORVELINA(dir, "44{Esc}0", "--trace-text trace.txt PART.N33");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string t = E2E_READ(dir + "/trace.txt");
    size_t first = t.find(" 4 Убрать траекторию");
    size_t show = t.find(" 4 Показать траекторию", first);
    size_t again = t.find(" 4 Убрать траекторию", show == std::string::npos ? first + 1 : show);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(show, std::string::npos);
    EXPECT_NE(again, std::string::npos);
}

TEST(ScreensE2E, FiveDigitFrameCountGrowsPastItsWidth) {
    TEST_TMPDIR tmp("count");
    std::string dir = tmp.path.string();
    std::string prog;
    for (int i = 0; i < 12345; ++i) prog += "G1 X1\n";
    E2E_WRITE(dir + "/BIG.CNC", prog);
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "--trace-text trace.txt BIG.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(E2E_READ(dir + "/trace.txt").find(" Кадров12345 Время"), std::string::npos);
}

}  // namespace
