// The G-code reader's quick ways against the straightforward ones: arc chords carried by
// rotation against cos and sin of every angle, whole programs read both ways, the frame
// store's run of records against single records, and the passed-over numbers of block
// numbers and G and M codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/gcode.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/tmpdir.h"

namespace {

const double PI = 3.14159265358979323846;
const int MIN_CHORDS = 8, MAX_CHORDS = 128;  // the reader's range of chords per arc

uint32_t bits_of(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// ---- arc chords ---------------------------------------------------------------------------

struct ARC {
    double rho, a0, step;
    int n;
    float kx, ky;
};

// Both ways on one arc; the first point that differs in any bit fails the test.
::testing::AssertionResult same_chords(const ARC &arc) {
    float fx[1024], fy[1024], ex[1024], ey[1024];
    GC_CHORDS(arc.rho, arc.a0, arc.step, arc.n, arc.kx, arc.ky, fx, fy);
    GC_CHORDS_EXACT(arc.rho, arc.a0, arc.step, arc.n, arc.kx, arc.ky, ex, ey);
    for (int i = 0; i < arc.n; ++i)
        if (bits_of(fx[i]) != bits_of(ex[i]) || bits_of(fy[i]) != bits_of(ey[i]))
            return ::testing::AssertionFailure()
                   << "point " << i + 1 << " of " << arc.n << ": (" << fx[i] << ", " << fy[i] << ") instead of ("
                   << ex[i] << ", " << ey[i] << "), rho " << arc.rho << " a0 " << arc.a0 << " step " << arc.step
                   << " centre (" << arc.kx << ", " << arc.ky << ")";
    return ::testing::AssertionSuccess();
}

// An arc as the reader forms one: start and end angles in [0, 2 pi), the start moved by a
// turn for the direction, the chord count from the angle (8 .. 128).
ARC reader_arc(double rho, double a0, double a1, bool clockwise, float kx, float ky) {
    if (clockwise && !(a0 > a1)) a0 += 2 * PI;
    if (!clockwise && !(a0 < a1)) a0 -= 2 * PI;
    long n = std::lrint(std::fabs(a1 - a0) / PI * 32.0);
    n = std::max<long>(MIN_CHORDS, std::min<long>(MAX_CHORDS, n));
    return {rho, a0, (a1 - a0) / static_cast<double>(n), static_cast<int>(n), kx, ky};
}

struct CHORD_RNG {
    std::mt19937_64 rng{20240611};
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    // Radii as the reader has them: the root of a single, between 1e-3 and 1e5.
    double radius() { return static_cast<float>(std::exp(uniform(std::log(1e-3), std::log(1e5)))); }
    float centre() {
        switch (rng() % 6) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return static_cast<float>(uniform(-1.0, 1.0));
        case 3: return static_cast<float>(uniform(-500.0, 500.0));
        case 4: return static_cast<float>(std::lrint(uniform(-1000.0, 1000.0)));  // whole millimetres
        default: return static_cast<float>(uniform(-1e5, 1e5));
        }
    }
    double angle() { return uniform(0.0, 2 * PI); }
};

TEST(FastChords, RandomArcsBothWaysGiveTheSameBits) {
    CHORD_RNG r;
    for (int k = 0; k < 60000; ++k) {
        ARC arc = reader_arc(r.radius(), r.angle(), r.angle(), k % 2 == 0, r.centre(), r.centre());
        ASSERT_TRUE(same_chords(arc)) << "arc " << k;
    }
}

TEST(FastChords, EveryChordCountAndBothDirections) {
    CHORD_RNG r;
    for (int n = MIN_CHORDS; n <= MAX_CHORDS; ++n)
        for (int k = 0; k < 200; ++k) {
            const double sweep = r.uniform(1e-6, 2 * PI) * (k % 2 ? 1.0 : -1.0);
            ARC arc{r.radius(), r.uniform(-2 * PI, 4 * PI), sweep / n, n, r.centre(), r.centre()};
            ASSERT_TRUE(same_chords(arc)) << "n " << n << " arc " << k;
        }
}

// Full circles: start and end on the same angle, a whole turn in 64 chords either way, and
// the points that fall on the axes through the centre (cos or sin next to 0 or 1).
TEST(FastChords, FullCirclesAndQuarterPoints) {
    CHORD_RNG r;
    const double starts[] = {0.0, PI / 2, PI, 3 * PI / 2};
    for (int k = 0; k < 4000; ++k) {
        const double a = k < 400 ? starts[k % 4] : r.angle();
        const float kx = r.centre(), ky = r.centre();
        const double rho = k % 3 ? r.radius() : std::round(r.uniform(1.0, 200.0));
        ARC cw = reader_arc(rho, a, a, true, kx, ky), ccw = reader_arc(rho, a, a, false, kx, ky);
        ASSERT_EQ(cw.n, 64);
        ASSERT_EQ(ccw.n, 64);
        ASSERT_TRUE(same_chords(cw)) << "clockwise circle " << k;
        ASSERT_TRUE(same_chords(ccw)) << "counter-clockwise circle " << k;
    }
}

// Points whose exact value lies next to the midpoint between two singles, where any error of
// a quicker way shows as the neighbouring single: the arc is aimed so that its first point's x
// (or y) lands on such a midpoint.
TEST(FastChords, PointsNextToAMidpointBetweenSingles) {
    CHORD_RNG r;
    int aimed = 0;
    for (int k = 0; k < 20000; ++k) {
        const double rho = r.radius();
        const float kx = k % 4 == 0 ? 0.0f : static_cast<float>(r.uniform(-rho, rho)), ky = r.centre();
        const bool on_y = k % 2 == 1;
        const int n = MIN_CHORDS + static_cast<int>(r.rng() % (MAX_CHORDS - MIN_CHORDS + 1));
        const double step = r.uniform(-2 * PI, 2 * PI) / n;
        // A single near the middle of the circle's reach, and the midpoint just above it.
        const double centre = on_y ? 0.0 : kx;
        const float low = static_cast<float>(centre + rho * r.uniform(-0.9, 0.9));
        const double mid = (static_cast<double>(low) + std::nextafter(low, INFINITY)) / 2;
        const double ratio = (mid - centre) / rho;
        if (!(std::fabs(ratio) < 1.0)) continue;
        const double a1 = on_y ? std::asin(ratio) : std::acos(ratio);  // the first point's angle
        ARC arc{rho, a1 - step, step, n, on_y ? 0.0f : kx, on_y ? 0.0f : ky};
        // How near the exact first point came to the midpoint, in units of the single's step.
        const double first = on_y ? rho * std::sin(arc.a0 + step) : rho * std::cos(arc.a0 + step) + kx;
        const double spacing = std::nextafter(low, INFINITY) - static_cast<double>(low);
        if (std::fabs(first - mid) < 1e-3 * spacing) ++aimed;
        ASSERT_TRUE(same_chords(arc)) << "arc " << k;
    }
    EXPECT_GT(aimed, 16000);  // most of the arcs really were aimed at a midpoint
}

TEST(FastChords, UnsoundArcsFallBackToTheExactValues) {
    const ARC arcs[] = {
        {0.0, 1.0, 0.1, 16, 5.0f, 5.0f},            // no radius
        {NAN, 1.0, 0.1, 16, 5.0f, 5.0f},            // no number at all
        {1e30, 1.0, 0.1, 16, 5.0f, 5.0f},           // points beyond the singles
        {3.0, INFINITY, 0.1, 8, 0.0f, 0.0f},        // angle of a vector of infinities
        {3.0, 1.0, NAN, 8, 0.0f, 0.0f},
        {2.0, 0.5, 2 * PI / 1000, 1000, 1.0f, 1.0f},  // more chords than the reader ever makes
        {3e38, 0.0, 0.2, 32, 3e38f, -3e38f},
    };
    for (const ARC &arc : arcs) {
        float fx[1024], fy[1024], ex[1024], ey[1024];
        GC_CHORDS(arc.rho, arc.a0, arc.step, arc.n, arc.kx, arc.ky, fx, fy);
        GC_CHORDS_EXACT(arc.rho, arc.a0, arc.step, arc.n, arc.kx, arc.ky, ex, ey);
        EXPECT_EQ(std::memcmp(fx, ex, sizeof(float) * arc.n), 0) << "rho " << arc.rho;
        EXPECT_EQ(std::memcmp(fy, ey, sizeof(float) * arc.n), 0) << "rho " << arc.rho;
    }
}

// ---- whole programs -----------------------------------------------------------------------

struct FRAME {
    float x, y, z, feed;
    int kind, tool;
};

bool same_frame(const FRAME &a, const FRAME &b) {
    return bits_of(a.x) == bits_of(b.x) && bits_of(a.y) == bits_of(b.y) && bits_of(a.z) == bits_of(b.z) &&
           a.feed == b.feed && a.kind == b.kind && a.tool == b.tool;
}

class FastReader : public ::testing::Test {
protected:
    TEST_TMPDIR dir_{"fastgcode"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override {
        GC_CHORDS_HOOK = GC_CHORDS;
        KDR_DONE();
    }
    std::vector<FRAME> read(const std::string &text, int absolute = 1, int relative = 0, float divisor = 1.0f) {
        {
            std::ofstream out("PROG.CNC", std::ios::binary);
            out << text;
        }
        KDR_COUNT = 0;
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_READ(f, "PROG.CNC"));
        WWODNC(f, absolute, relative, divisor);
        TXT_CLOSE(f);
        std::vector<FRAME> frames(static_cast<size_t>(KDR_COUNT));
        for (int n = 1; n <= KDR_COUNT; ++n) {
            FRAME &r = frames[static_cast<size_t>(n - 1)];
            KDR_GET(n, r.x, r.y, r.z, r.feed, r.kind, r.tool);
        }
        return frames;
    }
};

std::string number(std::mt19937 &rng, double lo, double hi, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::uniform_real_distribution<double>(lo, hi)(rng));
    return buf;
}

