// What the message line says when a program named on the command line reads nothing: the
// file that is not there, or the extension that names no format and the formats there are.
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "base/prog.h"
#include "formats/load.h"
#include "base/txtfile.h"

namespace {

// Why the bytes at the start of the file are no code page 866 text, or "" when they may be: a
// UTF-16 byte-order mark, or as many NULs as a UTF-16 or binary file holds (text holds none).
std::string not_text(const std::string &path) {
    TXT_FILE f;
    if (!TXT_OPEN_READ(f, path)) return "";
    unsigned char head[4096];
    size_t n = std::fread(head, 1, sizeof head, f.fp);
    TXT_CLOSE(f);
    if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        return std::string(T866(": текст в кодировке UTF-16, а не в коде 866"));
    size_t nuls = 0;
    for (size_t i = 0; i < n; ++i) nuls += head[i] == 0;
    if (nuls * 10 > n) return std::string(T866(": не текст (двоичные нули)"));
    return "";
}

}  // namespace

std::vector<std::string> LOAD_PROBLEM(const std::string &path, const std::string &ext, int files, int fmt) {
    std::vector<std::string> lines;
    if (files == 0) {
        lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(" не найден")));
        return lines;
    }
    if (fmt >= 0) {
        // A load that gives nothing, or gives what bytes of another kind happen to spell, must
        // not look like a program that is empty.
        std::string why = not_text(path);
        if (!why.empty())
            lines.push_back(std::string(T866(" Файл ")) + path + why);
        else if (KDR_COUNT == 0)
            lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(": нет ни одного кадра")));
        return lines;
    }
    if (ext.empty() || ext == ".")
        lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(": нет расширения, формат не известен")));
    else
        lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(": расширение ")) + ext +
                        std::string(T866(" не задает формат")));
    lines.push_back(std::string(T866(" Форматы: ")) + LOAD_FORMAT_NAMES());
    // The table takes an extension written all in capitals or all in small letters.
    std::string upper = CP866_ASCII_UPPER(ext);
    if (LOAD_FORMAT_OF(upper) >= 0)
        lines.push_back(std::string(T866(" Расширение пишется прописными или строчными: ")) + upper +
                        std::string(T866(" или ")) + CP866_ASCII_LOWER(ext));
    return lines;
}
