/*
 * Walks the text one UTF-8 sequence at a time, copying each well-formed printable character and
 * writing every control character or stray byte as an escape.
 */
#include "log/VisibleText.h"

#include "log/Utf8.h"

#include <cstdio>

namespace tavisk {

std::string VisibleText(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::string shown;
    shown.reserve(text.size());
    char escape[8];
    while (p < end) {
        const std::size_t length = utf8::sequenceLength(p, end);
        // A byte that starts no well-formed sequence, a C0 control other than tab, or DEL is
        // escaped alone and the walk moves on one byte, so a lone 0xE4 becomes \xe4.
        if (length == 0 || (*p < 0x20 && *p != '\t') || *p == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", *p);
            shown += escape;
            ++p;
            continue;
        }
        const char32_t c = utf8::decode(p, length);
        if (c >= 0x80 && c <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            shown += escape;
        } else {
            shown.append(reinterpret_cast<const char*>(p), length);
        }
        p += length;
    }
    return shown;
}

} // namespace tavisk