// Arcs of every kind the reader knows: centres by I, J and by R, both directions, full
// circles, rotated blocks, coordinates from thousandths to a hundred kilometres.
std::string arc_program(unsigned seed, int blocks) {
    std::mt19937 rng(seed);
    std::string text = "%\nN1 G90 G0 X0 Y0 Z5\n";
    for (int b = 0; b < blocks; ++b) {
        const double scale = std::pow(10.0, static_cast<int>(rng() % 9) - 3);  // 1e-3 .. 1e5
        const int decimals = scale < 1 ? 6 : 3;
        const std::string x = number(rng, -scale, scale, decimals), y = number(rng, -scale, scale, decimals);
        const std::string g = rng() % 2 ? "G2" : "G3";
        switch (rng() % 6) {
        case 0: text += "G1 X" + x + " Y" + y + " F" + std::to_string(100 + rng() % 900) + "\n"; break;
        case 1:
            text += g + " X" + x + " Y" + y + " I" + number(rng, -scale, scale, decimals) + " J" +
                    number(rng, -scale, scale, decimals) + "\n";
            break;
        case 2: text += g + " X" + x + " Y" + y + " R" + number(rng, 0.0, scale, decimals) + "\n"; break;
        case 3:  // a full circle about a centre beside the current point
            text += g + " I" + number(rng, -scale, scale, decimals) + " J" + number(rng, -scale, scale, decimals) + "\n";
            break;
        case 4: text += "C" + number(rng, -180.0, 180.0, 2) + "\n"; break;
        default: text += "G0 X" + x + " Y" + y + " Z" + number(rng, -5.0, 5.0, 3) + "\n"; break;
        }
    }
    return text + "M2\n";
}

