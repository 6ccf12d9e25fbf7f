// The real program among hostile files: links planted at its file names, another user's frame
// store, two copies saving their settings at once, the settings file's mode and hard links, and a
// temporary directory that cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/rawio.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const uid_t NOBODY = 65534;

bool have_setpriv() { return fs::exists("/usr/bin/setpriv") || fs::exists("/bin/setpriv"); }

// A program whose toolpath needs more than the 1400 points the picture buffer keeps in memory, so
// that BUF.TMP is made as well; its blank, sized from the toolpath, shows in CNC.NFR that the frame
// store held every frame.
std::string big_program() {
    std::string p = "N1 G1 F520\r\n";
    for (int i = 0; i < 3000; ++i)
        p += "N" + std::to_string(i + 2) + (i % 2 == 0 ? (i % 4 == 0 ? " X10000" : " X-10000") : " Y100") + "\r\n";
    return p;
}
const std::string SMALL = "N10 G1 X1000 F520\r\nN20 Y2000 Z-300\r\n";

struct OwnFilesE2E : ::testing::Test {
    TEST_TMPDIR tmp{"own-files"};
    std::string dir = tmp.path.string();
    std::string tmpdir = dir + "/tmp";  // the run's TMPDIR: it must be left empty
    void SetUp() override {
        fs::create_directories(tmpdir);
        E2E_WRITE(dir + "/BIG.N33", big_program());
        E2E_WRITE(dir + "/SMALL.N33", SMALL);
    }
    E2E_RUN run(const std::string &keys, const std::string &args, const std::string &prefix = "",
                const std::string &tag = "") {
        E2E_WRITE(dir + "/keys" + tag + ".txt", keys);
        std::string cmd = "cd '" + dir + "' && " + prefix + " env TMPDIR='" + tmpdir + "' '" TORVELINA_BIN
                          "' --headless --keys-file keys" + tag + ".txt " + args + " >stdout" + tag + ".txt 2>stderr" +
                          tag + ".txt </dev/null";
        int rc = std::system(cmd.c_str());
        E2E_RUN r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.err = E2E_READ(dir + "/stderr" + tag + ".txt");
        return r;
    }
    // The settings a run of the program writes in a directory of its own with nothing planted.
    std::string reference_nfr(const std::string &program) {
        TEST_TMPDIR other{"own-files-ref"};
        std::string d = other.path.string();
        E2E_WRITE(d + "/P.N33", E2E_READ(dir + "/" + program));
        E2E_RUN r = E2E_TORVELINA(d, "{Esc}0", "P.N33");
        EXPECT_EQ(r.status, 0) << r.err;
        return E2E_READ(d + "/CNC.NFR");
    }
    bool tmpdir_empty() { return fs::is_empty(tmpdir); }
};

TEST_F(OwnFilesE2E, LinksPlantedAtTheProgramsNamesLeaveWhatTheyNameIntact) {
    const std::string want = reference_nfr("BIG.N33");
    ASSERT_FALSE(want.empty());
    for (const char *name : {"KDR.TMP", "BUF.TMP", "CNC.NFR.new"})
        for (bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(name) + (dangling ? " to a missing file" : " to a file"));
            for (const char *f : {"CNC.NFR", "BUF.TMP"}) fs::remove(dir + "/" + f);  // BUF.TMP stays after a run
            E2E_WRITE(dir + "/victim", "precious\n");
            fs::remove(dir + "/made-by-link");
            const std::string aim = dir + (dangling ? "/made-by-link" : "/victim");
            fs::create_symlink(aim, dir + "/" + name);
            E2E_RUN r = run("{Esc}0", "BIG.N33");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(E2E_READ(dir + "/victim"), "precious\n");
            EXPECT_FALSE(fs::exists(dir + "/made-by-link"));
            EXPECT_TRUE(fs::is_symlink(dir + "/" + name));
            // The store and the buffer went elsewhere and held the whole toolpath.
            EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), want);
            if (std::string(name) != "CNC.NFR.new") {
                EXPECT_NE(r.err.find(std::string(name) + " is not this program's file"), std::string::npos) << r.err;
            }
            EXPECT_TRUE(tmpdir_empty());
            fs::remove(dir + "/" + name);
        }
}

