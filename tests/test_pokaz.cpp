// The playback's machinery in process: the map brought to any frame
// through its checkpoints against a fresh run over the truncated program, the start speed,
// the pictures of an animation, and the GIF and APNG writers read back.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/anim.h"
#include "batch/batchanim.h"
#include "base/kdr.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/pokaz.h"
#include "sim/sweep.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

// ---- the map brought to a frame

void no_draw(int, int, int) {}
void no_colour(int) {}

// Fixture for the map tests, working on the process-wide frame store, height map, cutter table and
// device table. Three drawing entries are set to empty functions after DEV_INSTALL_STUBS, which
// would otherwise overwrite them.
struct PokazMap : ::testing::Test {
    TEST_TMPDIR tmp{"pokaz"};
    // Copied while the fixture is constructed, before SetUp changes the table, so TearDown can put
    // the original back.
    DEVICE_OPS saved = DEVICE_TABLE;
    void SetUp() override {
        KDR_INIT();
        DEV_INSTALL_STUBS();
        DEVICE_TABLE.moveto3 = no_draw;
        DEVICE_TABLE.lineto3 = no_draw;
        DEVICE_TABLE.color = no_colour;
        HMAP_INIT();
        HMAP_ALLOC(2);
        FREZA_INIT();
        FREZA_PROF_INIT();
    }
    // The playback ends first, while the map and the frames it worked on are still there; the
    // device table is restored last.
    void TearDown() override {
        POKAZ_END();
        HMAP_INIT();
        KDR_DONE();
        DEVICE_TABLE = saved;
    }
    // Pockets, plunges and rapids of two cutters over a 120 x 80 blank.
    void program(int frames) {
        // The fixed seed repeats the same moves on every run. The ranges reach 5 past each side of
        // the blank and 3 above its top at 0, so some moves cut only partly or not at all; the
        // lowest, -12, stays above the bottom at -20.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(-5, 125), y(-5, 85), z(-12, 3);
        KDR_COUNT = 0;
        for (int n = 1; n <= frames; ++n) {
            // With 300 frames tool 1 has 1 .. 149 and tool 2 starts at 150, which is why the tests
            // look closely at frames around 150.
            int tool = n < frames / 2 ? 1 : 2;
            KDR_PUT(++KDR_COUNT, x(rng), y(rng), z(rng), 100, n % 7 == 0 ? 0 : 1, tool);
        }
        FREZA_TAB.cutter[2].D = 6;
        FREZA_TAB.cutter[2].R = 0;
    }
    // 120 x 80 at a step of 1 gives 121 x 81 = 9801 cells, the number the checkpoint budgets below
    // are built from.
    void blank() { RASCH_ZAG(0, 120, 0, 80, -20, 0, 1.0f, 1.0f, 0.01f); }
    // Returns a copy, so a result outlives the next blank(), which resets the one shared map. Cell
    // indices start at 1.
    std::vector<int16_t> map() {
        std::vector<int16_t> m;
        for (int32_t i = 1; i <= HMAP_GRID.NX; ++i)
            for (int32_t j = 1; j <= HMAP_GRID.NY; ++j) m.push_back(HMAP_CELL_GET(i, j));
        return m;
    }
    // What "Расчет детали" makes of frames 1 .. n on the same blank.
    std::vector<int16_t> reference(int32_t n) {
        // Overwrites the shared map, so a playback in progress cannot be continued after it. The
        // span starts at 2 because a move needs the frame before it: for n = 1 the span 2 .. 1 is
        // empty and the blank stays uncut. Tool -1 matches neither tool of the program.
        blank();
        int tool = -1;
        RASCH_OBR_SPAN(2, n, tool);
        return map();
    }
};

