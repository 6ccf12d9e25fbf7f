// The real program headless: a cancelled choice of another file keeps the loaded program; a
// command-line file that is missing or of no format is told; a grid step the map cannot hold
// is told with the step used. Texts are read back through --trace-text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

// The texts the run drew, in order (the last field of each trace line).
std::vector<std::string> shown_texts(const std::string &path) {
    std::vector<std::string> texts;
    std::istringstream in(E2E_READ(path));
    std::string line;
    while (std::getline(in, line)) texts.push_back(line.substr(line.rfind('\t') + 1));
    return texts;
}

bool shown(const std::vector<std::string> &texts, const std::string &text) {
    for (const std::string &t : texts)
        if (t == text) return true;
    return false;
}

// The main-menu headers drawn, in order.
std::vector<std::string> headers(const std::vector<std::string> &texts) {
    std::vector<std::string> h;
    for (const std::string &t : texts)
        if (t.rfind("Файл ", 0) == 0 && t.find(" Кадров") != std::string::npos) h.push_back(t);
    return h;
}

struct LoadMessages : ::testing::Test {
    TEST_TMPDIR tmp{"loadmsg"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        // Incremental N33 in hundredths: three files, four frames, 30 mm of feed and a plunge.
        E2E_WRITE(dir + "/PART.N33", "N10 G1 X1000 F520\r\nN20 Y1000\r\n");
        E2E_WRITE(dir + "/PART-A.N33", "N10 G1 X1000\n");
        E2E_WRITE(dir + "/PART-B.N33", "N10 G1 Z-500\n");
    }
    std::vector<std::string> run(const std::string &keys, const std::string &args, E2E_RUN *r = nullptr) {
        std::remove((dir + "/t.txt").c_str());
        E2E_RUN got = E2E_TORVELINA(dir, keys, "--trace-text t.txt " + args);
        if (r) *r = got;
        return shown_texts(dir + "/t.txt");
    }
};

// ---- another file, cancelled

struct CANCEL_CASE {
    const char *name, *keys, *args;
};

// Loaded from the command line, or chosen in the dialog ("2" the N33 format, Enter the first
// name, PART); then "1 - Другой файл", Escape in the dialog, and any key back to the main menu,
// where the output writes the CLD file of the frames in the store.
const CANCEL_CASE CANCEL_CASES[] = {
    {"command_line", "{Esc}1{Esc}x94{Enter}{Esc}0", "PART.N33"},
    {"chosen_in_the_dialog", "2{Enter}{Esc}1{Esc}x94{Enter}{Esc}0", ""},
};

TEST_F(LoadMessages, CancelledChoiceKeepsTheLoadedProgram) {
    for (const CANCEL_CASE &c : CANCEL_CASES) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/PART.CLD").c_str());
        E2E_RUN r;
        std::vector<std::string> texts = run(c.keys, c.args, &r);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(shown(texts, " 1 - Другой файл, 0 - Выход"));
        std::vector<std::string> h = headers(texts);
        ASSERT_GE(h.size(), 2u);
        EXPECT_EQ(h.front(), "Файл PART.N33 Кадров   4 Время  0.5 Длина 31");
        EXPECT_EQ(h.back(), h.front());
        // The store still holds the four frames: the output, named after the program, has them.
        std::string cld = E2E_READ(dir + "/PART.CLD");
        EXPECT_EQ(std::count(cld.begin(), cld.end(), '\n'), 5) << cld;  // four points and the end line
    }
}

TEST_F(LoadMessages, ChoosingAnotherFileStillReplacesTheProgram) {
    E2E_WRITE(dir + "/ONE.N33", "N10 G1 X500 F520\r\n");
    // The dialog lists ONE, PART, PART-A, PART-B: Enter takes ONE.
    E2E_RUN r;
    std::vector<std::string> texts = run("{Esc}1{Enter}{Esc}", "PART.N33", &r);
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(headers(texts).back().rfind("Файл ONE.N33 Кадров   1 ", 0), 0u) << headers(texts).back();
    std::vector<KDR_REC> recs = E2E_FRAMES(dir + "/KDR.TMP");  // records past the count are old ones
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs[1].x, 5.0f);
}

// ---- the command-line file

struct LOAD_CASE {
    const char *name, *file, *keys;  // a key dismisses a message, Esc leads to the prompt, 0 exits
    std::vector<std::string> lines;  // the message lines, in order; none for a sound load
};

