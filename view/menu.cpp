// Menu panel: the items of the running menu and the choice of one key.
#include "view/menu.h"

#include "shell/numfmt.h"
#include "ui/dev.h"
#include "view/view.h"

std::string MENU_ITEMS[10];

void MENU_ITEM(int n, const std::string &text) {
    if (n < 0 || n > 9) return;
    MENU_ITEMS[n] = text.substr(0, 50);
}

void MENU_ITEM_NUM(int n, const std::string &text, double value, int width, int decimals) {
    if (n < 0 || n > 9) return;
    std::string line = text;
    if (width > 0) {
        std::string num = decimals > 0 ? NUM_FIX(value, width, decimals) : NUM_INT(NUM_ROUND(value), width);
        num = num.substr(0, 16);
        int k = SCREEN_LAYOUT.col_w / SCREEN_LAYOUT.char_w - static_cast<int>(text.size()) -
                static_cast<int>(num.size()) - 3;
        if (k > 0) line.append(static_cast<size_t>(k), ' ');
        line += num;
    }
    MENU_ITEMS[n] = line.substr(0, 50);
}

// Until the panel draws its buttons, a menu waits for one key; digits beyond
// the count and '0' keep it waiting, as they do on the panel.
char MENU_RUN(int count) {
    for (;;) {
        uint8_t key = DEV_READKEY();
        if (key == 0) {
            DEV_READKEY();  // the extended code: view commands come with the view
            continue;
        }
        int d = key - '0';
        if (d == 0 || (d > count && d <= 9)) continue;
        return static_cast<char>(key);
    }
}