TEST_F(PokazMap, AnyFrameInAnyOrderIsTheTruncatedProgramsMap) {
    program(300);
    std::vector<std::vector<int16_t>> want(301);
    // Indexed by frame number, hence 301 entries; frames not listed stay empty and must not be
    // compared. The list covers the start, three neighbours in the middle, the tool change and the
    // end.
    for (int32_t n : {1, 2, 3, 37, 38, 39, 150, 151, 152, 298, 299, 300}) want[n] = reference(n);
    // Budgets of no checkpoint, a few (C well above 1) and one for every frame.
    for (int64_t budget : {int64_t{0}, int64_t{5} * 9801 * 2, POKAZ_MARK_BUDGET}) {
        blank();
        POKAZ_BEGIN(budget);
        if (budget == 0) {
            EXPECT_EQ(POKAZ.interval, 300);
        }
        if (budget == POKAZ_MARK_BUDGET) {
            EXPECT_EQ(POKAZ.interval, 1);
        }
        // Five maps of 9801 two-byte cells are 98010 bytes, so at most 5 checkpoints may be kept
        // for 300 frames.
        if (budget > 0 && budget < POKAZ_MARK_BUDGET) {
            EXPECT_GT(POKAZ.interval, 1);
            EXPECT_LE(static_cast<int64_t>(POKAZ.marks.size()) * 9801 * 2, budget);
        }
        // Mixes long jumps both ways with a single step back at the end, 151 to 150. Every number
        // here needs an entry in want.
        for (int32_t n : {150, 39, 300, 2, 151, 38, 1, 298, 37, 152, 299, 3, 300, 151, 150}) {
            POKAZ_GOTO(n);
            ASSERT_EQ(POKAZ.frame, n);
            EXPECT_TRUE(map() == want[n]) << "budget " << budget << " frame " << n;
        }
        // Step by step back over checkpoints and forward again.
        POKAZ_GOTO(160);
        // From 160 back to 135, crossing the tool change at 150, then forward to 145.
        for (int k = 0; k < 25; ++k) POKAZ_GOTO(POKAZ.frame - 1);
        for (int k = 0; k < 10; ++k) POKAZ_GOTO(POKAZ.frame + 1);
        EXPECT_EQ(POKAZ.frame, 145);
        EXPECT_TRUE(map() == reference(145)) << "budget " << budget;
        // reference() has replaced the map, so the playback is set up anew and goes to 145 in one
        // jump.
        blank();
        POKAZ_BEGIN(budget);
        POKAZ_GOTO(145);
        EXPECT_TRUE(map() == reference(145));
        POKAZ_END();
    }
}

TEST_F(PokazMap, FramesOutsideTheProgramAreHeldToIt) {
    program(20);
    // Both references are taken before the playback starts, since each one rewrites the map.
    std::vector<int16_t> last = reference(20), first = reference(1);
    blank();
    POKAZ_BEGIN();
    POKAZ_GOTO(1000);
    EXPECT_EQ(POKAZ.frame, 20);
    EXPECT_TRUE(map() == last);
    POKAZ_GOTO(-5);
    EXPECT_EQ(POKAZ.frame, 1);
    EXPECT_TRUE(map() == first);
}

// The expected speed is the smallest power of two that covers the segments at 750 per unit: 751
// needs 2, and 100000 / 750 = 133.3 needs 256. For INT32_MAX the answer is 2^22, where speed times
// 750 no longer fits in 32 bits.
TEST(Pokaz, StartSpeedPlaysInAboutHalfAMinute) {
    struct {
        int32_t segments, speed;
    } cases[] = {{0, 1}, {1, 1}, {750, 1}, {751, 2}, {1500, 2}, {100000, 256}, {INT32_MAX, 1 << 22}};
    for (auto c : cases) EXPECT_EQ(POKAZ_START_SPEED(c.segments), c.speed) << c.segments;
}

// Expected is 1 + p * (last - 1) / (pictures - 1), a half going up: picture 3 of 5 over 3 frames
// gives 1 + 6 / 4 = 2.5, so 3. A single picture has no spacing and shows the end.
TEST(BatchAnimate, PicturesAreEvenlySpacedFromTheBlankToTheEnd) {
    struct {
        int p, pictures;
        int32_t last, frame;
    } cases[] = {{0, 100, 100001, 1},  {99, 100, 100001, 100001}, {50, 101, 101, 51}, {1, 3, 11, 6},
                 {0, 1, 500, 500},     {4, 10, 1, 1},             {2, 5, 3, 2},      {3, 5, 3, 3}};
    for (auto c : cases) EXPECT_EQ(BATCH_PICTURE_FRAME(c.p, c.pictures, c.last), c.frame) << c.p << "/" << c.pictures;
}

// ---- the animation writers read back

