// Menus as tables: one walker shows a table's lines and does what the chosen row says.
#include "panel/menutab.h"

#include "panel/menu.h"

namespace {

bool menu_is_item(char key) { return key >= '1' && key <= '9'; }

// Runs before every showing, so labels follow values changed by an action. A digit without a row
// keeps the text MENU_ITEMS already held.
void menu_lines(const MENU_TABLE &t) {
    MENU_ITEM(0, t.title_label ? t.title_label() : std::string(t.title));
    for (const MENU_ROW &r : t.rows)
        if (menu_is_item(r.key)) MENU_ITEM(r.key - '0', r.label ? r.label(r.key) : std::string(r.text));
}

// The first row with the key wins.
const MENU_ROW *menu_row(const MENU_TABLE &t, char key) {
    for (const MENU_ROW &r : t.rows)
        if (r.key == key) return &r;
    return nullptr;
}

}  // namespace

// The highest digit counts, not the number of rows: '1', '2' and '5' give 5.
int MENU_TABLE_ITEMS(const MENU_TABLE &t) {
    int items = 0;
    for (const MENU_ROW &r : t.rows)
        if (menu_is_item(r.key) && r.key - '0' > items) items = r.key - '0';
    return items;
}

char MENU_WALK(const MENU_TABLE &t) {
    int items = MENU_TABLE_ITEMS(t);
    for (;;) {
        menu_lines(t);
        char key = MENU_RUN(items);
        const MENU_ROW *r = menu_row(t, key);
        if (!r) {
            // A table with MENU_PASS here must supply passes.
            if (t.other == MENU_LEAVE || (t.other == MENU_PASS && t.passes(key))) return key;
            continue;
        }
        if (r->after == MENU_PASS) {
            // Such a row needs both act_key and the table's passes; its act is not called.
            char back = r->act_key(key);
            if (t.passes(back)) return back;
            continue;
        }
        if (r->act) r->act(key);
        if (r->after == MENU_LEAVE) return key;
    }
}
