#pragma once

#include <cstddef>
#include <cstdint>

namespace tavisk::fuzz {

// A libFuzzer custom mutator for zip packages. Most of the time one entry is
// changed as text (with libFuzzer's own mutations), renamed or dropped, and the
// archive is written again in memory with correct sizes and CRCs, so that the
// change reaches the XML reader and the merge instead of stopping at a
// checksum; only that entry is inflated and written anew, the others are
// copied as their compressed bytes. Otherwise, and for an input that is not a
// readable zip, the bytes are mutated as they are, which keeps the zip layer
// itself under test.
std::size_t mutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

} // namespace tavisk::fuzz
