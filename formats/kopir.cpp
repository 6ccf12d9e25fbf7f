// Header and trailer files of the output formats (N33.BEG, CNC.END ...) copied into the output.
#include "formats/kopir.h"

#include <cerrno>

#include "base/cp866.h"

std::vector<std::string> KOPIR_NOTES;

namespace {

const char KOPIR_EOF_MARK = '\x1A';  // Ctrl-Z ends a DOS text file; what follows is not text

// One pass over the line, so a program number that itself holds "@" is written as it is.
std::string kopir_replace(const std::string &line, const std::string &program_number) {
    std::string out;
    out.reserve(line.size() + program_number.size());
    for (char c : line) {
        if (c == '@')
            out += program_number;
        else
            out += c;
    }
    return out;
}

// A missing header is not an error: an empty one is left for the user to fill in. When even
// that cannot be created (a read-only directory) the output goes on without it.
void kopir_make_empty(const std::string &name) { TXT_CREATE_EMPTY(name); }

void kopir_note(const std::string &name, std::string_view what) {
    KOPIR_NOTES.push_back(std::string(T866(" Файл ")) + name + std::string(what));
}

// Why a header was not copied, for the note.
std::string kopir_why(int err) {
    switch (err) {
        case EISDIR: return std::string(T866(" не скопирован: это каталог"));
        case ENODEV: return std::string(T866(" не скопирован: это устройство или канал, а не файл"));
        case EPERM: return std::string(T866(" не скопирован: ссылка другого пользователя"));
        default: return std::string(T866(" не скопирован: ")) + TXT_REASON(err);
    }
}

}  // namespace

void KOPIR_ZAG(const std::string &name, TXT_FILE &out, const std::string &program_number, bool replace_at) {
    TXT_FILE in;
    int err = TXT_OPEN_SOURCE(in, name);
    if (err == ENOENT) {
        kopir_make_empty(name);
        return;
    }
    if (err) {
        kopir_note(name, kopir_why(err));
        return;
    }
    in.soft_read = true;
    std::string line;
    size_t copied = 0;
    while (TXT_READLN(in, line)) {
        size_t mark = line.find(KOPIR_EOF_MARK);
        bool last = mark != std::string::npos;
        if (last) line.resize(mark);
        if (!last || !line.empty()) {
            std::string text = replace_at ? kopir_replace(line, program_number) : line;
            copied += text.size() + 2;
            if (copied > KOPIR_MAX_BYTES) {
                kopir_note(name, T866(" скопирован не весь: только первый мегабайт"));
                break;
            }
            TXT_WRITELN(out, text);
        }
        if (last) break;
    }
    if (in.read_failed) kopir_note(name, T866(" скопирован не весь: ошибка чтения"));
    TXT_CLOSE(in);
}
