#pragma once
// Reading UTF-8 one character at a time, for the places that take text from
// outside and must tell well-formed UTF-8 from other bytes: the XML layer and the
// text shown in the event log and on a terminal.

#include <cstddef>
#include <string>

namespace tavisk::utf8 {

// The length of the well-formed UTF-8 sequence that starts at `p` (1 to 4), or 0
// when the bytes there are none: a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF or a sequence cut off by `end`.
inline std::size_t sequenceLength(const unsigned char* p, const unsigned char* end)
{
    if (p >= end)
        return 0;
    if (*p < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (*p >= 0xC2 && *p <= 0xDF)
        length = 2;
    else if (*p >= 0xE0 && *p <= 0xEF) {
        length = 3;
        if (*p == 0xE0)
            low = 0xA0;
        else if (*p == 0xED)
            high = 0x9F;
    } else if (*p >= 0xF0 && *p <= 0xF4) {
        length = 4;
        if (*p == 0xF0)
            low = 0x90;
        else if (*p == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    }
    return length;
}

// The code point of a well-formed sequence of `length` bytes at `p`.
inline char32_t decode(const unsigned char* p, std::size_t length)
{
    switch (length) {
    case 1:
        return p[0];
    case 2:
        return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
               | (p[3] & 0x3F);
    }
}

// The character Windows-1252 gives the byte `byte` (the code page names from
// Windows come in when they are no UTF-8); 0 for the five bytes it leaves
// unassigned. Bytes from 0xA0 on are the Latin-1 characters of the same number.
inline char32_t fromWindows1252(unsigned char byte)
{
    static constexpr char16_t from80to9F[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? from80to9F[byte - 0x80] : byte;
}

// Appends code point `c` (a Unicode scalar value) to `out` in UTF-8.
inline void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace tavisk::utf8
