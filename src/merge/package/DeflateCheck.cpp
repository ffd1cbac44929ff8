/*
 * Verifies a zip entry's deflated bytes against the size and CRC-32 its headers declare, without
 * keeping the output. start resets the per-entry counters. Each add call either hands an entry
 * that arrives whole to libdeflate in one call, or feeds the piece to a raw zlib inflate stream in
 * 128 KiB output pieces. Once the compressed bytes run out, finish compares the end of stream, the
 * inflated count and the CRC. The libdeflate decompressor, the zlib stream and the output buffer
 * persist across entries and are reused.
 */
#include "merge/package/DeflateCheck.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tavisk {

namespace {

// What a streamed entry inflates into at a time, to be checked and dropped.
constexpr std::size_t streamPiece = std::size_t{128} << 10;

// Example: declared(1) is "1 byte" and declared(4096) is "4096 bytes".
std::string declared(std::uint64_t size)
{
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

} // namespace

// Owns the zlib state. ready records that inflateInit2 succeeded, so inflateEnd runs only on an
// initialised stream.
struct DeflateCheck::Stream {
    z_stream z{};
    bool ready = false;

    ~Stream()
    {
        if (ready)
            inflateEnd(&z);
    }
};

DeflateCheck::DeflateCheck(std::size_t wholeLimit)
    : m_wholeLimit(wholeLimit)
{
}

DeflateCheck::~DeflateCheck()
{
    if (m_whole)
        libdeflate_free_decompressor(m_whole);
}

// Must precede the first add of each entry. It leaves the decompressors and the output buffer in
// place for reuse.
void DeflateCheck::start(std::uint64_t compressedSize, std::uint64_t size, std::uint32_t crc)
{
    m_left = compressedSize;
    m_size = size;
    m_crc = crc;
    m_inflated = 0;
    m_inflatedCrc = 0;
    m_streaming = false;
    m_ended = false;
}

std::string DeflateCheck::add(const char* data, std::size_t length)
{
    if (length > m_left)
        return "its data runs past its compressed size";
    // The one-shot path is taken only when nothing has streamed yet and this piece holds every
    // remaining compressed byte, so it is the whole entry. An entry declaring more than
    // m_wholeLimit goes through zlib even when it arrives whole.
    if (!m_streaming && length == m_left && m_size <= m_wholeLimit)
        return addWhole(data, length);
    return addPiece(data, length);
}

std::string DeflateCheck::addWhole(const char* data, std::size_t length)
{
    // Cleared up front because this call consumes the whole entry whatever the outcome.
    m_left = 0;
    if (!m_whole && !(m_whole = libdeflate_alloc_decompressor()))
        return "there is no memory to inflate it";
    const std::size_t size = static_cast<std::size_t>(m_size);
    // At least one byte is kept, so the buffer is non-empty even for a declared size of 0.
    if (m_out.size() < std::max<std::size_t>(size, 1))
        m_out.resize(std::max<std::size_t>(size, 1));
    std::size_t read = 0;
    std::size_t inflated = 0;
    // The output capacity passed is exactly the declared size, so data that inflates to more
    // reports LIBDEFLATE_INSUFFICIENT_SPACE. The _ex form also reports how much came out, which
    // finish compares with m_size.
    switch (libdeflate_deflate_decompress_ex(m_whole, data, length, m_out.data(), size, &read, &inflated)) {
    case LIBDEFLATE_SUCCESS:
        break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return "it inflates to more than the " + declared(m_size) + " its headers declare";
    default:
        return "its deflated data is invalid or cut short";
    }
    m_ended = true;
    m_inflated = inflated;
    m_inflatedCrc = libdeflate_crc32(0, m_out.data(), inflated);
    return finish();
}

std::string DeflateCheck::addPiece(const char* data, std::size_t length)
{
    if (!m_streaming) {
        m_streaming = true;
        if (!m_stream)
            m_stream = std::make_unique<Stream>();
        z_stream& z = m_stream->z;
        if (!m_stream->ready) {
            // Negative window bits select raw deflate with no zlib header, the form zip entries
            // store. A stream kept from an earlier entry is reset instead of being initialised
            // again.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return "there is no memory to inflate it";
            m_stream->ready = true;
        } else if (inflateReset(&z) != Z_OK) {
            return "it cannot be inflated";
        }
        if (m_out.size() < streamPiece)
            m_out.resize(streamPiece);
    }
    m_left -= length;
    z_stream& z = m_stream->z;
    while (length > 0 && !m_ended) {
        // avail_in is a uInt, so a longer piece is fed in slices of at most UINT_MAX bytes.
        const std::size_t now = std::min<std::size_t>(length, UINT_MAX);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(now);
        for (;;) {
            z.next_out = reinterpret_cast<Bytef*>(m_out.data());
            z.avail_out = static_cast<uInt>(streamPiece);
            const int result = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = streamPiece - z.avail_out;
            // Checked before the CRC and the count are updated, so excess output is refused in the
            // piece where it appears. Because m_inflated never exceeds m_size, the subtraction
            // cannot wrap.
            if (produced > m_size - m_inflated)
                return "it inflates to more than the " + declared(m_size) + " its headers declare";
            m_inflatedCrc = libdeflate_crc32(m_inflatedCrc, m_out.data(), produced);
            m_inflated += produced;
            if (result == Z_STREAM_END) {
                m_ended = true;
                break;
            }
            // Either Z_BUF_ERROR, or all input used with output room left, means inflate has
            // consumed this slice and needs the next one.
            if (result == Z_BUF_ERROR || (result == Z_OK && z.avail_in == 0 && z.avail_out > 0))
                break; // wants more input
            if (result != Z_OK)
                return std::string("its deflated data is invalid") + (z.msg ? std::string(" (") + z.msg + ")" : "");
        }
        // Leaving the inner loop without reaching the end while input remains means inflate
        // stopped on bytes it would not take.
        if (!m_ended && z.avail_in > 0)
            return "its deflated data is invalid";
        data += now;
        length -= now;
    }
    // Only the piece ending at the compressed size triggers finish. Earlier pieces return empty
    // while nothing is wrong.
    return m_left == 0 ? finish() : std::string();
}

// Checked in this order: end of stream, total size, then CRC. A short entry is therefore reported
// as cut short before any size or CRC mismatch.
std::string DeflateCheck::finish()
{
    if (!m_ended)
        return "its deflated data is cut short";
    if (m_inflated != m_size)
        return "it inflates to " + declared(m_inflated) + ", not the " + declared(m_size) + " its headers declare";
    if (m_inflatedCrc != m_crc)
        return "CRC error: its data does not have the CRC-32 its headers declare";
    return {};
}

} // namespace tavisk
