// Whole-buffer positioned reads and writes for the record files (KDR.TMP, BUF.TMP).
#include "platform/rawio.h"

#include <unistd.h>

bool RAW_WRITE_AT(int fd, const void *buf, size_t bytes, off_t at) {
    const char *src = static_cast<const char *>(buf);
    while (bytes > 0) {
        ssize_t w = ::pwrite(fd, src, bytes, at);
        if (w <= 0) return false;
        bytes -= static_cast<size_t>(w);
        src += w;
        at += w;
    }
    return true;
}

bool RAW_READ_AT(int fd, void *buf, size_t bytes, off_t at) {
    char *dst = static_cast<char *>(buf);
    while (bytes > 0) {
        ssize_t r = ::pread(fd, dst, bytes, at);
        if (r <= 0) return false;
        bytes -= static_cast<size_t>(r);
        dst += r;
        at += r;
    }
    return true;
}
