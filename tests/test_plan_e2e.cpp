// Cycle-time planning end to end: torvelina-cli info --machine (text, JSON, CSV, PNG) and
// torvelina --machine, whose "Данные" shows the planned time to the picked frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"
#include "toolpath/plan.h"
#include "toolpath/stanok.h"

namespace {

E2E_RUN cli(const std::string &dir, const std::string &args) { return E2E_CLI(dir, args); }

// ---- fixtures -----------------------------------------------------------------------------

// Every axis 100 mm/s and 100 mm/s²: a 100 mm move from rest to rest takes 100/100 + 100/100 s.
const char *const MILL_INI =
    "[TRAJ]\nLINEAR_UNITS = mm\nMAX_LINEAR_VELOCITY = 100\n"
    "[AXIS_X]\nMAX_VELOCITY = 100\nMAX_ACCELERATION = 100\n[AXIS_Y]\nMAX_VELOCITY = 100\nMAX_ACCELERATION = 100\n"
    "[AXIS_Z]\nMAX_VELOCITY = 100\nMAX_ACCELERATION = 100\n";
const char *const MILL_GRBL = "$110=6000.000\n$111=6000.000\n$112=6000.000\n$120=100.000\n$121=100.000\n"
                              "$122=100.000\n$11=0.010\nok\n";

// Frame 1 the start, then three reversals: each 100 mm move runs from rest to rest, 2 s each;
// the last is a rapid of tool 2.
const char *const BACK_AND_FORTH = "G0 X0 Y0 Z0\nG1 X100 F6000\nG1 X0\nT2 M6\nG0 X100\nM30\n";
// One right angle: 3.9692 s with a deviation of 0.01 mm, 4 s with none.
const char *const CORNER = "G0 X0 Y0 Z0\nG1 X100 F6000\nG1 Y100\nM30\n";

struct PlanE2E : ::testing::Test {
    TEST_TMPDIR tmp{"plan-e2e"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        E2E_WRITE(dir + "/mill.ini", MILL_INI);
        E2E_WRITE(dir + "/grbl.txt", MILL_GRBL);
        E2E_WRITE(dir + "/BACK.NGC", BACK_AND_FORTH);
        E2E_WRITE(dir + "/CORNER.NGC", CORNER);
    }
};

TEST_F(PlanE2E, InfoPrintsThePlannedTimesBesideTheFeedOnlyOne) {
    E2E_RUN r = cli(dir, "info --machine mill.ini BACK.NGC");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *line : {"\ntime: 0.133\n", "\nmachine: mill.ini (LinuxCNC INI, mm), junction deviation 0.0100 mm\n",
                             "\nplanned time: 6.000 s (0.100 min), rapid 2.000 s, cutting 4.000 s\n",
                             "\nplanned by tool: 1 4.000 s 2 2.000 s\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The same machine as a grbl dump gives the same plan.
    E2E_RUN g = cli(dir, "info --machine grbl.txt BACK.NGC");
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_NE(g.out.find("planned time: 6.000 s"), std::string::npos) << g.out;
    EXPECT_NE(g.out.find("machine: grbl.txt (grbl settings)"), std::string::npos) << g.out;
    // Without a machine nothing is planned; with "default" the built-in one says so.
    EXPECT_EQ(cli(dir, "info BACK.NGC").out.find("planned"), std::string::npos);
    EXPECT_NE(cli(dir, "info --machine default BACK.NGC").out.find("machine: built-in default"), std::string::npos);
}

TEST_F(PlanE2E, InfoJsonHasThePlannedTimes) {
    E2E_RUN r = cli(dir, "info --json --machine mill.ini BACK.NGC CORNER.NGC");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 2u);
    const nlohmann::json &back = j[0], &corner = j[1];
    EXPECT_NEAR(back.at("planned_time").get<double>(), 6.0, 1e-6);
    EXPECT_NEAR(back.at("planned_rapid_time").get<double>(), 2.0, 1e-6);
    const nlohmann::json &by_tool = back.at("planned_by_tool");
    ASSERT_TRUE(by_tool.is_object());
    ASSERT_EQ(by_tool.size(), 2u);
    EXPECT_NEAR(by_tool.at("1").get<double>(), 4.0, 1e-6);
    EXPECT_NEAR(by_tool.at("2").get<double>(), 2.0, 1e-6);
    // The feed-only time stays: length over the stored feed, the rapid's included (8 s).
    EXPECT_NEAR(back.at("time").get<double>() * 60, 8.0, 1e-3);
    EXPECT_NEAR(corner.at("planned_time").get<double>(), 3.969166, 1e-5);
    EXPECT_EQ(corner.at("planned_rapid_time").get<double>(), 0);
    // --junction-deviation overrides the machine's: none makes the corner a stop.
    r = cli(dir, "info --json --machine grbl.txt --junction-deviation 0 CORNER.NGC");
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_NEAR(j.at("planned_time").get<double>(), 4.0, 1e-6);
    EXPECT_EQ(j.at("junction_deviation").get<double>(), 0);
}

TEST_F(PlanE2E, TimesCsvHasEveryMoveWithItsLine) {
    E2E_RUN r = cli(dir, "info --machine mill.ini --times t.csv CORNER.NGC");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string csv = E2E_READ(dir + "/t.csv");
    EXPECT_EQ(csv, "frame,line,time_s,end_speed_mm_min\r\n"
                   "2,2,1.984583,93.226\r\n"
                   "3,3,1.984583,0.000\r\n");
    // Cumulative times of the rows add up to the planned total.
    r = cli(dir, "info --json --machine mill.ini --times b.csv BACK.NGC");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    std::istringstream in(E2E_READ(dir + "/b.csv"));
    std::string row;
    std::getline(in, row);
    double sum = 0;
    int rows = 0;
    std::vector<int> lines;
    while (std::getline(in, row)) {
        int frame, line;
        double t, v;
        ASSERT_EQ(std::sscanf(row.c_str(), "%d,%d,%lf,%lf", &frame, &line, &t, &v), 4) << row;
        EXPECT_EQ(frame, rows + 2);
        lines.push_back(line);
        sum += t;
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 5})) << "the rapid is on line 5, after the tool change";
    EXPECT_NEAR(sum, j.at("planned_time").get<double>(), 1e-5);
}

