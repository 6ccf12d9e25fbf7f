// Whole-buffer positioned reads and writes for the record files (KDR.TMP, BUF.TMP).
#pragma once
#include <sys/types.h>

#include <cstddef>

#include <string>

// Creates the temporary record file name (KDR.TMP, BUF.TMP) in the current directory, locked
// and empty, and gives its path; when the directory cannot hold it or another copy of the
// program holds it, a file of this process's own in the temporary directory, removed from the
// directory at once so that it ends with the process. -1 when neither opens.
int RAW_CREATE_PRIVATE(const std::string &name, std::string &path);
// Writes all bytes at offset at; false on any failure (a full disk, a size limit).
bool RAW_WRITE_AT(int fd, const void *buf, size_t bytes, off_t at);
// Reads exactly bytes at offset at; false on a failure or an early end of the file.
bool RAW_READ_AT(int fd, void *buf, size_t bytes, off_t at);