const char *FORMATS = " Форматы: APT N33 CNC CLD STN TAP FRN TRM NC NGC GCODE CLS NCL CLT";

const LOAD_CASE LOAD_CASES[] = {
    {"missing", "NOSUCH.CNC", "{Esc}{Esc}0", {" Файл NOSUCH.CNC не найден"}},
    {"missing_in_a_directory", "sub/NOSUCH.N33", "{Esc}{Esc}0", {" Файл sub/NOSUCH.N33 не найден"}},
    {"missing_without_extension", "NOSUCH", "{Esc}{Esc}0", {" Файл NOSUCH.APT не найден"}},
    {"no_format", "PART.XYZ", "{Esc}{Esc}0", {" Файл PART.XYZ: расширение .XYZ не задает формат", FORMATS}},
    {"mixed_case", "PART.N3s", "{Esc}{Esc}0", {" Файл PART.N3s: расширение .N3s не задает формат", FORMATS}},
    {"mixed_case_of_a_format",
     "PART.Cnc",
     "{Esc}{Esc}0",
     {" Файл PART.Cnc: расширение .Cnc не задает формат", FORMATS,
      " Расширение пишется прописными или строчными: .CNC или .cnc"}},
    {"sound", "PART.N33", "{Esc}0", {}},
};

TEST_F(LoadMessages, CommandLineFileThatReadsNothingIsTold) {
    std::filesystem::create_directory(dir + "/sub");
    E2E_WRITE(dir + "/PART.XYZ", "N10 G1 X1000\n");
    E2E_WRITE(dir + "/PART.N3S", "N10 G1 X1000\n");
    E2E_WRITE(dir + "/PART.CNC", "G1 X10\n");
    for (const LOAD_CASE &c : LOAD_CASES) {
        SCOPED_TRACE(c.name);
        E2E_RUN r;
        std::vector<std::string> texts = run(c.keys, c.file, &r);
        ASSERT_EQ(r.status, 0) << r.err;
        size_t at = 0;
        for (const std::string &want : c.lines) {
            while (at < texts.size() && texts[at] != want) ++at;
            EXPECT_LT(at, texts.size()) << "not shown in order: " << want;
        }
        for (const std::string &t : texts) {
            if (c.lines.empty()) { EXPECT_EQ(t.find("не найден"), std::string::npos) << t; }
            if (c.lines.empty()) { EXPECT_EQ(t.find("Форматы"), std::string::npos) << t; }
        }
        ASSERT_FALSE(headers(texts).empty());
    }
}

// ---- the grid step

struct STEP_CASE {
    const char *name, *keys;
    bool told;
};

// "Расчет детали" on the whole blank (-20 .. 80 by -20 .. 60 for this path and cutter D 20).
const STEP_CASE STEP_CASES[] = {
    {"typed_too_small", "5]0.1{Enter}", true},
    {"the_offered_step", "5]{Enter}", false},  // offered as the grid holds it
    {"one_that_fits", "5]1{Enter}", false},
};

TEST_F(LoadMessages, EnlargedGridStepIsTold) {
    E2E_WRITE(dir + "/P.CNC", "N10 G0 X0 Y0 Z5\r\nN20 G1 Z-5 F100\r\nN30 X60\r\nN40 Y40\r\n");
    for (const STEP_CASE &c : STEP_CASES) {
        SCOPED_TRACE(c.name);
        E2E_RUN r;
        std::vector<std::string> texts = run(c.keys, "--dump-hmap dump.txt P.CNC", &r);
        ASSERT_EQ(r.status, 3) << r.err;
        std::istringstream dump(E2E_READ(dir + "/dump.txt"));
        double v[15];
        for (double &x : v) ASSERT_TRUE(dump >> x);
        ASSERT_EQ(v[13], 1);  // the part image was computed
        double used = v[8];
        long capacity = std::lround(v[14]);
        char want[128];
        std::snprintf(want, sizeof want, "шаг увеличен до %.3f: не более %ld ячеек", used, capacity);
        EXPECT_EQ(shown(texts, want), c.told) << want;
        if (std::string(c.name) == "one_that_fits") { EXPECT_NEAR(used, 1.0, 1e-6); }
        EXPECT_EQ(capacity, 48600);
    }
}

}  // namespace
