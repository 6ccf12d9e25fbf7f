// Device layer: path splitting, key codes, mouse keys, delays, listings and palettes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/dosfs.h"
#include "platform/input.h"
#include "platform/keyscript.h"
#include "platform/plat.h"
#include "platform/raster.h"
#include "base/cp866.h"
#include "base/txtfile.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"

namespace {

TEST(DevSplitName, TableOfPaths) {
    const struct {
        const char *path, *name, *ext;
    } cases[] = {
        {"C:\\WORK\\PART.N33", "PART", ".N33"},
        {"TOOLS", "TOOLS", "."},
        {".", "", "."},
        {"..", ".", "."},
        {"VERYLONGNAME.TOOLS", "VERYLONG", ".TOO"},
        {"A.B.C", "A.B", ".C"},
        {"C:\\DIR.X\\FILE", "DIR", ".X\\F"},
        {"LONGERNAMEWITHOUTDOT", "LONGERNA", "."},
        {"/home/user/part.n33", "part", ".n33"},
    };
    for (const auto &c : cases) {
        std::string name, ext;
        SPLIT_NAME(c.path, name, ext);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(DevCommandLetter, CyrillicLettersGiveTheLatinCapitalOnTheirKey) {
    const char *pairs[][2] = {
        {"Фф", "A"}, {"Ии", "B"}, {"Сс", "C"}, {"Вв", "D"}, {"Уу", "E"}, {"Аа", "F"}, {"Пп", "G"},
        {"Рр", "H"}, {"Шш", "I"}, {"Оо", "J"}, {"Лл", "K"}, {"Дд", "L"}, {"Ьь", "M"}, {"Тт", "N"},
        {"Щщ", "O"}, {"Зз", "P"}, {"Йй", "Q"}, {"Кк", "R"}, {"Ыы", "S"}, {"Ее", "T"}, {"Гг", "U"},
        {"Мм", "V"}, {"Цц", "W"}, {"Чч", "X"}, {"Нн", "Y"}, {"Яя", "Z"}, {"Хх", "["}, {"Ъъ", "]"}};
    for (auto &p : pairs) {
        std::string cp = CP866_FROM_UTF8(p[0]);
        ASSERT_EQ(cp.size(), 2u);
        for (char c : cp) EXPECT_EQ(DEV_COMMAND_LETTER(static_cast<uint8_t>(c)), p[1][0]) << p[0];
    }
    for (const char *keep : {"Бб", "Жж", "Ээ", "Юю", "abz1;"}) {
        for (char c : CP866_FROM_UTF8(keep))
            EXPECT_EQ(DEV_COMMAND_LETTER(static_cast<uint8_t>(c)), static_cast<uint8_t>(c)) << keep;
    }
}

// A backend with a clock the test controls; waiting for input is a test failure.
int64_t fake_clock = 0;
int64_t fake_step = 10;
int64_t fake_day = 86400000;
bool fake_open(int, int) { return true; }
void fake_none() {}
void fake_idle() { FAIL() << "the device waited for input that the test did not give"; }
int64_t fake_ms() { return fake_clock - fake_clock % 10; }
void fake_wait() { fake_clock = (fake_clock + fake_step) % fake_day; }

struct DevScreen : ::testing::Test {
    PLAT_BACKEND saved = PLAT;
    void SetUp() override {
        PLAT = PLAT_BACKEND{"fake", fake_open, fake_none, fake_none, fake_idle, fake_ms, fake_wait};
        fake_clock = 1000;
        RAST_INIT(640, 480);
        DEV_INSTALL_STUBS();
        DEV_START();
        DEV_INSTALL_SCREEN();
        INPUT_RESET();
    }
    void TearDown() override {
        INPUT_RESET();
        PLAT = saved;
        DEV_INSTALL_STUBS();
    }
};

TEST_F(DevScreen, ExtendedKeyArrivesAsZeroThenScanCode) {
    INPUT_PUSH_KEY(0, 72);
    EXPECT_EQ(DEV_READKEY(), 0);
    EXPECT_EQ(DEV_READKEY(), 72);
}

TEST_F(DevScreen, CyrillicTeGivesNFromReadkeyAndItselfFromGetkey) {
    uint8_t te = static_cast<uint8_t>(CP866_FROM_UTF8("т")[0]);
    INPUT_PUSH_KEY(te, 0);
    EXPECT_EQ(DEV_READKEY(), 'N');
    INPUT_PUSH_KEY(te, 0);
    EXPECT_EQ(DEV_GETKEY(), te);
}

TEST_F(DevScreen, LetterErIsALetterNotAnExtendedPrefix) {
    INPUT_PUSH_KEY(0xE0, 0);  // р on the Russian layout
    INPUT_PUSH_KEY('x', 0);
    EXPECT_EQ(DEV_GETKEY(), 0xE0);
    EXPECT_EQ(DEV_GETKEY(), 'x');  // nothing was taken as a scan code
}

TEST_F(DevScreen, MouseButtonsArriveAsKeysWithTheRepeatDelay) {
    const struct {
        int buttons;
        uint8_t key;
    } cases[] = {{1, 32}, {2, 13}, {4, 67}, {3, 32}, {6, 32}};
    for (const auto &c : cases) {
        INPUT.buttons_click = c.buttons;
        INPUT_PUSH_KEY('k', 0);  // the mouse takes precedence over a waiting key
        int64_t before = fake_clock;
        EXPECT_EQ(DEV_GETKEY(), c.key) << "buttons " << c.buttons;
        EXPECT_GE(fake_clock - before, 200);
        EXPECT_EQ(DEV_GETKEY(), 'k');
    }
}

TEST_F(DevScreen, KeypressedSeesKeysAndButtonsWithoutConsuming) {
    EXPECT_FALSE(DEV_KEYPRESSED());
    INPUT.buttons_click = 1;
    EXPECT_TRUE(DEV_KEYPRESSED());
    EXPECT_TRUE(DEV_KEYPRESSED());
    INPUT.buttons_click = 0;
    INPUT_PUSH_KEY('a', 0);
    EXPECT_TRUE(DEV_KEYPRESSED());
    EXPECT_EQ(DEV_GETKEY(), 'a');
    EXPECT_FALSE(DEV_KEYPRESSED());
}

TEST_F(DevScreen, DelayZeroWaitsOneStepAndMidnightDoesNotHang) {
    fake_clock = 5000;
    DEV_DELAY(0);
    EXPECT_EQ(fake_clock, 5010);
    DEV_DELAY(-5);
    EXPECT_EQ(fake_clock, 5010);
    fake_clock = fake_day - 50;
    DEV_DELAY(200);
    EXPECT_GT(fake_clock, 200);
    EXPECT_LT(fake_clock, 1000);
}

TEST_F(DevScreen, StubsBeforeTheScreenDevice) {
    DEV_INSTALL_STUBS();
    EXPECT_EQ(DEV_GETKEY(), 32);
    EXPECT_EQ(DEV_READKEY(), 32);
    EXPECT_FALSE(DEV_KEYPRESSED());
    EXPECT_FALSE(DEV_MOUSEPRESENT());
    EXPECT_EQ(DEV_MAXX(), 0);
    DEV_LINE(0, 0, 100, 100);  // does nothing
    EXPECT_EQ(RAST_GET(50, 50), 0);
}

TEST_F(DevScreen, PalettesGiveTheirLevels) {
    PAL_STD();
    uint8_t rgb[3];
    RAST_RGB(14, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
    RAST_RGB(8, rgb);
    EXPECT_EQ(rgb[0], 97);  // round(24 * 255 / 63)
    PAL_RAMP();
    RAST_RGB(1, rgb);
    EXPECT_EQ(rgb[0], 16);   // level 4
    EXPECT_EQ(rgb[2], 227);  // level 56
    RAST_RGB(15, rgb);
    EXPECT_EQ(rgb[0], 255);  // 15 untouched by the ramp
}

TEST(DevFind, ListsFilesByMaskAndDirectoriesWithAttribute16) {
    TEST_TMPDIR dir("find");
    std::ofstream("part.n33") << "x";
    std::ofstream("OTHER.N33") << "x";
    std::ofstream("skip.cnc") << "x";
    std::filesystem::create_directory("SUB");
    DEV_INSTALL_SCREEN();
    std::string name, ext;
    int attr;
    std::vector<std::string> files;
    for (DEV_FINDFIRST(0, "*.N33", name, ext, attr); attr != -1; DEV_FINDNEXT(name, ext, attr))
        files.push_back(name + ext);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"OTHER.N33", "part.n33"}));
    std::vector<std::string> dirs;
    for (DEV_FINDFIRST(1, "*.*", name, ext, attr); attr != -1; DEV_FINDNEXT(name, ext, attr))
        if (attr == 16) dirs.push_back(name + ext);
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::string>{"..", "SUB."}));
    EXPECT_TRUE(name.empty() && ext.empty());
    DEV_INSTALL_STUBS();
}