TEST_F(OwnFilesE2E, TheFallbackIsAPrivateDirectoryOfAnUnguessableNameGoneAtEveryEnd) {
    fs::create_directory(dir + "/KDR.TMP");  // not a file the store can be
    std::vector<std::string> places;
    for (const char *keys : {"{Esc}0", "{Esc}"}) {  // a normal exit, and a key script run out
        SCOPED_TRACE(keys);
        E2E_RUN r = run(keys, "SMALL.N33");
        EXPECT_EQ(r.status, keys[5] == '0' ? 0 : 3) << r.err;
        size_t at = r.err.find("KDR.TMP is kept in " + tmpdir + "/torvelina-");
        ASSERT_NE(at, std::string::npos) << r.err;
        places.push_back(r.err.substr(at, r.err.find('\n', at) - at));
        EXPECT_TRUE(tmpdir_empty());
        EXPECT_TRUE(fs::is_empty(dir + "/KDR.TMP"));
    }
    EXPECT_NE(places[0], places[1]);
    // The directory itself: this user's only.
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    std::string note;
    ASSERT_TRUE(RAW_MAKE_PRIVATE_DIR(note)) << note;
    struct stat st;
    ASSERT_EQ(::stat(RAW_PRIVATE_DIR().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    RAW_DROP_PRIVATE_DIR();
    ::unsetenv("TMPDIR");
}

TEST_F(OwnFilesE2E, AnotherUsersFrameStoreAndBufferAreLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    const std::string want = reference_nfr("BIG.N33");
    struct Case {
        const char *label;
        bool as_nobody;  // the program runs as nobody among root's files; else as root among nobody's
    };
    for (Case c : {Case{"root among nobody's files", false}, Case{"nobody among root's files", true}}) {
        SCOPED_TRACE(c.label);
        if (c.as_nobody && !have_setpriv()) GTEST_SKIP() << "no setpriv to run as another user";
        for (const char *f : {"CNC.NFR", "KDR.TMP", "BUF.TMP"}) fs::remove(dir + "/" + f);
        for (const char *f : {"KDR.TMP", "BUF.TMP"}) {
            E2E_WRITE(dir + "/" + f, std::string("planted by another user\n"));
            fs::permissions(dir + "/" + f, fs::perms::all);  // even one the program could write
            if (!c.as_nobody) {
                ASSERT_EQ(::chown((dir + "/" + f).c_str(), NOBODY, NOBODY), 0);
            }
        }
        if (c.as_nobody) {  // a directory all may write in, as the shared ones are
            for (const char *f : {"keys.txt", "stdout.txt", "stderr.txt"}) E2E_WRITE(dir + "/" + f, "");
            for (const std::string &d : {dir, tmpdir}) fs::permissions(d, fs::perms::all | fs::perms::sticky_bit);
            for (const char *f : {"keys.txt", "stdout.txt", "stderr.txt"}) fs::permissions(dir + "/" + f, fs::perms::all);
        }
        E2E_RUN r = run("{Esc}0", "BIG.N33", c.as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char *f : {"KDR.TMP", "BUF.TMP"}) {
            struct stat st;
            ASSERT_EQ(::lstat((dir + "/" + f).c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_uid, c.as_nobody ? 0u : NOBODY) << f;
            EXPECT_EQ(E2E_READ(dir + "/" + f), "planted by another user\n") << f;
            EXPECT_NE(r.err.find(std::string(f) + " is not this program's file"), std::string::npos) << r.err;
        }
        EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), want);
        EXPECT_TRUE(tmpdir_empty());
    }
}

TEST_F(OwnFilesE2E, ASettingsLinkAnotherUserPlantedIsReplacedNotWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
    // The file it points at holds sound settings, so that the start reads them as usual.
    const std::string want = reference_nfr("SMALL.N33"), precious = reference_nfr("BIG.N33");
    E2E_WRITE(dir + "/victim", precious);
    fs::create_symlink(dir + "/victim", dir + "/CNC.NFR");
    ASSERT_EQ(::lchown((dir + "/CNC.NFR").c_str(), NOBODY, NOBODY), 0);
    E2E_RUN r = run("{Esc}0", "SMALL.N33");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/victim"), precious);
    EXPECT_FALSE(fs::is_symlink(dir + "/CNC.NFR"));
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), want);
    // A link of the user's own is still followed: the settings go where it points.
    fs::remove(dir + "/CNC.NFR");
    fs::create_symlink(dir + "/victim", dir + "/CNC.NFR");
    r = run("{Esc}0", "SMALL.N33");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir + "/CNC.NFR"));
    EXPECT_EQ(E2E_READ(dir + "/victim"), want);
}

