// Run-time conversion between code page 866 and UTF-8.
#include "base/cp866.h"

// Converts between code page 866 and UTF-8 and changes the case of ASCII letters. Bytes below 0x80
// are the same in both encodings; the rest go through CP866_HIGH. CP866_IS_UTF8 decides for the
// two functions that accept either encoding: CP866_FROM_UTF8 returns other text unchanged, and
// CP866_AS_UTF8 decodes it as code page 866.
std::string CP866_TO_UTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char b : s) {
        char32_t c = b < 0x80 ? b : CP866_HIGH[b - 0x80];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Byte 0x80 is U+0410 and becomes 0xD0 0x90. No table entry exceeds 0xFFFF, so three
            // bytes are enough.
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
    if (!CP866_IS_UTF8(s)) return std::string(s);  // already code page 866: a name from a DOS disk
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) out += static_cast<char>(CP866_FROM_CODE(CP866_UTF8_NEXT(s, i)));
    return out;
}

bool CP866_IS_UTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i++]);
        if (b < 0x80) continue;
        int extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        if (extra < 0 || s.size() - i < static_cast<std::size_t>(extra)) return false;
        // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        char32_t c = b & (0x3F >> extra);
        for (int k = 0; k < extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i++]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        const char32_t least[4] = {0, 0x80, 0x800, 0x10000};
        // Bytes E0 80 80 decode to 0, below the 0x800 a three-byte form needs, and are refused.
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}

std::string CP866_AS_UTF8(std::string_view s) { return CP866_IS_UTF8(s) ? std::string(s) : CP866_TO_UTF8(s); }

std::string CP866_ASCII_UPPER(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string CP866_ASCII_LOWER(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
