// compare and torvelina --model run as users run them: a program that cuts 0.3 too deep in one
// place and leaves 0.5 in another against its model, the exit statuses, the JSON object, the
// pictures' colours, and the interactive program's message line, inspection and part image.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/stl_fixture.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

// Flat D10 (cutter 2) along Y 50 at Z -5, dipping to -5.3 from X 40 to 50 (line 6, frame 5),
// then along Y 70 at -4.5: 0.5 left. The design: floors at -5 under both passes.
const char *const POCKET =
    "G0 X45 Y50 Z5\r\nG0 X10 Y50 Z5\r\nT2\r\nG1 Z-5 F100\r\nG1 X40\r\nG1 Z-5.3\r\nG1 X50\r\nG1 Z-5\r\nG1 X90\r\n"
    "G0 Z5\r\nG0 X10 Y70\r\nG1 Z-4.5\r\nG1 X90\r\nG0 Z5\r\n";
const char *const BLANK = " --blank 0,0,-20,100,100,0 --step 0.5";

std::vector<STL_TRI> pocket_model(float x0 = 20, float half = 4) {
    std::vector<STL_TRI> t;
    STL_FIXTURE_RECT(t, x0, 50 - half, 80, 50 + half, -5);
    STL_FIXTURE_RECT(t, 20, 66, 80, 74, -5, true);  // normals that disagree
    return t;
}

struct CompareE2E : ::testing::Test {
    TEST_TMPDIR tmp{"compare-e2e"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        ASSERT_TRUE(fs::exists(E2E_CLI_BIN())) << E2E_CLI_BIN();
        E2E_WRITE(dir + "/POCKET.CNC", POCKET);
        E2E_WRITE(dir + "/far.cnc", "G0 X500 Y500 Z5\r\nT2\r\nG1 Z-5 F100\r\nG1 X510\r\n");
        E2E_WRITE(dir + "/model.stl", STL_FIXTURE_ASCII(pocket_model()));
        E2E_WRITE(dir + "/model-bin.stl", STL_FIXTURE_BINARY(pocket_model(), "solid binary after all"));
        E2E_WRITE(dir + "/bad.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2 three\n");
    }
};

struct STATUS_CASE {
    const char *name, *args;
    int status;
    const char *err;
};

const STATUS_CASE STATUS_CASES[] = {
    {"gouge_deeper_than_tolerance", "compare --model model.stl POCKET.CNC", 1, ""},
    {"binary_model_same_verdict", "compare --model model-bin.stl POCKET.CNC", 1, ""},
    {"tolerance_above_the_gouge", "compare --model model.stl --tolerance 0.31 POCKET.CNC", 0, ""},
    {"stamping_sees_it_too", "compare --model model.stl --method stamp POCKET.CNC", 1, ""},
    {"model_missing", "compare --model none.stl POCKET.CNC", 2, "cannot open none.stl"},
    {"model_malformed", "compare --model bad.stl POCKET.CNC", 106, "bad.stl line 4"},
    {"model_option_missing", "compare POCKET.CNC", 2, "--model"},
    {"model_outside_the_blank", "compare --model model.stl --model-offset 500,0,0 POCKET.CNC", 2,
     "the model lies outside the blank"},
    {"offset_two_numbers", "compare --model model.stl --model-offset 1,2 POCKET.CNC", 2, "--model-offset"},
    {"tolerance_negative", "compare --model model.stl --tolerance -1 POCKET.CNC", 2, "--tolerance"},
    {"program_missing", "compare --model model.stl NOSUCH.CNC", 2, "cannot open NOSUCH.CNC"},
    {"touches_nothing", "compare --model model.stl far.cnc", 0, "the program touches nothing"},  // 500 off the blank
};

class CompareStatus : public CompareE2E, public ::testing::WithParamInterface<STATUS_CASE> {};

