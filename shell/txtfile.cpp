// Text files of code page 866 lines, as the readers, writers and settings use them.
#include "shell/txtfile.h"

#include <cerrno>

#include "platform/dosfs.h"
#include "shell/rterr.h"

namespace {

const size_t TXT_LINE_MAX = 255;

bool txt_open(TXT_FILE &f, const std::string &os_path, const std::string &name, const char *mode,
              bool writing) {
    if (f.fp) TXT_CLOSE(f);
    f.fp = std::fopen(os_path.c_str(), mode);
    if (!f.fp) return false;
    std::setvbuf(f.fp, nullptr, _IOFBF, 1 << 16);
    f.name = name;
    f.line_no = 0;
    f.read_failed = false;
    f.writing = writing;
    f.replace_path.clear();
    f.temp_path.clear();
    f.error = 0;
    return true;
}

// Reads one line; keep_max bytes at most are stored, the rest of the line is skipped.
bool txt_read(TXT_FILE &f, std::string &line, size_t keep_max) {
    line.clear();
    f.line_cut = false;
    if (!f.fp || f.writing) RT_ERROR(RT_FILE_NOT_OPEN);
    int c = getc_unlocked(f.fp);
    if (c == EOF) {
        if (std::ferror(f.fp)) TXT_READ_ERROR(f);
        return false;
    }
    // A line ends at LF, CR LF or a lone CR (files from old Macintosh editors).
    while (c != EOF && c != '\n' && c != '\r') {
        if (line.size() < keep_max)
            line.push_back(static_cast<char>(c));
        else
            f.line_cut = true;
        c = getc_unlocked(f.fp);
    }
    if (c == '\r') {
        int next = getc_unlocked(f.fp);
        if (next != '\n' && next != EOF) ungetc(next, f.fp);
    }
    if (c == EOF && std::ferror(f.fp)) {
        TXT_READ_ERROR(f);  // the part of the line before the error is not given out
        line.clear();
        return false;
    }
    ++f.line_no;
    return true;
}

}  // namespace

bool TXT_OPEN_READ(TXT_FILE &f, const std::string &path) {
    return txt_open(f, DOS_RESOLVE(path), path, "rb", false);
}

bool TXT_OPEN_WRITE(TXT_FILE &f, const std::string &path) {
    return txt_open(f, DOS_CREATE_PATH(path), path, "wb", true);
}

bool TXT_OPEN_REPLACE(TXT_FILE &f, const std::string &path) {
    std::string final_path = DOS_CREATE_PATH(path);
    std::string temp = final_path + ".new";
    if (!txt_open(f, temp, path, "wb", true)) return false;
    f.replace_path = final_path;
    f.temp_path = temp;
    return true;
}

bool TXT_OPEN_APPEND(TXT_FILE &f, const std::string &path) {
    return txt_open(f, DOS_CREATE_PATH(path), path, "ab", true);
}

bool TXT_READLN(TXT_FILE &f, std::string &line) { return txt_read(f, line, TXT_LINE_MAX); }

bool TXT_READLN_LONG(TXT_FILE &f, std::string &line) { return txt_read(f, line, TXT_LONG_LINE_MAX); }

void TXT_READ_ERROR(TXT_FILE &f) {
    if (!f.soft_read) RT_ERROR(RT_DISK_READ);
    f.read_failed = true;
}

bool TXT_EOF(TXT_FILE &f) {
    if (!f.fp) return true;
    int c = getc_unlocked(f.fp);
    if (c == EOF) return true;
    ungetc(c, f.fp);
    return false;
}

// A write that failed: a replacing file is dropped so the old one stays as it was.
static void txt_write_failed(TXT_FILE &f, int err) {
    if (!f.temp_path.empty() || f.soft) {
        if (f.fp) std::fclose(f.fp);
        f.fp = nullptr;
        if (!f.temp_path.empty()) std::remove(f.temp_path.c_str());
        f.temp_path.clear();
    }
    if (!f.soft) RT_ERROR(RT_DISK_WRITE);
    if (f.error == 0) f.error = err != 0 ? err : EIO;
}

void TXT_WRITE(TXT_FILE &f, const std::string &text) {
    if (f.soft && f.error != 0) return;  // already failed and closed
    if (!f.fp || !f.writing) RT_ERROR(RT_FILE_NOT_OPEN);
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f.fp) != text.size()) txt_write_failed(f, errno);
}

void TXT_WRITELN(TXT_FILE &f, const std::string &text) {
    TXT_WRITE(f, text);
    TXT_WRITE(f, "\r\n");
}

void TXT_CLOSE(TXT_FILE &f) {
    if (!f.fp) return;
    if (f.writing && std::fflush(f.fp) != 0) {
        txt_write_failed(f, errno);
        return;
    }
    bool failed = std::fclose(f.fp) != 0 && f.writing;
    int err = errno;
    f.fp = nullptr;
    if (failed) {
        txt_write_failed(f, err);
        return;
    }
    if (!f.temp_path.empty()) {
        std::string temp = f.temp_path;
        f.temp_path.clear();
        if (std::rename(temp.c_str(), f.replace_path.c_str()) != 0) {
            err = errno;
            std::remove(temp.c_str());
            txt_write_failed(f, err);
        }
    }
}