// Pictures of an APNG composed as a viewer composes them; false on anything unexpected.
bool apng_read(const std::string &path, int &announced, std::vector<std::vector<uint8_t>> &pics, int &w, int &h,
               std::vector<uint8_t> &plte) {
    std::string b = E2E_READ(path);
    if (b.size() < 8 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    // Big-endian, as PNG stores its numbers. The cast to uint8_t keeps bytes above 127 from being
    // sign-extended where char is signed.
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
               (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
    };
    std::vector<uint8_t> canvas;
    int fx = 0, fy = 0, fw = 0, fh = 0;
    std::string data;
    // Completes the picture whose data has been gathered: inflates it, pastes its rectangle onto
    // the canvas and stores a copy of the whole canvas. A width of 0 means none is open, as at the
    // first fcTL, and counts as success.
    auto finish = [&]() {
        if (fw == 0) return true;
        std::vector<uint8_t> raw(size_t(fw + 1) * fh);
        uLongf len = raw.size();
        if (uncompress(raw.data(), &len, reinterpret_cast<const Bytef *>(data.data()), data.size()) != Z_OK ||
            len != raw.size())
            return false;
        for (int y = 0; y < fh; ++y) {
            if (raw[size_t(y) * (fw + 1)] != 0) return false;  // the writer filters no row
            // Each raw row is one filter byte and then fw palette indices, hence the stride fw + 1
            // and the extra 1.
            for (int x = 0; x < fw; ++x) canvas[size_t(fy + y) * w + fx + x] = raw[size_t(y) * (fw + 1) + 1 + x];
        }
        pics.push_back(canvas);
        fw = 0;
        data.clear();
        return true;
    };
    // A chunk is length, type, data and CRC, so even an empty one takes 12 bytes.
    for (size_t at = 8; at + 12 <= b.size();) {
        uint32_t len = u32(at);
        std::string type = b.substr(at + 4, 4);
        size_t d = at + 8;
        if (d + len + 4 > b.size()) return false;
        // The CRC covers type and data but not the length, hence len + 4 bytes from the type on.
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(b.data() + at + 4), len + 4);
        if (crc != u32(d + len)) return false;
        if (type == "IHDR") {
            w = int(u32(d)), h = int(u32(d + 4));
            canvas.assign(size_t(w) * h, 0);
        } else if (type == "PLTE") {
            plte.assign(b.begin() + long(d), b.begin() + long(d + len));
        } else if (type == "acTL") {
            announced = int(u32(d));
        } else if (type == "fcTL") {
            // A new fcTL is what ends the previous picture. Its first 4 bytes are a sequence
            // number, so the rectangle starts at offset 4.
            if (!finish()) return false;
            fw = int(u32(d + 4)), fh = int(u32(d + 8)), fx = int(u32(d + 12)), fy = int(u32(d + 16));
        } else if (type == "IDAT") {
            data += b.substr(d, len);
        } else if (type == "fdAT") {
            // fdAT carries a sequence number before the compressed data; left in, it would break
            // the zlib stream.
            data += b.substr(d + 4, len - 4);
        } else if (type == "IEND") {
            // No fcTL follows the last picture, so it is completed here. A file that runs out
            // before IEND is rejected below.
            return finish();
        }
        at = d + len + 4;
    }
    return false;
}

// Pictures of a GIF composed over each other (the writer disposes of none).
bool gif_read(const std::string &path, std::vector<std::vector<uint8_t>> &pics, int &w, int &h,
              std::vector<uint8_t> &map) {
    int err = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &err);
    if (!g) return false;
    bool ok = DGifSlurp(g) == GIF_OK && g->SColorMap;
    if (ok) {
        w = g->SWidth, h = g->SHeight;
        for (int i = 0; i < g->SColorMap->ColorCount; ++i)
            map.insert(map.end(), {g->SColorMap->Colors[i].Red, g->SColorMap->Colors[i].Green,
                                   g->SColorMap->Colors[i].Blue});
        std::vector<uint8_t> canvas(size_t(w) * h, 0);
        for (int k = 0; k < g->ImageCount; ++k) {
            const SavedImage &s = g->SavedImages[k];
            const GifImageDesc &d = s.ImageDesc;
            // An image may cover only part of the screen: its pixels are counted by its own width,
            // the canvas by the screen's.
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x)
                    canvas[size_t(d.Top + y) * w + d.Left + x] = s.RasterBits[size_t(y) * d.Width + x];
            pics.push_back(canvas);
        }
    }
    // Reached after a failed read too, so the handle is released either way.
    DGifCloseFile(g, &err);
    return ok;
}

