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
#include "batch/batchsim.h"
#include "panel/font.h"
#include "platform/keyscript.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "sim/hmap.h"
#include "shell/shell.h"
#include "tests/e2e.h"
#include "tests/io_fault.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

using DIR_BYTES = E2E_DIR_BYTES;

DIR_BYTES snapshot(const std::string &dir) { return E2E_SNAPSHOT(dir); }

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
                if (name.rfind(only, 0) == 0) { EXPECT_TRUE(E2E_READ(dir + "/" + name) == bytes) << name << " damaged"; }
            for (const std::string &d : {dir, private_tmp})
                for (const auto &e : fs::directory_iterator(d)) fs::remove_all(e.path());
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

// The screen as the interactive program's --screenshot writes it.
bool screen_png(const std::string &path) {
    RAST_INIT(64, 48);
    return RAST_PNG(path);
}

// ---- the batch tool

// torvelina-cli's end of a run: its private directory goes, whatever the command gave.
int batch_run(const std::function<int()> &command, const std::string &private_tmp) {
    ::setenv("TMPDIR", private_tmp.c_str(), 1);
    int status = command();
    BATCH_END();
    return status;
}

// A run that failed: told on standard error with the name, and an exit status that says so.
void expect_batch_failed(const IO_FAULT_RUN &r, const std::string &err, const std::string &out) {
    EXPECT_NE(r.status, 0) << err;
    EXPECT_NE(r.status, -1) << "killed";
    EXPECT_NE(err.find("cannot write " + out), std::string::npos) << err;
}

struct CONVERT_CASE {
    const char *out, *to;
};
const CONVERT_CASE CONVERT_CASES[] = {{"OUT.APT", "apt"}, {"OUT.CLD", "cld"}, {"OUT.N33", "n33"}, {"OUT.CNC", "cnc"},
                                      {"OUT.HDN", "hdn"}, {"OUT.FRN", "frn"}, {"OUT.STN", "stn"}, {"OUT.UGF", "ugf"}};

TEST_F(IoFault, EveryOutputOfConvertFailsWholeWithItsStatus) {
    E2E_WRITE(dir + "/P.CNC", PROGRAM);
    for (const CONVERT_CASE &c : CONVERT_CASES)
        for (const FAULT_MODE &mode : MODES) {
            SCOPED_TRACE(c.out);
            E2E_WRITE(dir + "/" + c.out, OLD);
            BATCH_CONVERT_T conv;
            conv.to = c.to;
            each_fault(
                mode, c.out,
                [&] { return batch_run([&] { return BATCH_RUN_CONVERT(BATCH_PROGRAM_T{"P.CNC", ""}, c.out, conv); }, private_tmp); },
                [&](const IO_FAULT_RUN &r) {
                    expect_batch_failed(r, err(), c.out);
                    EXPECT_TRUE(fs::is_empty(private_tmp));
                },
                [&](const IO_FAULT_RUN &r) {
                    EXPECT_EQ(r.status, 0) << err();
                    EXPECT_NE(E2E_READ(dir + "/" + c.out), OLD);
                });
        }
}

// What simulate writes, one at a time; and the dumps of the interactive program (the height
// map as text, the screen as PNG) on the grid and screen simulate leaves.
struct SIMULATE_CASE {
    const char *out;
    std::string BATCH_SIMULATE_T::*field;  // nullptr: a dump
    bool (*dump)(const std::string &path);
};
const SIMULATE_CASE SIMULATE_CASES[] = {
    {"OUT.PNG", &BATCH_SIMULATE_T::png, nullptr},     {"OUT.STL", &BATCH_SIMULATE_T::stl, nullptr},
    {"OUT.PGM", &BATCH_SIMULATE_T::heights, nullptr}, {"OUT.GIF", &BATCH_SIMULATE_T::animate, nullptr},
    {"ANIM.PNG", &BATCH_SIMULATE_T::animate, nullptr}, {"HMAP.TXT", nullptr, HMAP_DUMP},
    {"SHOT.PNG", nullptr, screen_png},
};

TEST_F(IoFault, EveryPictureSolidAndDumpFailsWholeAndIsTold) {
    E2E_WRITE(dir + "/P.CNC", PROGRAM);
    for (const SIMULATE_CASE &c : SIMULATE_CASES)
        for (const FAULT_MODE &mode : MODES) {
            SCOPED_TRACE(c.out);
            E2E_WRITE(dir + "/" + c.out, OLD);
            BATCH_SIMULATE_T sim;
            sim.pictures = 3;
            if (c.field) sim.*c.field = c.out;
            auto command = [&] {
                std::FILE *out = std::fopen("/dev/null", "w");
                int st = BATCH_RUN_SIMULATE(BATCH_PROGRAM_T{"P.CNC", ""}, BATCH_MACHINE_T{}, sim, out);
                if (st == 0 && c.dump && !c.dump(c.out)) {
                    std::fprintf(stderr, "cannot write %s\n", c.out);
                    st = RT_DISK_WRITE;
                }
                return st;
            };
            each_fault(
                mode, c.out, [&] { return batch_run(command, private_tmp); },
                [&](const IO_FAULT_RUN &r) { expect_batch_failed(r, err(), c.out); },
                [&](const IO_FAULT_RUN &r) {
                    EXPECT_EQ(r.status, 0) << err();
                    EXPECT_NE(E2E_READ(dir + "/" + c.out), OLD);
                });
        }
}