TEST_P(CompareStatus, ExitStatusContract) {
    const STATUS_CASE &c = GetParam();
    E2E_RUN r = E2E_CLI(dir, std::string(c.args) + BLANK);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareStatus, ::testing::ValuesIn(STATUS_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CompareE2E, JsonReportsThePlantedGougeAndExcess) {
    E2E_RUN r = E2E_CLI(dir, std::string("compare --json --model model.stl POCKET.CNC") + BLANK);
    ASSERT_EQ(r.status, 1) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    for (const char *key : {"gouge_depth", "gouge_x", "gouge_y", "gouge_z", "gouge_frame", "gouge_line", "excess_height",
                            "excess_x", "excess_y", "gouge_area", "gouge_volume", "excess_area", "excess_volume",
                            "tolerance", "step", "cells"})
        EXPECT_TRUE(j.contains(key) && j[key].is_number()) << key;
    EXPECT_NEAR(j["gouge_depth"].get<double>(), 0.3, 0.01);
    EXPECT_NEAR(j["gouge_z"].get<double>(), -5.3, 0.01);
    double gx = j["gouge_x"], gy = j["gouge_y"];
    EXPECT_TRUE(gx >= 35 && gx <= 55) << gx;  // under the dip, within the cutter's radius
    EXPECT_TRUE(gy >= 46 && gy <= 54) << gy;
    EXPECT_EQ(j["gouge_frame"], 5);
    EXPECT_EQ(j["gouge_line"], 6);
    EXPECT_EQ(j["gouge_file"], "POCKET.CNC");
    EXPECT_NEAR(j["excess_height"].get<double>(), 0.5, 0.01);
    double ey = j["excess_y"];
    EXPECT_TRUE(ey >= 66 && ey <= 74) << ey;
    EXPECT_EQ(j["tolerance"], 0.05);
    EXPECT_EQ(j["step"], 0.5);
    // The two floors: 121 x 17 cells each (X 20 .. 80, Y 46 .. 54 and 66 .. 74 at step 0.5).
    EXPECT_EQ(j["cells"], 2 * 121 * 17);
    // The excess covers the second floor; the gouge is 0.3 deep wherever it is beyond the tolerance.
    EXPECT_NEAR(j["excess_area"].get<double>(), 121 * 17 * 0.25, 1e-6);
    EXPECT_NEAR(j["excess_volume"].get<double>(), 121 * 17 * 0.25 * 0.5, 0.05);
    EXPECT_NEAR(j["gouge_volume"].get<double>(), j["gouge_area"].get<double>() * 0.3, 0.05);
    int64_t banded = 0;
    for (const auto &band : j["histogram"]) banded += band["cells"].get<int64_t>();
    EXPECT_EQ(banded, 201 * 201);
    // No gouge at all: the place and the frame are null, the depth 0.
    r = E2E_CLI(dir, std::string("compare --json --model model.stl --model-offset 0,0,-1 POCKET.CNC") + BLANK);
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["gouge_depth"], 0);
    EXPECT_TRUE(j["gouge_x"].is_null());
    EXPECT_TRUE(j["gouge_frame"].is_null());
}

TEST_F(CompareE2E, PicturesShowTheBandsInTheirColours) {
    E2E_RUN r = E2E_CLI(dir, std::string("compare --model model.stl --png map.png --shaded part.png POCKET.CNC") + BLANK);
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("largest gouge: 0.300"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("line 6 of POCKET.CNC"), std::string::npos) << r.out;
    for (const char *png : {"map.png", "part.png"}) {
        PNG_IMAGE_RGB img;
        ASSERT_TRUE(PNG_LOAD(dir + "/" + png, img)) << png;
        int red = 0, green = 0, blue = 0, grey = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                unsigned c = img.at(x, y);
                int R = c >> 16, G = (c >> 8) & 255, B = c & 255;
                red += R > 120 && G < 60 && B < 60;  // either shade of the deep gouge
                green += G > 120 && R < 80 && B < 80;
                blue += B > 110 && R < 100 && G < 160;
                grey += R == G && G == B && R > 80 && R < 170;
            }
        int least = std::string(png) == "map.png" ? 1000 : 10;  // the map shows the floors in plan, large
        EXPECT_GT(red, least) << png;
        EXPECT_GT(green, least) << png;
        EXPECT_GT(blue, least) << png;
        EXPECT_GT(grey, 1000) << png;  // off the model
    }
}

// ---- the interactive program

