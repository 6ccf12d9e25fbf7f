// The real program headless: the playback of the machining on Ctrl+P paused, stepped, jumped,
// left and run out against "Расчет детали" of the program cut short, and torvelina-cli's
// animation of the cut read back picture by picture.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"

namespace {

// Lines 1 .. 3 reach the corners of the toolpath's plan, so every program cut short after
// them gets the same blank; then a pocket, a ramp and a raster of varying depth.
std::vector<std::string> program_lines() {
    std::vector<std::string> l = {"N1 G0 X0 Y0 Z5", "N2 X100 Y60", "N3 X0 Y0", "N4 G1 Z-5 F100", "N5 X60",
                                  "N6 Y40", "N7 X0", "N8 Y0", "N9 G0 Z5", "N10 X80 Y10", "N11 G1 Z-8 F200",
                                  "N12 X100 Y50 Z-2"};
    for (int k = 0; k < 36; ++k) {
        int n = 13 + k;
        double x = 10 + (k % 2 ? 70 : 0), y = 45 + k * 0.4, z = -1 - (k % 5);
        std::ostringstream s;
        s << "N" << n << " X" << x << " Y" << y << " Z" << z << (k % 3 == 0 ? " F300" : "");
        l.push_back(s.str());
    }
    l.push_back("N49 G0 Z5");
    return l;
}
const int LINES = 49;

std::string program(int lines) {
    std::vector<std::string> l = program_lines();
    std::string s;
    for (int k = 0; k < lines && k < int(l.size()); ++k) s += l[k] + "\r\n";
    return s;
}

struct PlayRun : ::testing::Test {
    TEST_TMPDIR tmp{"pokaz-e2e"};
    std::string dir = tmp.path.string();
    // Runs the program of the first `lines` lines with the key script; the dump, trace and
    // screenshot land under the tag.
    E2E_RUN run(const std::string &tag, const std::string &keys, int lines = LINES) {
        E2E_WRITE(dir + "/PART.CNC", program(lines));
        return E2E_TORVELINA(dir, keys,
                             "--trace-text " + tag + ".txt --dump-hmap " + tag + ".map --screenshot " + tag +
                                 ".png PART.CNC");
    }
    std::string dump(const std::string &tag) { return E2E_READ(dir + "/" + tag + ".map"); }
    std::string trace(const std::string &tag) { return E2E_READ(dir + "/" + tag + ".txt"); }
    // The frame the last playback message named, 0 for none.
    int last_frame(const std::string &tag) {
        std::string t = trace(tag);
        std::regex re(" Кадр ([0-9]+) из ([0-9]+)");
        int n = 0;
        for (auto it = std::sregex_iterator(t.begin(), t.end(), re); it != std::sregex_iterator(); ++it)
            n = std::stoi((*it)[1]);
        return n;
    }
    // The map "Расчет детали" makes of the program cut after frame n (one frame a line).
    std::string reference(int n, const std::string &first_keys = "") {
        std::string tag = "ref" + std::to_string(n);
        E2E_RUN r = run(tag, first_keys + "5]{Enter}", n);
        EXPECT_EQ(r.status, 3) << r.err;
        return dump(tag);
    }
};

TEST_F(PlayRun, PausedAtAFrameTheMapIsTheShortProgramsCellForCell) {
    for (int n : {2, 3, 11, 30, LINES}) {
        std::string tag = "k" + std::to_string(n);
        // K, or the Cyrillic letter on its key.
        std::string key = n == 11 ? "л" : n == 30 ? "Л" : "K";
        E2E_RUN r = run(tag, "{Ctrl+P}]{Enter}" + key + std::to_string(n) + "{Enter}");
        ASSERT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("key script exhausted"), std::string::npos);
        EXPECT_EQ(last_frame(tag), n);
        EXPECT_NE(trace(tag).find(" Кадр =  "), std::string::npos) << n;
        EXPECT_NE(trace(tag).find("PART.CNC, строка " + std::to_string(n)), std::string::npos) << n;
        std::string got = dump(tag);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got == reference(n)) << "frame " << n;
    }
    // Frame 1 is the blank itself: every inner cell at the top.
    E2E_RUN r = run("k1", "{Ctrl+P}]{Enter}K1{Enter}");
    ASSERT_EQ(r.status, 3) << r.err;
    std::istringstream in(dump("k1"));
    int nx, ny, nz, h0, valid, cap;
    double f;
    in >> nx >> ny;
    for (int k = 0; k < 9; ++k) in >> f;
    in >> nz >> h0 >> valid >> cap;
    EXPECT_EQ(valid, 1);
    int below = 0;
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            int h;
            in >> h;
            bool ring = i == 1 || j == 1 || i == nx || j == ny;
            below += ring ? h != 0 : h != h0;
        }
    EXPECT_EQ(below, 0);
}

