// Code page 866 texts: compile-time conversion of UTF-8 literals and run-time
// conversion in both directions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Unicode code points of the bytes 0x80 .. 0xFF of code page 866.
inline constexpr char32_t CP866_HIGH[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
    0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442,
    0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// The code page 866 byte of a code point; '?' when the page has none.
constexpr unsigned char CP866_FROM_CODE(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    for (int i = 0; i < 128; ++i)
        if (CP866_HIGH[i] == c) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

// Decodes one UTF-8 sequence at s[i], advancing i; a broken byte stands for itself.
constexpr char32_t CP866_UTF8_NEXT(std::string_view s, std::size_t &i) {
    unsigned char b = static_cast<unsigned char>(s[i++]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
    for (int k = 0; k < extra && i < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return c;
}

template <std::size_t N> struct CP866_LIT {
    char s[N] = {};
    std::size_t len = 0;
};

// The one compile-time helper through which every Russian literal passes.
template <std::size_t N> consteval CP866_LIT<N> CP866_MAKE(const char (&u)[N]) {
    CP866_LIT<N> out;
    std::string_view sv(u, N - 1);
    std::size_t i = 0;
    while (i < sv.size()) out.s[out.len++] = static_cast<char>(CP866_FROM_CODE(CP866_UTF8_NEXT(sv, i)));
    out.s[out.len] = 0;
    return out;
}

// T866("Файл"): a std::string_view of the code page 866 bytes of a UTF-8 literal.
#define T866(lit)                                                              \
    ([]() -> std::string_view {                                                \
        static constexpr auto cp866_v = CP866_MAKE(lit);                       \
        return std::string_view(cp866_v.s, cp866_v.len);                       \
    }())

std::string CP866_TO_UTF8(std::string_view s);    // for file names, the terminal, UTF-8 traces
std::string CP866_FROM_UTF8(std::string_view s);  // for names from the disk and key scripts; kept as it is when not UTF-8
bool CP866_IS_UTF8(std::string_view s);           // well-formed UTF-8 (no overlong forms, surrogates or bytes past U+10FFFF)
std::string CP866_AS_UTF8(std::string_view s);
std::string CP866_ASCII_UPPER(std::string s);      // a..z to A..Z, every other byte as it is (extensions, format names)
std::string CP866_ASCII_LOWER(std::string s);      // A..Z to a..z, every other byte as it is    // a name of either encoding as UTF-8: as it is when well-formed, else read as code page 866