// ---- the program's own files

TEST_F(IoFault, SettingsSavedAtTheExitFailWholeAndAreTold) {
    E2E_WRITE(dir + "/P.CNC", PROGRAM);
    ASSERT_EQ(IO_FAULT_FORK(dir, "-", 0, 0, false, err_path, [&] { return shell_run("{Esc}0", "P.CNC", trace_path); }).status, 0);
    // The same settings in other columns: read alike, written anew.
    std::string nfr = E2E_READ(dir + "/CNC.NFR");
    size_t at = nfr.find("20.00  10.00");
    ASSERT_NE(at, std::string::npos) << nfr;
    nfr.replace(at, 12, "20.000 10.00");
    for (const FAULT_MODE &mode : MODES) {
        E2E_WRITE(dir + "/CNC.NFR", nfr);
        each_fault(
            mode, "CNC.NFR", [&] { return shell_run("{Esc}0", "P.CNC", trace_path); },
            [&](const IO_FAULT_RUN &r) {
                EXPECT_EQ(r.status, 0) << err();
                EXPECT_NE(err().find("настройки не сохранены: "), std::string::npos) << err();
            },
            [&](const IO_FAULT_RUN &r) {
                EXPECT_EQ(r.status, 0) << err();
                EXPECT_EQ(err(), "");
                EXPECT_NE(E2E_READ(dir + "/CNC.NFR"), nfr);
            });
    }
}

TEST_F(IoFault, CutterListSavedToATolFileFailsWholeAndIsTold) {
    for (const FAULT_MODE &mode : MODES) {
        E2E_WRITE(dir + "/SET.TOL", OLD);
        // No program: Escape at the format menu, a key at the prompt; then the cutter list, its
        // "write to a file", the name, yes to the old file, the title.
        each_fault(
            mode, "SET.TOL", [&] { return shell_run("{Esc}x17SET{Enter}Yntcn{Enter} {Esc}{Esc}0{Esc}0", "", trace_path); },
            [&](const IO_FAULT_RUN &r) {
                EXPECT_EQ(r.status, 0) << err();
                EXPECT_NE(trace().find(" Файл SET.TOL не записан: "), std::string::npos) << trace();
            },
            [&](const IO_FAULT_RUN &r) {
                EXPECT_EQ(r.status, 0) << err();
                EXPECT_NE(E2E_READ(dir + "/SET.TOL"), OLD);
            });
    }
}

// The frame store and the picture buffer: a write that fails stops the program with its
// run-time error, told once; a store that cannot be made here goes to the private directory.
struct STORE_CASE {
    const char *file;
    std::string (*program)();
};

std::string long_program() {  // more frames than the store keeps in memory
    std::string prog;
    for (int i = 0; i < 40000; ++i) prog += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i / 100) + "\n";
    return prog;
}

const STORE_CASE STORE_CASES[] = {{"KDR.TMP", long_program}, {"BUF.TMP", long_program}};

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(IoFault, FrameStoreAndPictureBufferStopTheProgramOnAFailedWrite) {
    for (const STORE_CASE &c : STORE_CASES)
        for (const FAULT_MODE &mode : MODES) {
            SCOPED_TRACE(c.file);
            E2E_WRITE(dir + "/P.CNC", c.program());
            E2E_WRITE(dir + "/P.APT", OLD);
            fs::remove(dir + "/BUF.TMP");  // scratch files an earlier run left: replaced, not kept
            fs::remove(dir + "/KDR.TMP");
            auto run = [&] {
                ::setenv("TMPDIR", private_tmp.c_str(), 1);
                return shell_run("91{Enter}Y {Esc}0", "P.CNC", trace_path);
            };
            each_fault(
                mode, c.file, run,
                [&](const IO_FAULT_RUN &r) {
                    std::string e = err();
                    if (r.status == 0) {
                        // Not made here: made in the private directory instead, the run as ever;
                        // or the store removed at the exit, where a failing close loses nothing.
                        EXPECT_TRUE(r.first == "open" || (r.first == "close" && c.file == std::string("KDR.TMP")))
                            << r.first << e;
                        EXPECT_NE(E2E_READ(dir + "/P.APT"), OLD);
                    } else {
                        EXPECT_TRUE(r.status == RT_DISK_WRITE || r.status == RT_ACCESS_DENIED) << r.status << e;
                        EXPECT_EQ(count_of(e, "Runtime error"), 1u) << e;
                        EXPECT_NE(e.find("Runtime error " + std::to_string(r.status) + "\n"), std::string::npos) << e;
                    }
                    EXPECT_TRUE(fs::is_empty(private_tmp)) << fs::directory_iterator(private_tmp)->path();
                },
                [&](const IO_FAULT_RUN &r) {
                    EXPECT_EQ(r.status, 0) << err();
                    EXPECT_NE(E2E_READ(dir + "/P.APT"), OLD);
                });
        }
}

}  // namespace
