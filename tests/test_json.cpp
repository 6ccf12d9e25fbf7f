// JSON of the batch tool read back by a real JSON parser: always well-formed and UTF-8, also
// for file names in code page 866; the UTF-8 check that decides how a name is converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

struct UTF8_CASE {
    const char *name;
    std::string bytes;
    bool utf8;
};

const UTF8_CASE UTF8_CASES[] = {
    {"ascii", "PART.CNC", true},
    {"cyrillic", "\xD0\x94\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBB\xD1\x8C.CNC", true},  // Деталь.CNC
    {"four_byte", "\xF0\x9F\x94\xA7", true},
    {"cp866_letters", "\x84\xA5\xE2\xA0\xAB\xEC.CNC", false},  // Деталь.CNC in code page 866
    {"lone_continuation", "\x80", false},
    {"truncated_sequence", "\xD0", false},
    {"overlong_slash", "\xC0\xAF", false},
    {"overlong_three_bytes", "\xE0\x80\xAF", false},
    {"surrogate", "\xED\xA0\x80", false},
    {"past_10FFFF", "\xF4\x90\x80\x80", false},
    {"bad_continuation", "\xE2\x28\xA1", false},
};

TEST(Utf8, WellFormedTable) {
    for (const UTF8_CASE &c : UTF8_CASES) EXPECT_EQ(CP866_IS_UTF8(c.bytes), c.utf8) << c.name;
}

TEST(Utf8, NameOfEitherEncodingBecomesUtf8) {
    const std::string utf8 = "\xD0\x94\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBB\xD1\x8C.CNC";
    EXPECT_EQ(CP866_AS_UTF8(utf8), utf8);
    EXPECT_EQ(CP866_AS_UTF8("\x84\xA5\xE2\xA0\xAB\xEC.CNC"), utf8);
}

struct JsonOutput : ::testing::Test {
    TEST_TMPDIR tmp{"json"};
    std::string dir = tmp.path.string();
    const std::string data = TORVELINA_SOURCE_DIR "/tests/data/cli/";
};

// Every command's --json, on a program whose name is code page 866 bytes (as a DOS disk
// holds it) and on one whose name is UTF-8: each output parses, and the name reads back as
// the UTF-8 of the letters.
TEST_F(JsonOutput, EveryCommandParsesWithCp866AndUtf8Names) {
    const std::string utf8 = "\xD0\x94\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBB\xD1\x8C.CNC";
    const std::string cp866 = "\x84\xA5\xE2\xA0\xAB\xEC.CNC";
    fs::copy_file(data + "PLANT.CNC", dir + "/" + cp866);
    fs::copy_file(data + "CNC.NFR", dir + "/CNC.NFR");
    fs::create_directory(dir + "/u");
    fs::copy_file(data + "PLANT.CNC", dir + "/u/" + utf8);
    fs::copy_file(data + "CNC.NFR", dir + "/u/CNC.NFR");
    const std::string commands[] = {"info --json", "check --nfr CNC.NFR --json"};
    for (const std::string &sub : {std::string(""), std::string("/u")}) {
        const std::string name = sub.empty() ? cp866 : utf8;
        for (const std::string &cmd : commands) {
            E2E_RUN r = E2E_CLI(dir + sub, cmd + " '" + name + "'");
            ASSERT_LE(r.status, 1) << cmd << "\n" << r.err;
            ASSERT_TRUE(CP866_IS_UTF8(r.out)) << cmd;
            nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << cmd << "\n" << r.out;
            ASSERT_TRUE(j.contains("file")) << cmd << "\n" << r.out;
            EXPECT_EQ(j["file"].get<std::string>(), utf8) << cmd;
        }
    }
}

}  // namespace
