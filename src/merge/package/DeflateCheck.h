#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libdeflate_decompressor;

namespace tavisk {

// Checks the deflated bytes of a zip entry as they go by, piece after piece,
// without keeping them: they must inflate cleanly to exactly the size the
// entry's headers declare, with the CRC-32 they declare. An entry that comes
// whole in one piece and inflates to at most `wholeLimit` bytes is inflated at
// once by libdeflate; others are inflated through zlib in pieces, so memory
// stays bounded whatever the size of the entry.
class DeflateCheck {
public:
    explicit DeflateCheck(std::size_t wholeLimit = defaultWholeLimit);
    ~DeflateCheck();
    DeflateCheck(const DeflateCheck&) = delete;
    DeflateCheck& operator=(const DeflateCheck&) = delete;

    static constexpr std::size_t defaultWholeLimit = std::size_t{4} << 20;

    // Starts an entry of `compressedSize` bytes that declares `size` and `crc`.
    void start(std::uint64_t compressedSize, std::uint64_t size, std::uint32_t crc);
    // The next `length` bytes of the entry, in order; the last piece ends
    // exactly at its compressed size. Returns what is wrong with the entry,
    // empty while nothing is. Once it has said something, the entry is done.
    std::string add(const char* data, std::size_t length);

private:
    struct Stream;

    std::string addWhole(const char* data, std::size_t length);
    std::string addPiece(const char* data, std::size_t length);
    std::string finish();

    std::size_t m_wholeLimit;
    libdeflate_decompressor* m_whole = nullptr;
    std::unique_ptr<Stream> m_stream;
    std::vector<char> m_out; // what the entry inflates to: whole, or one piece at a time
    std::uint64_t m_left = 0; // compressed bytes still to come
    std::uint64_t m_size = 0;
    std::uint32_t m_crc = 0;
    std::uint64_t m_inflated = 0;
    std::uint32_t m_inflatedCrc = 0;
    bool m_streaming = false;
    bool m_ended = false; // the deflate stream reached its final block's end
};

} // namespace tavisk
