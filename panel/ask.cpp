// Questions before a file is written: the name of an output file and the Y/N answer
// to writing over one that exists, as the .TOL save and the output dialog ask them.
#include "panel/ask.h"

#include "platform/keys.h"
#include "base/dosfs.h"
#include "base/cp866.h"
#include "panel/dev.h"
#include "panel/edit.h"
#include "panel/msg.h"

uint8_t ASK_KEY() {
    uint8_t key = DEV_READKEY();
    if (key == 0) DEV_READKEY();
    return key;
}

bool ASK_YES(uint8_t key) { return key == 'Y' || key == 'y'; }

bool ASK_OUTPUT_NAME(const ASK_FILE_T &ask, std::string &name) {
    for (;;) {
        if (ask.latin) RUS_MODE = 0;
        std::string typed = name;
        EDIT_FILE_NAME(ask.prompt, typed);
        name = ask.max_len > 0 ? typed.substr(0, ask.max_len) : typed;
        if (name.empty()) return false;
        if (!DOS_EXISTS(name + ask.ext)) return true;
        ask.question(name, ask.ext);
        uint8_t key = ASK_KEY();
        if (ASK_YES(key)) return true;
        if (key == KEY_ESC) return false;
    }
}

void ASK_REPLACE_QUESTION(const std::string &name, const std::string &ext) {
    SOOBSH(0, std::string(T866(" Файл ")) + name + ext + std::string(T866(" существует. Заменить? (Y/N)")));
}