TEST(DevDosNames, OpeningMatchesRegardlessOfCase) {
    TEST_TMPDIR dir("case");
    std::ofstream("Part.N33") << "N10\n";
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "PART.N33"));
    TXT_CLOSE(f);
    EXPECT_FALSE(TXT_OPEN_READ(f, "PART.CNC"));
    const struct {
        const char *mask, *name;
        bool match;
    } masks[] = {{"*.N33", "part.n33", true}, {"*.N33", "part.n3", false}, {"*.*", "TOOLS", true},
                 {"P?RT.*", "PART.X", true},  {"*", "a.b", true},          {"*.APT", "x.apt.bak", false}};
    for (const auto &m : masks) EXPECT_EQ(DOS_MATCH(m.mask, m.name), m.match) << m.mask << " " << m.name;
}

TEST(DevKeyScript, ParsesKeysNamesMouseAndShots) {
    KS = KS_SCRIPT{};
    std::string err;
    ASSERT_TRUE(KS_PARSE("a{Enter}{Up}{Ctrl+A}{Ctrl+Up}{{}}ж{Click 10 20}{Shot x.png}{F10}", err)) << err;
    const struct {
        KS_KIND kind;
        int ch, scan;
    } want[] = {{KS_KEY, 'a', 0},  {KS_KEY, 13, 28},   {KS_KEY, 0, 72},    {KS_KEY, 1, 30},
                {KS_KEY, 0, 141},  {KS_KEY, '{', 0},   {KS_KEY, '}', 0},   {KS_KEY, 0xA6, 0},
                {KS_MOUSE, 0, 0},  {KS_SHOT, 0, 0},    {KS_KEY, 0, 68}};
    ASSERT_EQ(KS.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(KS.events[i].kind, want[i].kind) << i;
        if (want[i].kind == KS_KEY) {
            EXPECT_EQ(KS.events[i].ch, want[i].ch) << i;
            EXPECT_EQ(KS.events[i].scan, want[i].scan) << i;
        }
    }
    EXPECT_EQ(KS.events[8].x, 10);
    EXPECT_EQ(KS.events[8].y, 20);
    EXPECT_EQ(KS.events[8].buttons, 1);
    EXPECT_EQ(KS.events[9].path, "x.png");
    for (const char *bad : {"{Nope}", "{Click 1}", "{Enter", "}", "{Ctrl+1}"}) {
        KS = KS_SCRIPT{};
        EXPECT_FALSE(KS_PARSE(bad, err)) << bad;
    }
    KS = KS_SCRIPT{};
}

}  // namespace
