// DOS names on today's disks: case-blind look-up and code page 866 names.
#pragma once
#include <string>

// The operating system's path for a program-side (code page 866) path; when no
// file of that exact name exists but one matches regardless of case, that one.
std::string DOS_RESOLVE(const std::string &path);
// The operating system's path for a file to create: an existing file that
// matches regardless of case is replaced rather than joined by a twin.
std::string DOS_CREATE_PATH(const std::string &path);
// True when a file (or directory) of that program-side path exists, found regardless of case.
bool DOS_EXISTS(const std::string &path);
// True when two operating-system paths name one file on the disk (the same device and inode),
// however they are spelt: through links, "./", another case on a case-blind disk.
bool DOS_SAME_FILE(const std::string &os_a, const std::string &os_b);
// Case-blind match of a DOS mask ("*.N33", "PART?.*") against a name.
bool DOS_MATCH(const std::string &mask, const std::string &name);
