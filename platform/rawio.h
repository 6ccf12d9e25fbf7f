// Whole-buffer positioned reads and writes for the record files (KDR.TMP, BUF.TMP).
#pragma once
#include <sys/types.h>

#include <cstddef>

// Writes all bytes at offset at; false on any failure (a full disk, a size limit).
bool RAW_WRITE_AT(int fd, const void *buf, size_t bytes, off_t at);
// Reads exactly bytes at offset at; false on a failure or an early end of the file.
bool RAW_READ_AT(int fd, void *buf, size_t bytes, off_t at);