TEST_F(PlanE2E, PlotShowsSpeedAndFeedOverTime) {
    E2E_RUN r = cli(dir, "info --machine mill.ini --plot s.png BACK.NGC");
    ASSERT_EQ(r.status, 0) << r.err;
    PNG_IMAGE_RGB img;
    ASSERT_TRUE(PNG_LOAD(dir + "/s.png", img));
    ASSERT_EQ(img.w, 960);
    ASSERT_EQ(img.h, 540);
    // Planned speed (light green) and programmed feed (yellow) both drawn; three rest-to-rest
    // triangles of the speed meet the axis between them.
    int green = 0, yellow = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            green += img.at(x, y) == 0x55FF55;
            yellow += img.at(x, y) == 0xFFFF55;
        }
    EXPECT_GT(green, 300);
    EXPECT_GT(yellow, 100);
    // Labels are drawn in white above and below the plot area.
    int white_top = 0, white_bottom = 0;
    for (int x = 0; x < img.w; ++x) {
        for (int y = 0; y < 40; ++y) white_top += img.at(x, y) == 0xFFFFFF;
        for (int y = img.h - 40; y < img.h; ++y) white_bottom += img.at(x, y) == 0xFFFFFF;
    }
    EXPECT_GT(white_top, 50);
    EXPECT_GT(white_bottom, 50);
}

TEST_F(PlanE2E, BadMachinesAndOptionsAreRefused) {
    E2E_WRITE(dir + "/bad.ini", "[AXIS_X]\nMAX_VELOCITY = fast\n");
    const struct {
        const char *args, *message;
    } cases[] = {
        {"info --machine bad.ini BACK.NGC", "bad.ini line 2: [AXIS_X] MAX_VELOCITY = fast is not a number above 0"},
        {"info --machine none.ini BACK.NGC", "cannot open the machine description none.ini"},
        {"info --machine . BACK.NGC", "not a regular file"},
        {"info --junction-deviation -1 BACK.NGC", "--junction-deviation wants a number of 0 or more"},
        {"info --machine mill.ini --times t.csv BACK.NGC CORNER.NGC", "give one FILE"},
    };
    for (const auto &c : cases) {
        E2E_RUN r = cli(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    E2E_RUN r = cli(dir, "info --machine mill.ini --times /nonexistent/dir/t.csv BACK.NGC");
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.err.find("cannot write /nonexistent/dir/t.csv"), std::string::npos) << r.err;
}

// ---- the interactive program -------------------------------------------------------------

TEST_F(PlanE2E, DannyeShowsThePlannedTimeToThePickedFrame) {
    // The cursor goes to (100, 0), frame 2 of CORNER; "U" picks it. The time shown is checked
    // against the planner run here on the frames the program left in KDR.TMP.
    E2E_RUN r = E2E_TORVELINA(dir, "6{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}{Right}U",
                              "--machine mill.ini --trace-text trace.txt CORNER.NGC");
    ASSERT_EQ(r.status, 3) << r.err;
    std::string trace = E2E_READ(dir + "/trace.txt");
    size_t at = trace.find("\t Точка траектории ");
    ASSERT_NE(at, std::string::npos) << trace;
    int frame = std::atoi(trace.c_str() + at + std::string("\t Точка траектории ").size());
    std::vector<KDR_REC> recs = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_GE(recs.size(), 4u);
    ASSERT_GE(frame, 2);
    double want;
    {
        TEST_TMPDIR here{"plan-e2e-store"};
        KDR_INIT();
        for (size_t k = 1; k < recs.size(); ++k)
            KDR_PUT(static_cast<int32_t>(k), recs[k].x, recs[k].y, recs[k].z, recs[k].feed, recs[k].kind,
                    recs[k].tool);
        KDR_COUNT = static_cast<int32_t>(recs.size() - 1);
        STANOK_T m;
        std::string error;
        ASSERT_TRUE(STANOK_READ(dir + "/mill.ini", m, error)) << error;
        want = PLAN_TIME_TO(m, frame);
        KDR_DONE();
    }
    EXPECT_EQ(frame, 2);
    EXPECT_NEAR(want, 1.984583, 1e-6);
    char text[64];
    std::snprintf(text, sizeof text, "\t Время по станку до точки %10.2f с\n", want);
    EXPECT_NE(trace.find(text), std::string::npos) << text << "\n" << trace;
    // Without --machine the line is not there; a bad machine file stops before the window.
    r = E2E_TORVELINA(dir, "6U", "--trace-text plain.txt CORNER.NGC");
    EXPECT_EQ(E2E_READ(dir + "/plain.txt").find("Время по станку"), std::string::npos);
    r = E2E_TORVELINA(dir, "6U", "--machine none.ini CORNER.NGC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot open the machine description none.ini"), std::string::npos) << r.err;
}

}  // namespace