TEST_F(FastReader, ProgramsReadTheSameWithTheExactChords) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string text = arc_program(seed, 6000);
        GC_CHORDS_HOOK = GC_CHORDS;
        const std::vector<FRAME> fast = read(text);
        GC_CHORDS_HOOK = GC_CHORDS_EXACT;
        const std::vector<FRAME> exact = read(text);
        GC_CHORDS_HOOK = GC_CHORDS;
        ASSERT_EQ(fast.size(), exact.size()) << "seed " << seed;
        size_t arc_points = 0;
        for (size_t k = 0; k < fast.size(); ++k) {
            ASSERT_TRUE(same_frame(fast[k], exact[k])) << "seed " << seed << " frame " << k + 1 << ": (" << fast[k].x
                                                       << ", " << fast[k].y << ") instead of (" << exact[k].x << ", "
                                                       << exact[k].y << ")";
            arc_points += fast[k].kind >= 2;
        }
        EXPECT_GT(arc_points, 50000u) << "seed " << seed;  // the program really was mostly arcs
    }
}

// The .TAP form (centres relative, hundredths) and the .N33 form (incremental) go through the
// same chords.
TEST_F(FastReader, RelativeAndIncrementalFormsReadTheSame) {
    const std::string text = arc_program(7, 3000);
    const int forms[][2] = {{1, 1}, {0, 0}};
    for (const auto &form : forms) {
        GC_CHORDS_HOOK = GC_CHORDS;
        const std::vector<FRAME> fast = read(text, form[0], form[1], 100.0f);
        GC_CHORDS_HOOK = GC_CHORDS_EXACT;
        const std::vector<FRAME> exact = read(text, form[0], form[1], 100.0f);
        ASSERT_EQ(fast.size(), exact.size());
        ASSERT_GT(fast.size(), 10000u);
        for (size_t k = 0; k < fast.size(); ++k) ASSERT_TRUE(same_frame(fast[k], exact[k])) << "frame " << k + 1;
    }
}