TEST_F(PlayRun, TheFrameShownIsThePartImageWithTheCutterOverIt) {
    // The toolpath hidden in both, so that only the cutter tells the pictures apart.
    E2E_RUN r = run("shot", "4{Ctrl+P}]{Enter}K30{Enter}");
    ASSERT_EQ(r.status, 3) << r.err;
    reference(30, "4");
    PNG_IMAGE_RGB play, part;
    ASSERT_TRUE(PNG_LOAD(dir + "/shot.png", play));
    ASSERT_TRUE(PNG_LOAD(dir + "/ref30.png", part));
    int differ = 0, not_white = 0;
    for (int y = 0; y < 423; ++y)
        for (int x = 0; x < 640; ++x)
            if (play.at(x, y) != part.at(x, y)) {
                ++differ;
                not_white += play.at(x, y) != 0xFFFFFF;
            }
    EXPECT_GT(differ, 50);
    EXPECT_EQ(not_white, 0);
}

TEST_F(PlayRun, StepsBackAndForthReturnTheSameMap) {
    E2E_RUN a = run("back", "{Ctrl+P}]{Enter}K30{Enter}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Right}{Right}");
    ASSERT_EQ(a.status, 3) << a.err;
    EXPECT_EQ(last_frame("back"), 25);
    E2E_RUN b = run("k25", "{Ctrl+P}]{Enter}K25{Enter}");
    ASSERT_EQ(b.status, 3) << b.err;
    EXPECT_TRUE(dump("back") == dump("k25"));
    // Down to the first frame and past it, then up again; End and Home.
    std::string keys = "{Ctrl+P}]{Enter}K3{Enter}{Left}{Left}{Left}{Left}{Right}{Right}{End}{Home}{Right}{Right}";
    E2E_RUN c = run("edge", keys);
    ASSERT_EQ(c.status, 3) << c.err;
    EXPECT_EQ(last_frame("edge"), 3);
    EXPECT_TRUE(dump("edge") == reference(3));
    E2E_RUN d = run("end", "{Ctrl+P}]{Enter}{End}");
    ASSERT_EQ(d.status, 3) << d.err;
    EXPECT_EQ(last_frame("end"), LINES);
    EXPECT_TRUE(dump("end") == reference(LINES));
}

TEST_F(PlayRun, EscapeLeavesThePartAsMachinedSoFarInTheMainMenu) {
    E2E_RUN r = run("esc", "4{Ctrl+P}]{Enter}K20{Enter}{Esc}");
    ASSERT_EQ(r.status, 3) << r.err;
    std::string want = reference(20, "4");
    EXPECT_TRUE(dump("esc") == want);
    // Back in the main menu, whose header comes after the playback's last message.
    std::string t = trace("esc");
    size_t played = t.rfind(" Кадр 20 из");
    ASSERT_NE(played, std::string::npos);
    EXPECT_NE(t.find("Расчет детали", played), std::string::npos);
    PNG_IMAGE_RGB after, part;
    ASSERT_TRUE(PNG_LOAD(dir + "/esc.png", after));
    ASSERT_TRUE(PNG_LOAD(dir + "/ref20.png", part));
    int differ = 0;
    for (int y = 0; y < 423; ++y)
        for (int x = 0; x < 640; ++x) differ += after.at(x, y) != part.at(x, y);
    EXPECT_EQ(differ, 0) << "the picture after Esc is the part image without the cutter";
}

