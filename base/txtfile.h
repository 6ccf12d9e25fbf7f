// Text files of code page 866 lines, as the readers, writers and settings use them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct TXT_FILE {
    std::FILE *fp = nullptr;
    int fd = -1;         // the descriptor under fp (its stream goes through base/sysio's IO)
    std::string name;    // the name it was opened by (code page 866)
    int32_t line_no = 0; // lines read so far (the number of the last line returned)
    bool writing = false;
    bool line_cut = false;     // the last line read was longer than it keeps; the rest was skipped
    bool soft_read = false;    // a read error ends the file (read_failed) instead of stopping the program
    bool read_failed = false;  // reading ended at a read error; line_no + 1 is the line not read
    std::string replace_path;  // TXT_OPEN_REPLACE: the file (absolute) that the written one replaces
    std::string temp_path;     // TXT_OPEN_REPLACE: the temporary file (absolute) it is written to until then
    bool soft = false;  // a failed write, flush or rename is kept in error instead of stopping the program
    int error = 0;      // errno of the first failure (0 none) of a soft or replacing file; later writes are dropped
    // TXT_OPEN_REPLACE: a file of this user's with other (hard) names is rewritten in place once the
    // whole text is written, so that every name keeps it; a rename would part the names.
    bool keep_links = false;
};

// Opens an existing file for reading; names match regardless of case. False when it does not open.
bool TXT_OPEN_READ(TXT_FILE &f, const std::string &path);
// Creates (replaces) a file for writing; false when it cannot be created.
bool TXT_OPEN_WRITE(TXT_FILE &f, const std::string &path);
// The one way the program writes over a file: the text goes to a temporary file of a unique name
// in path's directory, which replaces path (or the file a symbolic link path names) only when
// TXT_COMMIT or TXT_CLOSE finds it complete, so a cancelled or failed write leaves the old file as
// it was. An existing file keeps its permissions. False, with errno, when it cannot be created.
bool TXT_OPEN_REPLACE(TXT_FILE &f, const std::string &path);
// What every temporary file of TXT_OPEN_REPLACE has after the target's name (then six random
// characters), so that one a killed run left behind is known for what it is.
inline constexpr const char *TXT_TEMP_MARK = ".torvelina-tmp-";
// TXT_OPEN_REPLACE for a path as the operating system spells it (the batch tool's arguments).
bool TXT_OPEN_REPLACE_OS(TXT_FILE &f, const std::string &os_path);
// True when os_path could be replaced (its directory takes a temporary file, it is no device,
// FIFO or directory), so that a run can refuse before it does anything; errno says why not.
bool TXT_CAN_REPLACE_OS(const std::string &os_path);
// Opens a file that is read whole by its name (a header copied into an output, a machine
// description): only a regular file, without waiting on a FIFO, and not through a symbolic link another user made.
// 0 when open, else why not: ENOENT missing, EISDIR, ENODEV (a device or FIFO), EPERM (a link
// of another user), or the error of the open.
int TXT_OPEN_SOURCE(TXT_FILE &f, const std::string &path);
// Creates an empty file where nothing (not even a dangling link) has the name; false otherwise.
bool TXT_CREATE_EMPTY(const std::string &path);
// Finishes a replacing file and puts it in place; false when any write, the flush or the rename
// failed: the temporary file is then removed, the old file left as it was, and f.error says why.
bool TXT_COMMIT(TXT_FILE &f);
// Drops a replacing file unfinished: the temporary file is removed, the old file left as it was.
void TXT_ABANDON(TXT_FILE &f);
// Why a file could not be written, in a few words (code page 866), for messages.
std::string TXT_REASON(int err);
// Next line without its CR LF or LF, cut to 255 bytes; false at end of file.
bool TXT_READLN(TXT_FILE &f, std::string &line);
// Longest line TXT_READLN_LONG keeps: far beyond any real program's line, and a file of one
// endless line (a binary, a broken transfer) still cannot take all memory.
inline constexpr size_t TXT_LONG_LINE_MAX = size_t{64} << 20;
// A line longer than this is no line but endless bytes (/dev/zero): reading stops there as at a
// read error (TXT_READ_ERROR) instead of skipping on for ever.
inline constexpr size_t TXT_ENDLESS_LINE = 4 * TXT_LONG_LINE_MAX;
// The first LF or CR in [from, stop), or stop: where a line's bytes end.
const char *TXT_LINE_END(const char *from, const char *stop);
// Next line, cut to TXT_LONG_LINE_MAX bytes; false at end of file.
bool TXT_READLN_LONG(TXT_FILE &f, std::string &line);
// A read error of f: ends its reading when f.soft_read is set, otherwise stops the program.
void TXT_READ_ERROR(TXT_FILE &f);
// Writes text as it is; a write failure stops the program (disk write error), except that a
// replacing file, or one with soft set, keeps it in error (TXT_COMMIT, TXT_CLOSE act on it).
void TXT_WRITE(TXT_FILE &f, const std::string &text);
// TXT_WRITE for binary data.
void TXT_WRITE_BYTES(TXT_FILE &f, const void *data, size_t bytes);
// Writes text and CR LF.
void TXT_WRITELN(TXT_FILE &f, const std::string &text);
// Closes the file (a replacing one through TXT_COMMIT); a failure to write, flush or put in place
// what was written stops the program (disk write error), or with soft set is kept in error.
void TXT_CLOSE(TXT_FILE &f);
// The name the file was opened by.
inline const std::string &TXT_NAME(const TXT_FILE &f) { return f.name; }