// Numbers that are passed over (block numbers, G and M codes) end where the number grammar
// ends: blanks and commas first, a sign, digits, one point, digits.
struct SKIP_CASE {
    const char *line;
    int points;  // frames the line writes after "G1 X0 Y0"
    float x;     // x of its point, when it writes one
};

TEST_F(FastReader, PassedOverNumbersEndWhereTheGrammarSays) {
    const SKIP_CASE cases[] = {
        {"N10 X1 Y2", 1, 1},     {"N 10 X1", 1, 1},        {"N,,10 X1", 1, 1},   {"N-5 X1", 1, 1},
        {"N+5.25 X1", 1, 1},     {"N12X3", 1, 3},          {"N.5 X1", 1, 1},     {"N X1", 1, 1},
        {"N1.5.5 X1", 0, 0},     {"N", 0, 0},              {"N7", 0, 0},         {"N7 (X1)", 0, 0},
        {"G40 X10 Y10", 1, 10},  {"G4.5 X1", 1, 1},        {"G-1 X1", 1, 1},     {"G 40 X2", 1, 2},
        {"G1 M25 X1", 1, 1},     {"G1 M3.5.5 X1", 0, 0},   {"G1 M3 X4", 1, 4},   {"G1 M3,7 X4", 1, 4},
        {"G1 M", 0, 0},          {"G1 G4", 0, 0},          {"N5 G40.1.2 X1", 0, 0},
    };
    for (const SKIP_CASE &c : cases) {
        const std::vector<FRAME> frames = read(std::string("G1 X0 Y0\n") + c.line + "\n");
        ASSERT_GE(frames.size(), 1u) << c.line;
        ASSERT_EQ(static_cast<int>(frames.size()) - 1, c.points) << c.line;
        if (c.points) {
            EXPECT_EQ(frames.back().x, c.x) << c.line;
        }
    }
}

// ---- the frame store's runs ---------------------------------------------------------------

// A record as the frame store's rules give it, formed here independently of the store.
KDR_REC record_of(float x, float y, float z, float feed, int kind, int tool) {
    KDR_REC r{};
    r.x = x;
    r.y = y;
    r.z = z;
    float f = std::isnan(feed) ? 0.0f : std::nearbyint(std::fmin(std::fmax(feed, -32768.0f), 32767.0f));
    r.feed = static_cast<int16_t>(f);
    r.tool = static_cast<uint8_t>(tool & 0xFF);
    r.kind = static_cast<uint8_t>(kind & 0xFF);
    return r;
}

