// Every way the program writes a file, with the Nth call that changes the disk for that file
// failing (N = 1, 2, ... until the write goes through untouched): the old file keeps its bytes,
// no temporary file stays behind, and the failure is told (message line, standard error, exit
// status). Faults come through the table of file calls, not from a file-size limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "base/cp866.h"
#include "base/kdr.h"
#include "base/rterr.h"
#include "base/txtfile.h"
#include "batch/batch.h"
#include "panel/font.h"
#include "platform/keyscript.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "shell/shell.h"
#include "tests/e2e.h"
#include "tests/io_fault.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

using DIR_BYTES = std::map<std::string, std::string>;

DIR_BYTES snapshot(const std::string &dir) {
    DIR_BYTES files;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = E2E_READ(e.path().string());
    return files;
}

// Names in dir (and below) that a write in progress uses.
std::vector<std::string> temps_in(const std::string &dir) {
    std::vector<std::string> found;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(TXT_TEMP_MARK) != std::string::npos) found.push_back(e.path().string());
    return found;
}

std::FILE *trace_file = nullptr;

void trace_text(const std::string &text, int, int, int, int, int, int) {
    std::fprintf(trace_file, "%s\n", CP866_TO_UTF8(text).c_str());
}

// The interactive program as its executable starts it: headless, the key script, the file.
int shell_run(const std::string &keys, const std::string &file, const std::string &trace) {
    PLAT_USE_HEADLESS();
    std::string error;
    if (!KS_PARSE(keys, error)) return 99;
    trace_file = std::fopen(trace.c_str(), "w");
    std::setvbuf(trace_file, nullptr, _IOLBF, 1 << 14);
    TEXT_TRACE = trace_text;
    RAST_INIT(640, 480);
    RT_AT_END = [](bool normal) {
        if (!normal) KDR_FLUSH();
    };
    SHELL_OPTIONS opt;
    opt.have_file = !file.empty();
    opt.file = file;
    SHELL_RUN(opt);
}

// The two ways a disk fails: once (a glitch) with ENOSPC, and for good with EIO.
struct FAULT_MODE {
    int err;
    bool sticky;
};
const FAULT_MODE MODES[] = {{ENOSPC, false}, {EIO, true}};

struct IoFault : ::testing::Test {
    TEST_TMPDIR tmp{"iofault"};
    std::string dir = (tmp.path / "work").string();
    std::string err_path = (tmp.path / "err.txt").string();
    std::string trace_path = (tmp.path / "trace.txt").string();
    std::string private_tmp = (tmp.path / "tmp").string();
    void SetUp() override {
        fs::create_directory(dir);
        fs::create_directory(private_tmp);
    }
    std::string err() const { return E2E_READ(err_path); }
    std::string trace() const { return E2E_READ(trace_path); }
    // Runs body for N = 1, 2, ... with the Nth counted call on files named only... failing;
    // failed(run) checks a run in which a call failed, passed(run) the first run none did. The
    // directory is put back as it was (before) between runs.
    template <class BODY, class FAILED, class PASSED>
    void each_fault(const FAULT_MODE &mode, const std::string &only, BODY body, FAILED failed, PASSED passed) {
        DIR_BYTES before = snapshot(dir);
        for (int n = 1;; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " fails, errno " + std::to_string(mode.err) +
                         (mode.sticky ? " and so do all after it" : ""));
            IO_FAULT_RUN r = IO_FAULT_FORK(dir, only, n, mode.err, mode.sticky, err_path, body);
            if (!r.fired) {
                EXPECT_GT(n, 1) << "no call on " << only << " was made";
                passed(r);
                return;
            }
            SCOPED_TRACE("the failed call: " + r.first);
            failed(r);
            EXPECT_TRUE(temps_in(dir).empty()) << temps_in(dir)[0];
            EXPECT_TRUE(temps_in(private_tmp).empty());
            for (const auto &[name, bytes] : before)
                if (name.rfind(only, 0) == 0) EXPECT_EQ(E2E_READ(dir + "/" + name), bytes) << name << " damaged";
            for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
            for (const auto &[name, bytes] : before) E2E_WRITE(dir + "/" + name, bytes);
            if (n >= 400) {
                ADD_FAILURE() << "the write never went through";
                return;
            }
        }
    }
};

const char *OLD = "old\r\n";
const char *PROGRAM = "G1 X10 Y0 F200\r\nG1 X10 Y5\r\nG1 X0 Y5\r\nG0 Z5\r\n";

// ---- the output dialog

struct DIALOG_CASE {
    const char *file;  // the output, present before with OLD
    const char *keys;  // the dialog answered to write over it, then the exit
};
const DIALOG_CASE DIALOG_CASES[] = {
    {"P.APT", "91{Enter}Y {Esc}0"},
    {"P.N33", "92{Enter}Y{Enter} {Esc}0"},
    {"P.HDN", "932{Enter}{Enter}Y{Enter}{Enter}{Enter} {Esc}{Esc}0{Esc}0"},
    {"P.CLD", "94{Enter}Y {Esc}0"},
    {"P.UGF", "95{Enter}Y {Esc}0"},
    {"P.STN", "96{Enter}Y {Esc}0"},
};

TEST_F(IoFault, EveryOutputOfTheDialogFailsWholeAndIsTold) {
    for (const DIALOG_CASE &c : DIALOG_CASES)
        for (const FAULT_MODE &mode : MODES) {
            SCOPED_TRACE(c.file);
            E2E_WRITE(dir + "/P.CNC", PROGRAM);
            E2E_WRITE(dir + "/" + c.file, OLD);
            std::string not_made = std::string(" Не удается создать файл ") + c.file + ": ";
            std::string not_written = std::string(" Не удается записать файл ") + c.file + ": ";
            each_fault(
                mode, c.file, [&] { return shell_run(c.keys, "P.CNC", trace_path); },
                [&](const IO_FAULT_RUN &r) {
                    EXPECT_EQ(r.status, 0) << err();
                    std::string t = trace();
                    if (r.first == "mkstemp") {
                        EXPECT_NE(t.find(not_made), std::string::npos) << t;
                    } else {
                        EXPECT_NE(t.find(not_written), std::string::npos) << t;
                        EXPECT_NE(t.find(std::string(" Файл ") + c.file + " не изменен"), std::string::npos);
                    }
                },
                [&](const IO_FAULT_RUN &r) {
                    EXPECT_EQ(r.status, 0) << err();
                    EXPECT_EQ(trace().find(not_written), std::string::npos);
                    EXPECT_NE(E2E_READ(dir + "/" + c.file), OLD);
                });
            fs::remove(dir + "/" + c.file);
        }
}

}  // namespace