TEST_F(OwnFilesE2E, TwoCopiesExitingTogetherLeaveOneOfTheTwoSettingsWhole) {
    const std::string a = reference_nfr("BIG.N33"), b = reference_nfr("SMALL.N33");
    ASSERT_NE(a, b);  // the blanks differ
    E2E_WRITE(dir + "/keysA.txt", "{Esc}0");
    E2E_WRITE(dir + "/keysB.txt", "{Esc}0");
    const std::string one = "env TMPDIR='" + tmpdir + "' '" TORVELINA_BIN "' --headless --keys-file keys";
    const std::string cmd = "cd '" + dir + "' && (" + one + "A.txt BIG.N33 2>errA.txt & " + one +
                            "B.txt SMALL.N33 2>errB.txt & wait) </dev/null >/dev/null";
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(dir + "/CNC.NFR");
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string got = E2E_READ(dir + "/CNC.NFR");
        EXPECT_TRUE(got == a || got == b) << got;
        for (const char *e : {"/errA.txt", "/errB.txt"}) EXPECT_EQ(E2E_READ(dir + e), "") << e;
        for (const auto &e : fs::directory_iterator(dir))  // no temporary file left beside it
            EXPECT_EQ(e.path().filename().string().rfind("CNC.NFR.", 0), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
        EXPECT_TRUE(tmpdir_empty());
    }
}

TEST_F(OwnFilesE2E, SavedSettingsKeepTheModeAndEveryHardName) {
    const std::string want = reference_nfr("SMALL.N33"), before = reference_nfr("BIG.N33");
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        E2E_WRITE(dir + "/CNC.NFR", before);
        fs::permissions(dir + "/CNC.NFR", mode);
        E2E_RUN r = run("{Esc}0", "SMALL.N33");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), want);
        EXPECT_EQ(fs::status(dir + "/CNC.NFR").permissions(), mode);
    }
    // Linked under another name too: both names still one file, holding the new settings.
    E2E_WRITE(dir + "/CNC.NFR", before);
    fs::create_hard_link(dir + "/CNC.NFR", dir + "/shared.nfr");
    E2E_RUN r = run("{Esc}0", "SMALL.N33");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::equivalent(dir + "/CNC.NFR", dir + "/shared.nfr"));
    EXPECT_EQ(fs::hard_link_count(dir + "/CNC.NFR"), 2u);
    EXPECT_EQ(E2E_READ(dir + "/shared.nfr"), want);
}

TEST_F(OwnFilesE2E, ATemporaryDirectoryThatCannotBeUsedIsNamed) {
    fs::create_directory(dir + "/KDR.TMP");  // the store cannot be here, so it needs TMPDIR
    const std::string bad = dir + "/no-such-dir";
    E2E_WRITE(dir + "/keys.txt", "{Esc}0");
    struct Case {
        const char *label, *command;
        int status;
    } cases[] = {
        {"the simulator", "'" TORVELINA_BIN "' --headless --keys-file keys.txt SMALL.N33", 5},
        {"the batch tool", "'" TORVELINA_BIN "-cli' info SMALL.N33", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string cmd = "cd '" + dir + "' && env TMPDIR='" + bad + "' " + c.command +
                                " >/dev/null 2>err.txt </dev/null";
        int rc = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status);
        const std::string err = E2E_READ(dir + "/err.txt");
        EXPECT_NE(err.find("cannot make a private directory in " + bad + " (TMPDIR)"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(bad));
    }
}

}  // namespace
