// Tests of the quick reading of plain decimals: whatever it reads is the very double the
// library's correct reader gives, and it leaves everything else to that reader.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "base/numread.h"

namespace {

// The library's reading of the whole token, or false.
bool general(const std::string &t, double &v) {
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

void expect_same_as_general(const std::string &t) {
    double quick = 12345.0, slow = 0;
    if (!NUM_PLAIN_DECIMAL(t, quick)) {
        EXPECT_EQ(quick, 12345.0) << t << ": untouched when not read";
        return;
    }
    ASSERT_TRUE(general(t, slow)) << t << ": read quickly, but no number to the library";
    EXPECT_EQ(std::bit_cast<uint64_t>(quick), std::bit_cast<uint64_t>(slow)) << t;
}

TEST(NumRead, PlainDecimalsAreReadAsTheLibraryReadsThem) {
    const struct {
        const char *token;
        bool quick;  // within the quick reader's reach
    } cases[] = {
        {"0", true}, {"-0", true}, {"1.", true}, {".5", true}, {"-.5", true}, {"12.5000", true},
        {"-2.0000", true}, {"0.1", true}, {"0.3", true}, {"123456789012345", true}, {"0.00000000000001", true}, {"0.000000000000001", false},
        {"99999.9999999999", true}, {"000000000000001", true}, {"-300.0000", true}, {"1.7976931348", true},
        {"1234567890123456", false},  // a sixteenth digit: beyond an exact integer of the digits
        {"0.1234567890123456", false}, {"+3", false}, {"1E3", false}, {"1e-3", false}, {"1.5D2", false},
        {"", false}, {"-", false}, {".", false}, {"-.", false}, {"1..2", false}, {"1-2", false}, {"--1", false},
        {"1,5", false}, {" 1", false}, {"1 ", false}, {"inf", false}, {"nan", false}, {"0x10", false},
        {"MMPM", false}, {"1STPECK", false},
    };
    for (const auto &c : cases) {
        double v = 0;
        EXPECT_EQ(NUM_PLAIN_DECIMAL(c.token, v), c.quick) << c.token;
        expect_same_as_general(c.token);
    }
}

// Random tokens of the characters numbers are made of, many of them halfway cases and long
// fractions, where a reader that rounds twice would differ in the last bit.
TEST(NumRead, RandomTokensAgreeBitForBit) {
    std::mt19937 rng(24);
    const char alphabet[] = "0123456789012345678901234567890123456789.-eE+";
    std::uniform_int_distribution<int> length(1, 18), pick(0, sizeof alphabet - 2);
    int quick = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string t;
        for (int k = length(rng); k > 0; --k) t += alphabet[pick(rng)];
        double v;
        quick += NUM_PLAIN_DECIMAL(t, v);
        expect_same_as_general(t);
        if (HasFailure()) return;
    }
    EXPECT_GT(quick, 10000);  // the quick way was taken often enough to mean something
}

// Decimals of 15 digits with their point anywhere: every digit string the quick reader takes.
TEST(NumRead, FifteenDigitsWithThePointAnywhere) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 100000; ++n) {
        std::string digits = std::to_string(rng() % 1000000000000000ULL);
        digits.insert(0, 15 - digits.size(), '0');
        digits.insert(rng() % 16, ".");
        if (n % 2) digits.insert(0, "-");
        double v;
        ASSERT_TRUE(NUM_PLAIN_DECIMAL(digits, v)) << digits;
        expect_same_as_general(digits);
        if (HasFailure()) return;
    }
}

}  // namespace
