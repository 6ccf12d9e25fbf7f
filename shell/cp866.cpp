// Run-time conversion between code page 866 and UTF-8.
#include "shell/cp866.h"

std::string CP866_TO_UTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char b : s) {
        char32_t c = b < 0x80 ? b : CP866_HIGH[b - 0x80];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string CP866_FROM_UTF8(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) out += static_cast<char>(CP866_FROM_CODE(CP866_UTF8_NEXT(s, i)));
    return out;
}
