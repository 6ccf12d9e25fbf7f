// What the message line says when a program named on the command line reads nothing: the
// file that is not there, or the extension that names no format and the formats there are.
#include <vector>

#include "shell/cp866.h"
#include "shell/shell.h"

namespace {

std::string case_of(std::string s, bool upper) {
    for (char &c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

}  // namespace

std::vector<std::string> SHELL_LOAD_PROBLEM(const std::string &path, const std::string &ext, int files, int fmt) {
    std::vector<std::string> lines;
    if (files == 0) {
        lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(" не найден")));
        return lines;
    }
    if (fmt >= 0) return lines;
    if (ext.empty() || ext == ".")
        lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(": нет расширения, формат не известен")));
    else
        lines.push_back(std::string(T866(" Файл ")) + path + std::string(T866(": расширение ")) + ext +
                        std::string(T866(" не задает формат")));
    lines.push_back(std::string(T866(" Форматы: ")) + SHELL_FORMAT_NAMES());
    // The table takes an extension written all in capitals or all in small letters.
    std::string upper = case_of(ext, true);
    if (SHELL_FORMAT_OF(upper) >= 0)
        lines.push_back(std::string(T866(" Расширение пишется прописными или строчными: ")) + upper +
                        std::string(T866(" или ")) + case_of(ext, false));
    return lines;
}