TEST_F(PlayRun, ARunningPlaybackStopsWhereTheScriptRunsOut) {
    // Each event that is no key lets one picture pass; PgUp doubles the segments a picture.
    E2E_RUN r = run("run", "{Ctrl+P}]{Enter}{Move 0 0}{Move 0 0}{Move 0 0}");
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(last_frame("run"), 4);
    EXPECT_TRUE(dump("run") == reference(4));
    E2E_RUN f = run("fast", "{Ctrl+P}]{Enter}{PgUp}{PgUp}{Move 0 0}{Move 0 0}{PgDn}{Move 0 0}");
    ASSERT_EQ(f.status, 3) << f.err;
    EXPECT_EQ(last_frame("fast"), 1 + 4 + 4 + 2);
    EXPECT_NE(trace("fast").find("перемещений за картинку 4"), std::string::npos);
    EXPECT_TRUE(dump("fast") == reference(11));
    // Space pauses (pictures no longer pass) and resumes.
    E2E_RUN s = run("space", "{Ctrl+P}]{Enter}{Move 0 0}{Space}{Move 0 0}{Move 0 0}{Space}{Move 0 0}");
    ASSERT_EQ(s.status, 3) << s.err;
    EXPECT_EQ(last_frame("space"), 3);
    EXPECT_NE(trace("space").find(" Пауза"), std::string::npos);
    // Running to the end, it stays there paused.
    std::string many = "{Ctrl+P}]{Enter}";
    for (int k = 0; k < LINES + 5; ++k) many += "{Move 0 0}";
    E2E_RUN e = run("all", many);
    ASSERT_EQ(e.status, 3) << e.err;
    EXPECT_EQ(last_frame("all"), LINES);
    EXPECT_TRUE(dump("all") == reference(LINES));
}

TEST_F(PlayRun, AMoveOfAContinuationFileNamesThatFileAndItsLine) {
    std::vector<std::string> l = program_lines();
    std::string first, rest;
    for (int k = 0; k < LINES; ++k) (k < 20 ? first : rest) += l[k] + "\r\n";
    E2E_WRITE(dir + "/PART-A.CNC", rest);
    E2E_WRITE(dir + "/PART.CNC", first);
    E2E_RUN r = E2E_TORVELINA(dir, "{Ctrl+P}]{Enter}K30{Enter}", "--trace-text cont.txt PART.CNC");
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(trace("cont").find(" Кадр 30 из 49  PART-A.CNC, строка 10  F"), std::string::npos);
}

TEST_F(PlayRun, LeavingTheCornerPickOrTheStepLeavesTheMenu) {
    E2E_RUN a = run("pick", "{Ctrl+P}{Esc}");
    ASSERT_EQ(a.status, 3) << a.err;
    EXPECT_EQ(last_frame("pick"), 0);
    EXPECT_EQ(dump("pick").substr(0, 4), "0 0 ");
    E2E_RUN b = run("step", "{Ctrl+P}]{Esc}");
    ASSERT_EQ(b.status, 3) << b.err;
    EXPECT_EQ(last_frame("step"), 0);
}

// ---- torvelina-cli simulate --animate

// The colours of a PNG screenshot by palette index, from a GIF's colour table.
std::vector<unsigned> gif_colours(GifFileType *g) {
    std::vector<unsigned> c;
    for (int i = 0; i < g->SColorMap->ColorCount; ++i) {
        const GifColorType &k = g->SColorMap->Colors[i];
        c.push_back((unsigned(k.Red) << 16) | (unsigned(k.Green) << 8) | k.Blue);
    }
    return c;
}

// Picture k of a GIF composed over the pictures before it, as colours.
std::vector<unsigned> gif_picture(GifFileType *g, int upto) {
    std::vector<unsigned> colours = gif_colours(g);
    std::vector<uint8_t> canvas(size_t(g->SWidth) * g->SHeight, 0);
    for (int k = 0; k <= upto; ++k) {
        const SavedImage &s = g->SavedImages[k];
        const GifImageDesc &d = s.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) canvas[size_t(d.Top + y) * g->SWidth + d.Left + x] = s.RasterBits[size_t(y) * d.Width + x];
    }
    std::vector<unsigned> out;
    for (uint8_t i : canvas) out.push_back(colours[i]);
    return out;
}

// Pixels of the picture that differ from the PNG, and of those the ones not white.
void compare(const std::vector<unsigned> &pic, const PNG_IMAGE_RGB &png, int &differ, int &not_white) {
    differ = not_white = 0;
    for (int y = 0; y < png.h; ++y)
        for (int x = 0; x < png.w; ++x)
            if (pic[size_t(y) * png.w + x] != png.at(x, y)) {
                ++differ;
                not_white += pic[size_t(y) * png.w + x] != 0xFFFFFF;
            }
}