TEST(Anim, BothWritersGiveBackEveryPictureAndThePalette) {
    TEST_TMPDIR tmp{"anim"};
    const int w = 37, h = 23;
    uint8_t rgb[16][3];
    for (int i = 0; i < 16; ++i) rgb[i][0] = uint8_t(16 * i), rgb[i][1] = uint8_t(255 - 16 * i), rgb[i][2] = uint8_t(i);
    std::vector<std::vector<uint8_t>> pics;
    std::vector<uint8_t> pic(size_t(w) * h, 3);
    // Picture k changes only a 7 x 4 block at (5k, 3k), the last one ending at column 31 and row
    // 18, inside 37 x 23. Differences this small let a writer store partial rectangles, which the
    // readers must compose correctly.
    for (int k = 0; k < 6; ++k) {
        if (k == 2) pics.push_back(pics.back());  // a picture like the one before
        else {
            for (int y = k * 3; y < k * 3 + 4; ++y)
                for (int x = k * 5; x < k * 5 + 7; ++x) pic[size_t(y) * w + x] = uint8_t((k * 5 + x + y) % 16);
            pics.push_back(pic);
        }
    }
    for (const char *name : {"a.gif", "a.png", "A.GIF"}) {
        int kind = ANIM_KIND_OF(name);
        ASSERT_GE(kind, 0) << name;
        ANIM_T a;
        // The picture count is promised at opening and has to match the ANIM_ADD calls, or
        // ANIM_CLOSE fails, as the next test shows.
        ASSERT_TRUE(ANIM_OPEN(a, name, kind, w, h, rgb, int(pics.size()), 10));
        for (const auto &p : pics) ASSERT_TRUE(ANIM_ADD(a, p.data()));
        ASSERT_TRUE(ANIM_CLOSE(a));
        std::vector<std::vector<uint8_t>> got;
        std::vector<uint8_t> palette;
        int gw = 0, gh = 0, announced = -1;
        bool read = kind == ANIM_GIF ? gif_read(name, got, gw, gh, palette)
                                     : apng_read(name, announced, got, gw, gh, palette);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(gw, w);
        EXPECT_EQ(gh, h);
        if (kind == ANIM_APNG) {
            EXPECT_EQ(announced, int(pics.size()));
        }
        // Has to stop the test on a mismatch, because the loop below indexes got by the positions
        // of pics.
        ASSERT_EQ(got.size(), pics.size()) << name;
        for (size_t k = 0; k < pics.size(); ++k) EXPECT_TRUE(got[k] == pics[k]) << name << " picture " << k;
        // 16 colours of 3 bytes; the length is settled before std::equal reads as many bytes from
        // rgb.
        ASSERT_EQ(palette.size(), 48u) << name;
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), &rgb[0][0])) << name;
    }
    EXPECT_EQ(ANIM_KIND_OF("a.jpg"), -1);
    EXPECT_EQ(ANIM_KIND_OF("gif"), -1);
}

// Three pictures are announced and one is added: the shortage shows only at ANIM_CLOSE, which
// returns false and leaves no file behind. A missing directory already fails at ANIM_OPEN.
TEST(Anim, TooFewPicturesOrAnUnwritablePlaceLeaveNoFile) {
    TEST_TMPDIR tmp{"anim-bad"};
    uint8_t rgb[16][3] = {};
    std::vector<uint8_t> pic(16, 1);
    for (int kind : {ANIM_GIF, ANIM_APNG}) {
        ANIM_T a;
        ASSERT_TRUE(ANIM_OPEN(a, "short.out", kind, 4, 4, rgb, 3, 10));
        ASSERT_TRUE(ANIM_ADD(a, pic.data()));
        EXPECT_FALSE(ANIM_CLOSE(a));
        EXPECT_FALSE(std::filesystem::exists("short.out"));
        EXPECT_FALSE(ANIM_OPEN(a, "no/such/dir.gif", kind, 4, 4, rgb, 1, 10));
    }
}

}  // namespace
