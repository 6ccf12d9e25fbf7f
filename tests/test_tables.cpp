// Tables that drive the program: the key vocabulary, menus walked from their tables, and the
// output formats shared by the output dialog and the batch tool.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "base/cp866.h"
#include "base/txtfile.h"
#include "formats/wywod.h"
#include "panel/menu.h"
#include "panel/menutab.h"
#include "platform/keys.h"
#include "platform/keyscript.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"

namespace {

// ---- key vocabulary

TEST(KeyVocabulary, ScriptNamesGiveWhatThePcKeyboardDelivers) {
    // Keys that give no character have ch 0 and are told apart by scan alone: Up is 0, 72 and
    // Ctrl+Up is 0, 141. Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+E is
    // 5, while scan stays that of the key.
    const struct {
        const char *script;
        uint8_t ch, scan;
    } cases[] = {
        {"{Enter}", 13, 28},      {"{Esc}", 27, 1},          {"{Tab}", 9, 15},          {"{Bksp}", 8, 14},
        {"{Space}", 32, 57},      {"{Up}", 0, 72},           {"{Down}", 0, 80},         {"{Left}", 0, 75},
        {"{Right}", 0, 77},       {"{Home}", 0, 71},         {"{End}", 0, 79},          {"{PgUp}", 0, 73},
        {"{PgDn}", 0, 81},        {"{Del}", 0, 83},          {"{Ins}", 0, 82},          {"{F1}", 0, 59},
        {"{F5}", 0, 63},          {"{F10}", 0, 68},          {"{Ctrl+Up}", 0, 141},     {"{Ctrl+Down}", 0, 145},
        {"{Ctrl+Left}", 0, 115},  {"{Ctrl+Right}", 0, 116},  {"{Alt+Up}", 0, 152},      {"{Alt+Down}", 0, 160},
        {"{Alt+Left}", 0, 155},   {"{Alt+Right}", 0, 157},   {"{Ctrl+Home}", 0, 119},   {"{Ctrl+PgDn}", 0, 118},
        {"{Ctrl+E}", 5, 18},      {"{Ctrl+Z}", 26, 44},
    };
    for (const auto &c : cases) {
        // KS is shared by the whole program, so it is emptied before each parse; otherwise the
        // count of one event would include those of earlier scripts.
        KS = KS_SCRIPT{};
        std::string err;
        ASSERT_TRUE(KS_PARSE(c.script, err)) << c.script << ": " << err;
        ASSERT_EQ(KS.events.size(), 1u) << c.script;
        EXPECT_EQ(KS.events[0].ch, c.ch) << c.script;
        EXPECT_EQ(KS.events[0].scan, c.scan) << c.script;
    }
    // Only keys that have a Ctrl or Alt code take the prefix.
    for (const char *bad : {"{Ctrl+Enter}", "{Alt+Home}", "{Alt+F1}", "{Ctrl+}", "{Alt+}", "{ctrl+Up}", "{up}"}) {
        KS = KS_SCRIPT{};
        std::string err;
        EXPECT_FALSE(KS_PARSE(bad, err)) << bad;
        EXPECT_NE(err.find("unknown key script name"), std::string::npos) << bad;
    }
    // Leaves no script behind for the tests that run after this one in the same process.
    KS = KS_SCRIPT{};
}

TEST(KeyVocabulary, ConfirmAndCancelKeys) {
    const struct {
        int key;
        bool confirm, cancel;
    } cases[] = {{13, true, false}, {']', true, false}, {27, false, true}, {'[', false, true},
                 {' ', false, false}, {'Y', false, false}, {0, false, false}, {'1', false, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(KEY_IS_CONFIRM(c.key), c.confirm) << c.key;
        EXPECT_EQ(KEY_IS_CANCEL(c.key), c.cancel) << c.key;
        // A prompt ends on exactly the keys that confirm or cancel; a key added to one of those
        // sets must end prompts too.
        EXPECT_EQ(KEY_ENDS_PROMPT(c.key), c.confirm || c.cancel) << c.key;
    }
}

// ---- menus walked from a table

int walk_count = 0, walk_plus = 0;
// What row '3' gives back from its act_key; a test sets it before pressing 3.
char walk_handed_back = 0;

// The actions capture nothing, so what they count lives in the variables above. The '+' and 27
// rows have neither text nor label: they answer their keys but take no place among the shown
// items.
const MENU_ROW WALK_ROWS[] = {
    {.key = '1', .label = [](char) { return "count " + std::to_string(walk_count); }, .act = [](char) { ++walk_count; }},
    {.key = '2', .text = "leave", .after = MENU_LEAVE},
    {.key = '3', .text = "sub", .act_key = [](char) { return walk_handed_back; }, .after = MENU_PASS},
    {.key = '+', .act = [](char) { ++walk_plus; }},
    {.key = 27, .after = MENU_LEAVE},
};

// The counters outlive a single test, so they are zeroed before each one.
struct MenuWalk : UI_FIXTURE {
    void SetUp() override {
        UI_FIXTURE::SetUp();
        walk_count = walk_plus = 0;
    }
};

TEST_F(MenuWalk, RowsStayLeaveOrHandTheirKeyOn) {
    // With MENU_STAY a key without a row is ignored; passes names the handed-back keys that may
    // still end the walk.
    MENU_TABLE t = {.title = "T", .rows = WALK_ROWS, .other = MENU_STAY, .passes = [](char k) { return k == '~'; }};
    EXPECT_EQ(MENU_TABLE_ITEMS(t), 3);
    // "4" is beyond the items and "Q" is no row: both leave the menu waiting.
    keys("14Q+12");
    // Traced: 1 counts to 1, 4 and Q do nothing, + adds its one, 1 counts to 2, and 2 leaves, its
    // own key being the result.
    EXPECT_EQ(MENU_WALK(t), '2');
    EXPECT_EQ(walk_count, 2);
    EXPECT_EQ(walk_plus, 1);
    // The title takes place 0, so the items start at 1.
    EXPECT_EQ(MENU_ITEMS[0], "T");
    EXPECT_EQ(MENU_ITEMS[1], "count 2");  // built again at every showing
    EXPECT_EQ(MENU_ITEMS[3], "sub");
    walk_handed_back = 'Q';
    keys("3{Esc}");
    EXPECT_EQ(MENU_WALK(t), 27);  // Q handed back does not end this menu
    walk_handed_back = '~';
    keys("3");
    // The walk returns the key handed back, not the '3' that was pressed.
    EXPECT_EQ(MENU_WALK(t), '~');
}

TEST_F(MenuWalk, KeysNoRowTakesLeaveWhenTheTableSaysSo) {
    MENU_TABLE t = {.title_label = [] { return std::string("built"); }, .rows = WALK_ROWS, .other = MENU_LEAVE};
    keys("+Q");
    // '+' has a row and is acted on without leaving; Q has none, so it ends the walk and is
    // returned.
    EXPECT_EQ(MENU_WALK(t), 'Q');
    EXPECT_EQ(walk_plus, 1);
    EXPECT_EQ(MENU_ITEMS[0], "built");
}

TEST_F(MenuWalk, CtrlEIsAClickNotAViewCommandInAMenu) {
    // Off every button, Ctrl+E reaches the caller; as a view command it would set the work plane.
    MENU_TABLE t = {.title = "T", .rows = WALK_ROWS, .other = MENU_LEAVE};
    keys("{Move 5 5}{Ctrl+E}");
    // 5 is the character Ctrl+E delivers. No row has that key, so it comes back through
    // MENU_LEAVE.
    EXPECT_EQ(MENU_WALK(t), 5);
}

// ---- output formats

TEST(OutputFormats, MenuOrderNamesAndTheCncFamily) {
    // The output menu's items and, after each, the members its type question chooses among.
    const struct {
        const char *name;
        std::string_view item;
    } want[] = {{"APT", T866("Вывод .APT")}, {"N33", T866("Вывод .N33")}, {"CNC", T866("Вывод .CNC")},
                {"HDN", {}},                {"FRN", {}},                {"CLD", T866("Вывод .CLD")},
                {"UGF", T866("Графопостроитель")}, {"STN", T866("Вывод .STN")}};
    // Must stop the test on a mismatch, as the loop below indexes both tables by the same i.
    ASSERT_EQ(WYWOD_FORMATS.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const WYWOD_FORMAT &f = WYWOD_FORMATS[i];
        EXPECT_STREQ(f.name, want[i].name);
        EXPECT_EQ(f.item, want[i].item) << f.name;
        EXPECT_NE(f.write, nullptr) << f.name;
        // HDN and FRN have an empty item because they are chosen through the CNC entry's type
        // question; post marks these three alike.
        bool family = std::string_view(f.name) == "CNC" || std::string_view(f.name) == "HDN" ||
                      std::string_view(f.name) == "FRN";
        EXPECT_EQ(f.post, family) << f.name;
    }
}

TEST(OutputFormats, FoundByNameInEitherCase) {
    // Taken by reference, since the lookups below are compared with the address of the table's own
    // entry.
    for (const WYWOD_FORMAT &f : WYWOD_FORMATS) {
        std::string lower = f.name;
        // tolower is undefined for negative values, hence the cast to unsigned char first.
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(WYWOD_FIND(f.name), &f);
        EXPECT_EQ(WYWOD_FIND(lower), &f);
        WYWOD_JOB job;
        job.format = &f;
        EXPECT_EQ(WYWOD_EXT(job), std::string(".") + f.name);
    }
    // The whole name must match: a shorter or longer one, or one with its dot, finds nothing.
    for (const char *bad : {"", "CN", "CNCX", "xyz", "n3", ".APT"}) EXPECT_EQ(WYWOD_FIND(bad), nullptr) << bad;
}

TEST(OutputFormats, AJobWithoutAFormatWritesNothing) {
    TEST_TMPDIR tmp{"wywod_none"};
    std::string path = (tmp.path / "OUT.X").string();
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_REPLACE(f, path));
    WYWOD_JOB job;
    EXPECT_EQ(WYWOD_EXT(job), "");
    EXPECT_FALSE(WYWOD_WRITE(job, f));
    EXPECT_EQ(f.error, EINVAL);
    // Checked while f is still open and uncommitted: opening for replacement must not by itself
    // make a file under the final name.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
