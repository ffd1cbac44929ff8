/*
 * Supplies GUIDs and non-zero 32-bit values from one 64-bit stream, next(): in deterministic mode
 * a counter hashed with splitmix64, so each new instance yields the same sequence; otherwise a
 * Mersenne Twister seeded once from std::random_device.
 */
#include "merge/native/IdSource.h"

#include <cstdio>

namespace tavisk {

IdSource::IdSource(bool deterministic)
    : m_deterministic(deterministic)
    , m_random(deterministic ? 0x5441564953ull : std::random_device{}())
{
}

std::uint64_t IdSource::next()
{
    if (m_deterministic) {
        // splitmix64 over a counter: stable and well spread.
        std::uint64_t z = (++m_counter) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    return m_random();
}

std::string IdSource::guid()
{
    const std::uint64_t high = next();
    const std::uint64_t low = next();
    char text[40];
    // Fixes the version digit to 4 and the top variant bits to binary 10 (0x8000 with 14 random
    // bits), in the standard GUID layout; the remaining fields come from bits of `high` and `low`.
    std::snprintf(text, sizeof text, "{%08X-%04X-4%03X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0x0FFF),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

std::uint32_t IdSource::nonZero32()
{
    std::uint32_t value = 0;
    // Takes bits 16 to 47 of each draw and draws again while they are all zero.
    while (value == 0)
        value = static_cast<std::uint32_t>(next() >> 16);
    return value;
}

} // namespace tavisk
