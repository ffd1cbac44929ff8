/*
 * Reads a picture's natural size from its header bytes without decoding the image. pictureSize
 * picks a parser by the leading signature; pngSize and jpegSize walk chunks or segments for the
 * pixel size and any stated resolution; sized turns both into EMU, with 96 dpi when no usable
 * resolution is stated.
 */
#include "merge/native/PictureSize.h"

#include <cstdint>

namespace tavisk {

namespace {

constexpr double emuPerInch = 914400.0;
constexpr double defaultDpi = 96.0;

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Rounds to the nearest EMU: 960 px at 96 dpi is 10 in, or 9144000 EMU. A zero dimension gives
// nothing, and a non-positive resolution on either axis resets both axes to 96 dpi.
std::optional<SlideSize> sized(std::uint32_t width, std::uint32_t height, double dpiX, double dpiY)
{
    if (width == 0 || height == 0)
        return std::nullopt;
    if (dpiX <= 0 || dpiY <= 0)
        dpiX = dpiY = defaultDpi;
    return SlideSize{static_cast<std::int64_t>(width / dpiX * emuPerInch + 0.5),
                     static_cast<std::int64_t>(height / dpiY * emuPerInch + 0.5)};
}

// PNG: IHDR gives the pixels, pHYs (unit 1: per metre) the resolution.
std::optional<SlideSize> pngSize(std::string_view bytes)
{
    // 33 bytes cover the signature and a whole IHDR chunk (length, type, 13 data bytes, CRC);
    // width and height are its first two fields.
    if (bytes.size() < 33 || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const std::uint32_t width = bigEndian(bytes, 16, 4);
    const std::uint32_t height = bigEndian(bytes, 20, 4);
    double dpiX = 0;
    double dpiY = 0;
    // Each chunk is 12 bytes of length, type and CRC plus its data. The length test subtracts
    // rather than adds, so a huge length cannot overflow `at`.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian(bytes, at, 4);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > bytes.size() - at - 12)
            break;
        if (type == "pHYs" && length == 9 && bytes[at + 16] == 1) {
            // Pixels per metre times 0.0254 gives pixels per inch: 3780 per metre gives about
            // 96.01 dpi.
            dpiX = bigEndian(bytes, at + 8, 4) * 0.0254;
            dpiY = bigEndian(bytes, at + 12, 4) * 0.0254;
        }
        at += 12 + length;
    }
    return sized(width, height, dpiX, dpiY);
}

// JPEG: a start-of-frame segment gives the pixels, a JFIF segment (units 1:
// per inch, 2: per centimetre) the resolution.
std::optional<SlideSize> jpegSize(std::string_view bytes)
{
    double dpiX = 0;
    double dpiY = 0;
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::uint32_t length = bigEndian(bytes, at + 2, 2);
        if (length < 2 || at + 2 + length > bytes.size())
            return std::nullopt;
        const std::string_view segment = bytes.substr(at + 4, length - 2);
        if (marker == 0xE0 && segment.size() >= 12 && segment.substr(0, 5) == std::string_view("JFIF\0", 5)) {
            const int units = static_cast<unsigned char>(segment[7]);
            const double factor = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
            dpiX = bigEndian(segment, 8, 2) * factor;
            dpiY = bigEndian(segment, 10, 2) * factor;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // A frame segment holds the height in bytes 1-2 and the width in bytes 3-4, hence the
        // order of the two reads.
        if (frame && segment.size() >= 5)
            return sized(bigEndian(segment, 3, 2), bigEndian(segment, 1, 2), dpiX, dpiY);
        if (marker == 0xDA)
            return std::nullopt; // image data before any frame header
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<SlideSize> pictureSize(std::string_view bytes)
{
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return pngSize(bytes);
    if (bytes.size() > 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3))
        return jpegSize(bytes);
    return std::nullopt;
}

} // namespace tavisk
