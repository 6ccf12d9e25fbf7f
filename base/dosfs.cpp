// DOS names on today's disks: case-blind look-up and code page 866 names.
#include "base/dosfs.h"

#include <dirent.h>
#include <sys/stat.h>

#include "base/cp866.h"
#include "base/sysio.h"

namespace {

// Program paths arrive as code page 866 bytes, become UTF-8 with slashes and are tried as spelt.
// When that fails, the directory is listed and its names are compared with the last component,
// both sides folded to capitals. Only that last component is found regardless of case; the
// directory part is used as given. Mask matching folds bytes the same way but never touches the
// disk.
unsigned char dos_upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // The small Cyrillic letters lie in two separate blocks, the capitals in one, so the offsets
    // differ: 0xA0 becomes 0x80, 0xE0 becomes 0x90.
    if (c >= 0xA0 && c <= 0xAF) return c - 0x20;  // а..п
    if (c >= 0xE0 && c <= 0xEF) return c - 0x50;  // р..я
    if (c == 0xF1) return 0xF0;                   // ё
    return c;
}

bool dos_same(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (dos_upper(a[i]) != dos_upper(b[i])) return false;
    return true;
}

bool os_exists(const std::string &p) {
    struct stat st;
    return IO.stat(p.c_str(), &st) == 0;
}

// Program paths may use DOS back-slashes; the disk wants slashes.
std::string os_path(const std::string &path) {
    std::string p = CP866_TO_UTF8(path);
    for (char &c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string find_case_blind(const std::string &os) {
    size_t slash = os.rfind('/');
    // The directory keeps its slash, so a file in the root lists "/" and the found name can be
    // appended directly.
    std::string dir = slash == std::string::npos ? "." : os.substr(0, slash + 1);
    std::string want = CP866_FROM_UTF8(slash == std::string::npos ? os : os.substr(slash + 1));
    for (const std::string &name : IO_LIST(dir))
        if (dos_same(CP866_FROM_UTF8(name), want)) return (slash == std::string::npos ? std::string() : dir) + name;
    // Without a match the path comes back as asked for, ready for creating a new file.
    return os;
}

}  // namespace

std::string DOS_RESOLVE(const std::string &path) {
    std::string os = os_path(path);
    if (os.empty() || os_exists(os)) return os;
    return find_case_blind(os);
}

std::string DOS_CREATE_PATH(const std::string &path) { return DOS_RESOLVE(path); }

bool DOS_EXISTS(const std::string &path) {
    std::string os = DOS_RESOLVE(path);
    return !os.empty() && os_exists(os);
}

bool DOS_SAME_FILE(const std::string &os_a, const std::string &os_b) {
    struct stat a, b;
    if (IO.stat(os_a.c_str(), &a) != 0 || IO.stat(os_b.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool DOS_MATCH(const std::string &mask, const std::string &name) {
    // Iterative glob with back-tracking over the last '*'.
    size_t m = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || dos_upper(mask[m]) == dos_upper(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string::npos) {
            // The last star takes one more character and the rest is tried again: "*.N33" on
            // "A.B.N33" fails at B, then matches from the second dot.
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // "*.*" and "NAME.*" also match names without a dot, as DOS did.
    if (m + 2 == mask.size() && mask[m] == '.' && mask[m + 1] == '*') return true;
    // A mask ending in a dot matches the bare name: "PART." takes "PART".
    if (m + 1 == mask.size() && mask[m] == '.') return true;
    return m == mask.size();
}