TEST_F(CompareE2E, InteractiveStatesGougeAndExcessAndInspectsTheDeviation) {
    // The first floor reaches back to X 6 here (narrower, so that the plunge at X 10 still
    // clears its corners), and the frames at X 10 lie over the model.
    E2E_WRITE(dir + "/wide.stl", STL_FIXTURE_BINARY(pocket_model(6, 2.5f)));
    E2E_RUN r = E2E_TORVELINA(dir, "5]{Enter}{Shot part.png}6u{Esc}",
                              "--trace-text trace.txt --dump-hmap dump.txt --model wide.stl POCKET.CNC");
    ASSERT_EQ(r.status, 3) << r.err;
    std::string trace = E2E_READ(dir + "/trace.txt");
    std::vector<std::string> texts;
    std::stringstream in(trace);
    for (std::string line; std::getline(in, line);) texts.push_back(line.substr(line.rfind('\t') + 1));
    auto find = [&](const std::string &what) {
        for (size_t k = 0; k < texts.size(); ++k)
            if (texts[k].find(what) != std::string::npos) return static_cast<int>(k);
        return -1;
    };
    int summary = find(" Зарез 0.30");
    ASSERT_GE(summary, 0) << trace;
    EXPECT_NE(texts[summary].find("кадр 5; припуск 0.50"), std::string::npos) << texts[summary];
    // "Данные": the point's line, then its deviation, which the map and the model give.
    int point = find(" X = ");
    ASSERT_GE(point, 0);
    ASSERT_LT(point + 1, static_cast<int>(texts.size()));
    float x, y, z;
    ASSERT_EQ(std::sscanf(texts[point].c_str(), " X = %f Y = %f Z = %f", &x, &y, &z), 3) << texts[point];
    std::ifstream dump(dir + "/dump.txt");
    int nx, ny;
    float xmin, ymin, zmin, xmax, ymax, zmax, sx, sy, sz;
    dump >> nx >> ny >> xmin >> ymin >> zmin >> xmax >> ymax >> zmax >> sx >> sy >> sz;
    std::string rest;
    std::getline(dump, rest);
    int ci = static_cast<int>(std::nearbyint((x - xmin) / sx)) + 1, cj = static_cast<int>(std::nearbyint((y - ymin) / sy)) + 1;
    int h = 0;
    for (int i = 1; i <= ci; ++i) {
        std::string row;
        std::getline(dump, row);
        if (i == ci) {
            std::stringstream cells(row);
            for (int j = 1; j <= cj; ++j) cells >> h;
        }
    }
    bool on_model = x >= 6 && x <= 80 && ((y >= 47.5f && y <= 52.5f) || (y >= 66 && y <= 74));
    std::string note = texts[point + 1];
    if (on_model) {
        double d = h * sz + zmin - (-5);
        float shown;
        ASSERT_EQ(std::sscanf(note.c_str(), " Отклонение от модели %f", &shown), 1) << note;
        EXPECT_NEAR(shown, d, 0.0015) << note;
    } else {
        EXPECT_EQ(note, " Отклонение от модели: точка вне модели");
    }
    // The part image in the band colours (the dip itself hides behind the slot's wall in this
    // view; the CLI's picture shows it): the floors in green and blue, none of the depth ramp.
    PNG_IMAGE_RGB img;
    ASSERT_TRUE(PNG_LOAD(dir + "/part.png", img));
    int green = 0, blue = 0, ramp = 0;
    for (int py = 0; py < img.h; ++py)
        for (int px = 0; px < img.w; ++px) {
            unsigned c = img.at(px, py);
            int R = c >> 16, G = (c >> 8) & 255, B = c & 255;
            green += G > 100 && R < 80 && B < 80;
            blue += B > 110 && R < 100 && G < 160;
            ramp += R == G && R > 150 && B < 100;  // the yellows of the depth shading
        }
    EXPECT_GT(green, 20);
    EXPECT_GT(blue, 100);
    EXPECT_EQ(ramp, 0);
}

TEST_F(CompareE2E, InteractiveSaysWhenTheModelMissesTheBlankOrTheModelIsUnreadable) {
    E2E_WRITE(dir + "/away.stl", STL_FIXTURE_BINARY(std::vector<STL_TRI>{STL_TRI{{{900, 900, 0}, {910, 900, 0}, {900, 910, 0}}}}));
    E2E_RUN r = E2E_TORVELINA(dir, "5]{Enter}", "--trace-text trace.txt --model away.stl POCKET.CNC");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(E2E_READ(dir + "/trace.txt").find(" Модель вне заготовки: сравнивать нечего"), std::string::npos);
    r = E2E_TORVELINA(dir, "", "--model bad.stl POCKET.CNC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.stl line 4"), std::string::npos) << r.err;
}

}  // namespace
