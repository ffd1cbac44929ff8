#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace tavisk {

// Random identifiers for new sections and creation ids; a fixed sequence in
// deterministic mode.
class IdSource {
public:
    explicit IdSource(bool deterministic);

    // A braced upper-case GUID: "{8F1C...}".
    std::string guid();
    // A non-zero 32-bit value.
    std::uint32_t nonZero32();

private:
    std::uint64_t next();

    bool m_deterministic;
    std::uint64_t m_counter = 0;
    std::mt19937_64 m_random;
};

} // namespace tavisk
