// Whole-buffer positioned reads and writes for the record files (KDR.TMP, BUF.TMP).
#pragma once
#include <sys/types.h>

#include <cstddef>

#include <string>

// Creates the temporary record file name (KDR.TMP, BUF.TMP) in the current directory, new (never
// through a link), readable by this user only and locked, and gives its path. A leftover of an
// earlier run of ours is replaced; anything else there (another user's file, a link, a device,
// a FIFO, a file another copy holds) is left alone and the file goes to this process's private
// directory under $TMPDIR instead. note tells the user what happened when it is not the plain
// case: a name here refused, or (on -1, with errno) which directory could not be used.
int RAW_CREATE_PRIVATE(const std::string &name, std::string &path, std::string &note);
// Makes this process's private directory (mode 0700, unpredictable name) under $TMPDIR or /tmp
// once; false with errno and a note naming the directory when it cannot be made.
bool RAW_MAKE_PRIVATE_DIR(std::string &note);
// The private directory, empty while none has been made.
const std::string &RAW_PRIVATE_DIR();
// Removes the private directory once its files are gone.
void RAW_DROP_PRIVATE_DIR();
// Writes all bytes at offset at; false on any failure (a full disk, a size limit).
bool RAW_WRITE_AT(int fd, const void *buf, size_t bytes, off_t at);
// Reads exactly bytes at offset at; false on a failure or an early end of the file.
bool RAW_READ_AT(int fd, void *buf, size_t bytes, off_t at);