bool same_record(const KDR_REC &a, const KDR_REC &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class FastStore : public ::testing::Test {
protected:
    TEST_TMPDIR dir_{"faststore"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }
};

// Runs of random length at random places, crossing every window boundary there is, mixed
// with single records, over old records and beyond the end of the file: the file's bytes are
// what the writes say record by record, and the gaps read as zeros.
TEST_F(FastStore, RunsWriteWhatSingleRecordsWould) {
    std::mt19937 rng(77);
    const int32_t span = 300000;
    std::vector<KDR_REC> want(1, KDR_REC{});
    auto grow = [&](int32_t last) {
        if (static_cast<size_t>(last) >= want.size()) want.resize(static_cast<size_t>(last) + 1, KDR_REC{});
    };
    for (int32_t n = 1; n <= 100000; ++n) {  // an earlier program's records
        KDR_PUT(n, n * 0.5f, -n * 0.25f, 1.0f, 500.0f, 1, 1);
        grow(n);
        want[static_cast<size_t>(n)] = record_of(n * 0.5f, -n * 0.25f, 1.0f, 500.0f, 1, 1);
    }
    std::vector<float> xs(400), ys(400);
    for (int k = 0; k < 3000; ++k) {
        const int32_t first = 1 + static_cast<int32_t>(rng() % span);
        const int count = static_cast<int>(rng() % 300);
        const float z = static_cast<float>(k % 50) - 25.0f, feed = static_cast<float>(rng() % 70000) / 2 - 500;
        const int kind = static_cast<int>(rng() % 600), tool = static_cast<int>(rng() % 600);
        for (int j = 0; j < count; ++j) {
            xs[static_cast<size_t>(j)] = static_cast<float>(rng()) / 7.0f;
            ys[static_cast<size_t>(j)] = -static_cast<float>(rng()) / 3.0f;
        }
        if (k % 4 == 0) {
            for (int j = 0; j < count; ++j) KDR_PUT(first + j, xs[j], ys[j], z, feed, kind, tool);
        } else {
            KDR_PUT_RUN(first, count, xs.data(), ys.data(), z, feed, kind, tool);
        }
        if (count > 0) grow(first + count - 1);
        for (int j = 0; j < count; ++j)
            want[static_cast<size_t>(first + j)] = record_of(xs[j], ys[j], z, feed, kind, tool);
        if (k % 97 == 0 && count > 0) {  // read back through the cache at once
            float x, y, zz, f;
            int kd, tl;
            KDR_GET(first + count - 1, x, y, zz, f, kd, tl);
            EXPECT_EQ(bits_of(x), bits_of(xs[static_cast<size_t>(count - 1)]));
            EXPECT_EQ(kd, kind & 0xFF);
        }
    }
    KDR_FLUSH();
    std::ifstream in(KDR_PATH(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), want.size() * sizeof(KDR_REC));
    for (size_t n = 0; n < want.size(); ++n) {
        KDR_REC got;
        std::memcpy(&got, bytes.data() + n * sizeof(KDR_REC), sizeof got);
        ASSERT_TRUE(same_record(got, want[n])) << "record " << n;
    }
}

KDR_REC stored(int32_t n) {
    float x, y, z, f;
    int kind, tool;
    KDR_GET(n, x, y, z, f, kind, tool);
    return record_of(x, y, z, f, kind, tool);
}

// A second program appended over a longer first one, in runs and single records, with reads
// ahead of the writing (where the earlier program's records must show), writes that jump
// ahead, and flushes between: every record reads back as the last write made it, and the
// first program's records past the second one's end stay.
TEST_F(FastStore, AppendingOverAnEarlierProgramKeepsWhatItDoesNotOverwrite) {
    const int32_t old_count = 150000, new_count = 140000;
    std::vector<KDR_REC> want(static_cast<size_t>(old_count) + 1, KDR_REC{});
    for (int32_t n = 1; n <= old_count; ++n) {
        KDR_PUT(n, n * 1.5f, 7.0f, -n * 0.5f, 300.0f, 1, 2);
        want[static_cast<size_t>(n)] = record_of(n * 1.5f, 7.0f, -n * 0.5f, 300.0f, 1, 2);
    }
    KDR_FLUSH();
    float xs[16], ys[16];
    int32_t n = 1;
    while (n <= new_count) {
        if (n % 997 < 16) {  // a read ahead into records not written yet
            const int32_t ahead = std::min(old_count, n + 40);
            ASSERT_TRUE(same_record(stored(ahead), want[static_cast<size_t>(ahead)])) << "read ahead at " << n;
        }
        if (n % 4096 < 16) {  // a record written ahead of the others, soon after every 4096th
            const int32_t ahead = std::min(old_count, n + 25);
            KDR_PUT(ahead, -1.0f, -2.0f, -3.0f, 10.0f, 3, 4);
            want[static_cast<size_t>(ahead)] = record_of(-1.0f, -2.0f, -3.0f, 10.0f, 3, 4);
            const int32_t between = std::min(old_count, n + 10);  // not written yet
            ASSERT_TRUE(same_record(stored(between), want[static_cast<size_t>(between)])) << "between at " << n;
            ASSERT_TRUE(same_record(stored(ahead), want[static_cast<size_t>(ahead)])) << "ahead at " << n;
        }
        if (n % 30011 < 16) KDR_FLUSH();
        if (n % 3 == 0) {
            KDR_PUT(n, n * 2.0f, -n * 2.0f, 1.0f, 800.0f, 2, 5);
            want[static_cast<size_t>(n)] = record_of(n * 2.0f, -n * 2.0f, 1.0f, 800.0f, 2, 5);
            ++n;
            continue;
        }
        const int count = std::min<int32_t>(16, new_count - n + 1);
        for (int j = 0; j < count; ++j) {
            xs[j] = (n + j) * 0.25f;
            ys[j] = (n + j) * -0.75f;
            want[static_cast<size_t>(n + j)] = record_of(xs[j], ys[j], 4.0f, 650.0f, 3, 6);
        }
        KDR_PUT_RUN(n, count, xs, ys, 4.0f, 650.0f, 3, 6);
        n += count;
    }
    for (int32_t k = 1; k <= old_count; ++k)
        ASSERT_TRUE(same_record(stored(k), want[static_cast<size_t>(k)])) << "record " << k;
    KDR_FLUSH();
    std::ifstream in(KDR_PATH(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), want.size() * sizeof(KDR_REC));
    for (size_t k = 1; k < want.size(); ++k) {
        KDR_REC got;
        std::memcpy(&got, bytes.data() + k * sizeof(KDR_REC), sizeof got);
        ASSERT_TRUE(same_record(got, want[k])) << "record " << k << " on disk";
    }
}

TEST_F(FastStore, FeedsRoundToNearestEvenOverTheWholeRange) {
    std::vector<float> feeds;
    for (int k = -33000 * 4; k <= 33000 * 4; ++k) feeds.push_back(k / 4.0f);  // every quarter, halves included
    std::mt19937 rng(5);
    for (int k = 0; k < 20000; ++k) feeds.push_back(std::uniform_real_distribution<float>(-40000.0f, 40000.0f)(rng));
    for (float f : {0.49999997f, 0.5f, 0.50000006f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 32766.5f, 32767.5f,
                    -32767.5f, -32768.5f, 8388607.5f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN, -0.0f})
        feeds.push_back(f);
    for (size_t k = 0; k < feeds.size(); ++k) {
        const int32_t n = 1 + static_cast<int32_t>(k % 1000);
        KDR_PUT(n, 0, 0, 0, feeds[k], 1, 1);
        float x, y, z, f;
        int kind, tool;
        KDR_GET(n, x, y, z, f, kind, tool);
        ASSERT_EQ(f, static_cast<float>(record_of(0, 0, 0, feeds[k], 1, 1).feed)) << "feed " << feeds[k];
    }
}

}  // namespace
