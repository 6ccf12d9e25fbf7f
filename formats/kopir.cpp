// Header and trailer files of the output formats (N33.BEG, CNC.END ...) copied into the output.
#include "formats/kopir.h"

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
void kopir_make_empty(const std::string &name) {
    TXT_FILE made;
    if (TXT_OPEN_WRITE(made, name)) TXT_CLOSE(made);
}

}  // namespace

void KOPIR_ZAG(const std::string &name, TXT_FILE &out, const std::string &program_number, bool replace_at) {
    TXT_FILE in;
    if (!TXT_OPEN_READ(in, name)) {
        kopir_make_empty(name);
        return;
    }
    std::string line;
    while (TXT_READLN(in, line)) {
        size_t mark = line.find(KOPIR_EOF_MARK);
        bool last = mark != std::string::npos;
        if (last) line.resize(mark);
        if (!last || !line.empty()) TXT_WRITELN(out, replace_at ? kopir_replace(line, program_number) : line);
        if (last) break;
    }
    TXT_CLOSE(in);
}