TEST_F(PlayRun, TheGifHoldsEveryPictureTheLastTheFinishedPartWithTheCutter) {
    E2E_WRITE(dir + "/PART.CNC", program(LINES));
    const std::string blank = " --blank=-20,-20,-50,120,80,0";
    E2E_RUN r = E2E_CLI(dir, "simulate PART.CNC --animate cut.gif --pictures 7 --fps 5 --png part.png" + blank);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("animating"), std::string::npos) << "no progress bar off a terminal";
    int err = 0;
    GifFileType *g = DGifOpenFileName((dir + "/cut.gif").c_str(), &err);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    EXPECT_EQ(g->ImageCount, 7);
    ASSERT_NE(g->SColorMap, nullptr);
    EXPECT_EQ(g->SColorMap->ColorCount, 16);
    // The screen's colours: the shading ramp of the part image, white for 15.
    std::vector<unsigned> colours = gif_colours(g);
    auto level = [](int v) { return unsigned(std::lround(v * 255.0 / 63)); };
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(colours[k], (level(4 * k) << 16) | (level(4 * k) << 8) | level(60 - 4 * k));
    EXPECT_EQ(colours[15], 0xFFFFFFu);
    PNG_IMAGE_RGB part;
    ASSERT_TRUE(PNG_LOAD(dir + "/part.png", part));
    int differ, not_white;
    compare(gif_picture(g, 6), part, differ, not_white);
    EXPECT_GT(differ, 50) << "the cutter is drawn";
    EXPECT_EQ(not_white, 0);
    // Picture 3 of 7 shows frame 1 + round(3 * 48 / 6) = 25: the program cut short there.
    std::vector<unsigned> middle = gif_picture(g, 3);
    DGifCloseFile(g, &err);
    E2E_WRITE(dir + "/SHORT.CNC", program(25));
    ASSERT_EQ(E2E_CLI(dir, "simulate SHORT.CNC --png short.png" + blank).status, 0);
    PNG_IMAGE_RGB shortened;
    ASSERT_TRUE(PNG_LOAD(dir + "/short.png", shortened));
    compare(middle, shortened, differ, not_white);
    EXPECT_GT(differ, 50);
    EXPECT_EQ(not_white, 0);
}

TEST_F(PlayRun, TheAnimatedPngCountsItsPicturesInAcTL) {
    E2E_WRITE(dir + "/PART.CNC", program(LINES));
    E2E_RUN r = E2E_CLI(dir, "simulate PART.CNC --animate cut.png --pictures 12 --screen 320x240");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string b = E2E_READ(dir + "/cut.png");
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
               (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
    };
    int fctl = 0, frames = -1;
    for (size_t at = 8; at + 8 <= b.size(); at += 12 + u32(at)) {
        std::string type = b.substr(at + 4, 4);
        if (type == "acTL") frames = int(u32(at + 8));
        fctl += type == "fcTL";
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(fctl, 12);
    // Read as a plain PNG it is the first picture: the untouched blank at the screen's size.
    PNG_IMAGE_RGB first;
    ASSERT_TRUE(PNG_LOAD(dir + "/cut.png", first));
    EXPECT_EQ(first.w, 320);
    EXPECT_EQ(first.h, 240);
}

TEST_F(PlayRun, AnimationOptionsThatCannotWorkAreRefused) {
    E2E_WRITE(dir + "/PART.CNC", program(LINES));
    struct {
        const char *args, *says;
    } cases[] = {
        {"--animate cut.bmp", ".gif or .png"},
        {"--animate cut.gif --method envelope", "cannot be animated"},
        {"--pictures 5", "belong to --animate"},
        {"--animate cut.gif --pictures 0", "pictures"},
        {"--animate cut.gif --fps 1000", "fps"},
    };
    for (auto c : cases) {
        E2E_RUN r = E2E_CLI(dir, std::string("simulate PART.CNC ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_FALSE(std::ifstream(dir + "/cut.gif").good());
    E2E_RUN r = E2E_CLI(dir, "simulate PART.CNC --animate no/such/cut.gif");
    EXPECT_EQ(r.status, 101) << r.err;
}

}  // namespace
