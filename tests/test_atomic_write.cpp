// Writing over a file through a temporary file beside it: the old file stays whole until the
// new one is complete, and no temporary file outlives a commit, a failure, a cancel or a stop.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "base/rterr.h"
#include "base/txtfile.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_here() {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// Stands in for a full disk: the stream of f can no longer write.
void break_stream(TXT_FILE &f) {
    std::fclose(f.fp);
    f.fp = std::fopen("/dev/full", "wb");
    std::setvbuf(f.fp, nullptr, _IONBF, 0);
}

TEST(AtomicWrite, CommitPutsTheWholeFileInPlaceAndLeavesNothingElse) {
    TEST_TMPDIR dir("atomic");
    E2E_WRITE("OUT.CNC", "old\r\n");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_REPLACE(f, "OUT.CNC"));
    TXT_WRITELN(f, "new");
    EXPECT_EQ(E2E_READ("OUT.CNC"), "old\r\n");
    EXPECT_EQ(names_here().size(), 2u);  // the old file and the one being written beside it
    ASSERT_TRUE(TXT_COMMIT(f));
    EXPECT_EQ(E2E_READ("OUT.CNC"), "new\r\n");
    EXPECT_EQ(names_here(), std::set<std::string>{"OUT.CNC"});
}

TEST(AtomicWrite, AbandonAndFailureLeaveTheOldFileAndNoTemporaryFile) {
    TEST_TMPDIR dir("atomic");
    E2E_WRITE("OUT.CNC", "old\r\n");
    {
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_REPLACE(f, "OUT.CNC"));
        TXT_WRITELN(f, "cancelled");
        TXT_ABANDON(f);
    }
    EXPECT_EQ(names_here(), std::set<std::string>{"OUT.CNC"});
    {
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_REPLACE(f, "OUT.CNC"));
        break_stream(f);
        TXT_WRITELN(f, "lost");
        TXT_WRITELN(f, "later lines are dropped");
        EXPECT_FALSE(TXT_COMMIT(f));  // told, not stopped
        EXPECT_EQ(f.error, ENOSPC);
        EXPECT_FALSE(TXT_REASON(f.error).empty());
    }
    EXPECT_EQ(E2E_READ("OUT.CNC"), "old\r\n");
    EXPECT_EQ(names_here(), std::set<std::string>{"OUT.CNC"});
}

TEST(AtomicWrite, TwoWritersOfOneFileGetTheirOwnTemporaryFiles) {
    TEST_TMPDIR dir("atomic");
    TXT_FILE a, b;
    ASSERT_TRUE(TXT_OPEN_REPLACE(a, "OUT.APT"));
    ASSERT_TRUE(TXT_OPEN_REPLACE(b, "OUT.APT"));
    EXPECT_NE(a.temp_path, b.temp_path);
    TXT_WRITELN(a, "a");
    TXT_WRITELN(b, "b");
    ASSERT_TRUE(TXT_COMMIT(a));
    ASSERT_TRUE(TXT_COMMIT(b));
    EXPECT_EQ(E2E_READ("OUT.APT"), "b\r\n");
    EXPECT_EQ(names_here(), std::set<std::string>{"OUT.APT"});
}

TEST(AtomicWrite, TheFileStaysTheOneNamedWhenTheDirectoryChanges) {
    TEST_TMPDIR dir("atomic");
    fs::create_directory("headers");
    E2E_WRITE("part.cnc", "old\r\n");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_REPLACE(f, "PART.CNC"));  // found regardless of case: no twin is made
    fs::current_path("headers");
    TXT_WRITELN(f, "new");
    ASSERT_TRUE(TXT_COMMIT(f));
    fs::current_path("..");
    EXPECT_EQ(E2E_READ("part.cnc"), "new\r\n");
    EXPECT_EQ(names_here(), (std::set<std::string>{"headers", "part.cnc"}));
    EXPECT_TRUE(fs::is_empty("headers"));
}

TEST(AtomicWrite, AStopOfTheProgramRemovesTheFileBeingWritten) {
    TEST_TMPDIR dir("atomic");
    E2E_WRITE("OUT.CLD", "old\r\n");
    EXPECT_EXIT(
        {
            TXT_FILE f;
            if (!TXT_OPEN_REPLACE(f, "OUT.CLD")) std::exit(50);
            TXT_WRITELN(f, "half");
            RT_ERROR(RT_DISK_READ);  // a reader of the frame store failed in the middle
        },
        ::testing::ExitedWithCode(100), "Runtime error 100");
    EXPECT_EQ(E2E_READ("OUT.CLD"), "old\r\n");
    EXPECT_EQ(names_here(), std::set<std::string>{"OUT.CLD"});
}

TEST(AtomicWrite, ADirectoryThatCannotHoldTheFileIsToldAtOnce) {
    TEST_TMPDIR dir("atomic");
    TXT_FILE f;
    errno = 0;
    EXPECT_FALSE(TXT_OPEN_REPLACE(f, "no/such/dir/OUT.APT"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(fs::is_empty("."));
}

}  // namespace
