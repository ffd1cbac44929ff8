/*
 * Checks that pictureSize reads pixel dimensions and resolution from PNG and JPEG bytes and turns
 * them into EMU sizes, using 96 dpi when no resolution is stated. Input that is cut short, has
 * zero pixels, is in another format or is empty gives no size. Helpers build minimal byte images
 * for each case, and each case runs under its own SCOPED_TRACE.
 */
#include "merge/native/PictureSize.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

// Writes the low `count` bytes of value, most significant first; for example, bigEndian(13, 4)
// gives 00 00 00 0D.
std::string bigEndian(unsigned value, int count)
{
    std::string bytes;
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A PNG's signature and header chunk, and a pHYs chunk when `perMetre` is given
// (checksums are not read).
std::string png(unsigned width, unsigned height, unsigned perMetre = 0)
{
    // The header chunk has length 13, then its type, width, height, five fixed bytes and a zeroed
    // checksum.
    std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13, 4) + "IHDR" + bigEndian(width, 4)
        + bigEndian(height, 4) + std::string("\x08\x02\x00\x00\x00", 5) + bigEndian(0, 4);
    if (perMetre)
        bytes += bigEndian(9, 4) + "pHYs" + bigEndian(perMetre, 4) + bigEndian(perMetre, 4) + std::string(1, '\x01') + bigEndian(0, 4);
    // An empty IDAT chunk ends the image.
    return bytes + bigEndian(0, 4) + "IDAT" + bigEndian(0, 4);
}

// A JPEG's start, a JFIF segment (`units`: 0 none, 1 per inch, 2 per cm) and a
// baseline frame header.
std::string jpeg(unsigned width, unsigned height, int units, unsigned density)
{
    std::string jfif = std::string("JFIF\0\x01\x02", 7) + static_cast<char>(units) + bigEndian(density, 2) + bigEndian(density, 2)
        + std::string(2, '\0');
    // The frame header stores precision 8, then height before width, then the component bytes.
    std::string frame = std::string(1, '\x08') + bigEndian(height, 2) + bigEndian(width, 2) + std::string("\x03\x01\x22\x00", 4);
    // Each segment length counts its own two length bytes, hence the +2.
    return std::string("\xFF\xD8", 2) + "\xFF\xE0" + bigEndian(unsigned(jfif.size() + 2), 2) + jfif + "\xFF\xC0"
        + bigEndian(unsigned(frame.size() + 2), 2) + frame + "\xFF\xDA";
}

TEST(PictureSizeTest, PixelsAtTheStatedResolutionElse96Dpi)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<SlideSize> size;
    };
    // At 96 dpi each pixel is 914400/96 = 9525 EMU, so 320 px gives 3048000. At 11811 per metre,
    // 300 px × 36000000/11811 ≈ 914402.
    const Case cases[] = {
        {"PNG without a resolution: 96 dpi", png(320, 180), SlideSize{3048000, 1714500}},
        {"PNG at 300 dpi (11811 per metre)", png(300, 150, 11811), SlideSize{914402, 457201}},
        {"JPEG at 72 dpi", jpeg(216, 144, 1, 72), SlideSize{2743200, 1828800}},
        {"JPEG in dots per cm", jpeg(100, 50, 2, 100), SlideSize{360000, 180000}},
        {"JPEG with an aspect ratio only: 96 dpi", jpeg(96, 48, 0, 1), SlideSize{914400, 457200}},
        {"cut short", png(320, 180).substr(0, 20), std::nullopt},
        {"no pixels", png(0, 10), std::nullopt},
        {"another format", "GIF89a\x10\x00\x10\x00", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = pictureSize(c.bytes);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            // A tolerance of 1 EMU absorbs rounding in the conversion.
            EXPECT_NEAR(size->cx, c.size->cx, 1);
            EXPECT_NEAR(size->cy, c.size->cy, 1);
        }
    }
}

} // namespace
} // namespace tavisk
