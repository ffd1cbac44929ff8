/*
 * Tests reading and writing of compound files. CompoundFile::readStream must return a stream's
 * bytes by path, report absence as an empty result, and throw AutomationError for streams above a
 * size limit and for damaged files. Damaged files are made from a real encrypted deck by
 * overwriting single fields, whose offsets Layout finds by following the header and directory.
 * Files written by WriteCompoundFile in both versions must read back byte for byte around size
 * boundaries, with many siblings and past the directory limit, and impossible paths must make the
 * writer throw.
 */
#include "PackageFixtures.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tavisk {
namespace {

using fixtures::TempFolder;
using ::testing::HasSubstr;

// All bits set, the largest 64-bit value, so no stream is refused for its size.
constexpr std::uint64_t noLimit = ~std::uint64_t(0);

// FNV-1a, a checksum that is the same on every platform.
std::uint64_t checksum(const std::string& bytes)
{
    // Each byte is folded in as unsigned, so the result depends on the bytes alone even where char
    // is signed.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3u;
    return hash;
}

std::string readError(const std::filesystem::path& path, std::string_view name, std::uint64_t maxSize = noLimit)
{
    // Turns the three outcomes into one string: the size read, "no such stream" for an empty
    // result, or the error's message. Exceptions of other types propagate.
    try {
        const auto bytes = CompoundFile::readStream(path, name, maxSize);
        return bytes ? "read " + std::to_string(bytes->size()) + " bytes" : "no such stream";
    } catch (const AutomationError& e) {
        return e.what();
    }
}

// Where the parts of a compound file of 512-byte sectors lie, found the way a
// reader finds them, for tests that damage one field.
struct Layout {
    // A reference: a Layout must not outlive the string it reads.
    const std::string& bytes;

    // The first 512 bytes hold the header, so sector 0 starts at 512 and sector 3 at 2048.
    static std::size_t sectorOffset(std::uint32_t sector) { return (std::size_t(sector) + 1) * 512; }
    // The offset of the directory entry named `name` (UTF-16 in the file).
    std::size_t entry(const std::u16string& name) const
    {
        std::string wanted;
        for (char16_t unit : name)
            wanted += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        wanted += std::string(2, '\0');
        // Steps through every 128-byte slot after the header, not only directory sectors, and
        // takes the first whose leading bytes match.
        for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
            if (bytes.compare(at, wanted.size(), wanted) == 0)
                return at;
        }
        ADD_FAILURE() << "no directory entry";
        // Offset 0 is returned after the recorded failure, so the damage lands in the header and
        // the case still runs.
        return 0;
    }
    // The 32-bit value 0x74 bytes into the entry is taken as the stream's first sector.
    std::uint32_t start(const std::u16string& name) const { return fixtures::get32(bytes, entry(name) + 0x74); }
    std::size_t fatSlot(std::uint32_t index) const
    {
        // A 512-byte table sector holds 128 four-byte slots, and index / 128 picks which of the
        // sector numbers listed from 0x4C on holds the slot. Index 300 lands in the third listed
        // sector at slot 44, 176 bytes in.
        return sectorOffset(fixtures::get32(bytes, 0x4C + 4 * (index / 128))) + 4 * (index % 128);
    }
    std::size_t miniFatSlot(std::uint32_t index) const
    {
        // The sector number comes from header offset 0x3C; an index of 128 or more would land
        // beyond that sector.
        return sectorOffset(fixtures::get32(bytes, 0x3C)) + 4 * index; // the first mini table sector only
    }
};

TEST(CompoundFileTest, ReadsStreamsOfEveryKindAndPlace)
{
    const struct {
        const char* file;
        const char* name;
        std::size_t size;
        std::uint64_t checksum;
    } cases[] = {
        // Small streams live in the mini stream, larger ones in sectors of their own.
        {"bad/encrypted-agile.pptx", "EncryptionInfo", 1289, 0x23964cca63a8654bu},
        {"bad/encrypted-agile.pptx", "EncryptedPackage", 268472, 0x71bffc8acc7940d8u},
        // Streams below storages, and names compared without regard to case.
        {"bad/encrypted-agile.pptx", "\x06" "DataSpaces/Version", 76, 0x8f591c8ca820bea4u},
        {"bad/encrypted-agile.pptx", "\x06" "dataspaces/VERSION", 76, 0x8f591c8ca820bea4u},
        {"bad/encrypted-agile.pptx", "\x06" "DataSpaces/TransformInfo/StrongEncryptionTransform/\x06" "Primary", 200,
         0x4224fed664852e14u},
        {"bad/legacy-powerpoint95.ppt", "PowerPoint Document", 1238231, 0xa6b0fda261c9fab9u},
        {"bad/legacy-powerpoint95.ppt", "Current User", 15, 0x71222bf4174664d8u},
    };
    // Sizes and checksums are pinned, so a read that takes a wrong sector fails even when its
    // length is right.
    for (const auto& c : cases) {
        const auto bytes = CompoundFile::readStream(fixtures::deckFile(c.file), c.name, noLimit);
        ASSERT_TRUE(bytes) << c.file << " " << c.name;
        EXPECT_EQ(bytes->size(), c.size) << c.name;
        EXPECT_EQ(checksum(*bytes), c.checksum) << c.name;
    }
}

TEST(CompoundFileTest, WhatIsNoStreamIsNothing)
{
    const auto file = fixtures::deckFile("bad/encrypted-agile.pptx");
    // A storage, a path below a stream, a missing child, an empty path and a path ending in '/'
    // all give an empty result, not an error.
    for (const char* name : {"Missing", "\x06" "DataSpaces", "EncryptionInfo/Inner", "\x06" "DataSpaces/Missing", "",
                             "\x06" "DataSpaces/"})
        EXPECT_EQ(readError(file, name), "no such stream") << name;
}

TEST(CompoundFileTest, StreamAboveTheLimitIsRefused)
{
    const auto file = fixtures::deckFile("bad/encrypted-agile.pptx");
    // The limit is inclusive: a limit equal to the size reads and one byte less is refused, for a
    // small stream and a large one alike.
    EXPECT_EQ(readError(file, "EncryptionInfo", 1289), "read 1289 bytes");
    EXPECT_THAT(readError(file, "EncryptionInfo", 1288), HasSubstr("larger than the 1288 bytes allowed"));
    EXPECT_THAT(readError(file, "EncryptedPackage", 4096), HasSubstr("larger than the 4096 bytes allowed"));
}

TEST(CompoundFileTest, BrokenFilesAreRefusedWithoutLoopsOrHugeAllocations)
{
    const std::string original = fixtures::fileBytes(fixtures::deckFile("bad/encrypted-agile.pptx"));
    // Offsets are found once in the undamaged original; since every case damages a fresh copy,
    // they stay valid for each.
    const Layout layout{original};
    const std::u16string package = u"EncryptedPackage";
    const std::u16string info = u"EncryptionInfo";
    const struct {
        const char* what;
        const char* stream;
        std::function<void(std::string&)> damage;
        const char* error; // empty: the stream still reads
    } cases[] = {
        {"chain loops back", "EncryptedPackage",
         [&](std::string& b) {
             // The start sector's slot names the second sector; pointing the second's slot back at
             // the start makes a two-sector cycle.
             const std::uint32_t second = fixtures::get32(b, layout.fatSlot(layout.start(package)));
             fixtures::put32(b, layout.fatSlot(second), layout.start(package));
         },
         "loop"},
        {"chain leads past the end", "EncryptedPackage",
         [&](std::string& b) { fixtures::put32(b, layout.fatSlot(layout.start(package)), 0x00FFFFFF); }, "past the end"},
        {"chain ends early", "EncryptedPackage",
         [&](std::string& b) { fixtures::put32(b, layout.fatSlot(layout.start(package)), 0xFFFFFFFE); },
         "declared larger than its sectors"},
        {"start past the end", "EncryptedPackage",
         [&](std::string& b) { fixtures::put32(b, layout.entry(package) + 0x74, 0x7FFFFFF0); }, "past the end"},
        {"size far beyond the file", "EncryptedPackage",
         [&](std::string& b) { fixtures::put32(b, layout.entry(package) + 0x78, 0xFFFFFFF0); },
         "declared larger than the file"},
        {"file cut short", "EncryptedPackage", [](std::string& b) { b.resize(b.size() / 2); }, "larger than the file"},
        {"small stream's chain loops", "EncryptionInfo",
         [&](std::string& b) { fixtures::put32(b, layout.miniFatSlot(layout.start(info)), layout.start(info)); },
         "loop"},
        {"small stream beyond the mini stream", "EncryptionInfo",
         [&](std::string& b) { fixtures::put32(b, layout.entry(info) + 0x74, 0x00100000); }, "past the end"},
        {"allocation table larger than the file", "EncryptionInfo",
         [](std::string& b) { fixtures::put32(b, 0x2C, 0x01000000); }, "allocation table"},
        // A directory cut short by a loop: what it does not hold may be missing or not.
        {"directory chain loops", "EncryptionInfo",
         [&](std::string& b) {
             // The header value at 0x30 is taken as the directory's first sector; making its slot
             // name itself cuts the directory chain after one sector.
             const std::uint32_t first = fixtures::get32(b, 0x30);
             fixtures::put32(b, layout.fatSlot(first), first);
         },
         "directory is broken"},
        {"sector size not allowed", "EncryptionInfo", [](std::string& b) { b[0x1E] = 10; }, "sector size"},
        // Older writers left the high half of a size undefined in 512-byte files.
        {"high half of the size set", "EncryptionInfo",
         [&](std::string& b) { fixtures::put32(b, layout.entry(info) + 0x7C, 0xFFFF); }, ""},
    };
    TempFolder folder;
    // Every case starts from a fresh copy of the original bytes, so damages never add up.
    for (const auto& c : cases) {
        std::string bytes = original;
        c.damage(bytes);
        const auto file = folder / "damaged.pptx";
        fixtures::rewriteFile(file, bytes);
        const std::string outcome = readError(file, c.stream);
        // An empty error text means the damage must be tolerated and the stream still read.
        if (*c.error == '\0')
            EXPECT_THAT(outcome, HasSubstr("read ")) << c.what;
        else
            EXPECT_THAT(outcome, HasSubstr(c.error)) << c.what;
        // Damage must be reported as such, never passed off as a missing stream.
        EXPECT_THAT(outcome, ::testing::Not(HasSubstr("no such stream"))) << c.what;
    }
}

// Bytes that differ from stream to stream and from place to place.
std::string pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The seed is scrambled into the starting state so seeds 1 to 4 give unrelated sequences; the
    // 32-bit state wraps the same on every platform.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        // Each byte is the top eight bits of the state after one congruential step.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(CompoundFileTest, WrittenStreamsReadBackAroundEveryBoundary)
{
    // Sizes around the mini stream's cutoff and its 64-byte units, and one
    // whose allocation table needs more sectors than the header lists.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 7 * 1024 * 1024 + 512 * 1024};
    TempFolder folder;
    // Both file versions are written and read with the same streams.
    for (unsigned version : {3u, 4u}) {
        for (std::size_t size : sizes) {
            // The nested streams and "After" surround "Data", so a misplaced boundary in Data
            // would corrupt a neighbour and show up.
            const std::vector<CompoundStream> streams = {
                {"\x06" "DataSpaces/Version", pattern(76, 1)},
                {"Data", pattern(size, 2)},
                {"\x06" "DataSpaces/TransformInfo/Transform/\x06" "Primary", pattern(200, 3)},
                {"After", pattern(size / 2 + 100, 4)},
            };
            const auto file = folder / "written.bin";
            fixtures::rewriteFile(file, WriteCompoundFile(streams, version));
            for (const CompoundStream& stream : streams) {
                const auto bytes = CompoundFile::readStream(file, stream.path, noLimit);
                ASSERT_TRUE(bytes) << version << " " << size << " " << stream.path;
                EXPECT_TRUE(*bytes == stream.bytes) << version << " " << size << " " << stream.path;
            }
            // The storage created for the nested streams is not itself a stream.
            EXPECT_EQ(readError(file, "\x06" "DataSpaces"), "no such stream");
            // Only the last size is above 7 MiB, so for version 3 only it must leave the header
            // field at 0x48 non-zero; version 4 is not checked here.
            if (version == 3)
                EXPECT_EQ(fixtures::get32(fixtures::fileBytes(file), 0x48) != 0, size > 7 * 1024 * 1024) << size;
        }
    }
}

TEST(CompoundFileTest, ManySiblingsAreAllFound)
{
    // Names of every length and case, in an order unlike the directory's.
    std::vector<CompoundStream> streams;
    for (unsigned i = 0; i < 70; ++i) {
        // The length 1 + (i*7)%31 runs from 1 to 31, the first letter is upper case and the rest
        // lower, then i is appended. For i=13 that gives 30 letters plus "13", 32 in all, so one
        // letter is cut from the front to keep the 31 the writer accepts.
        std::string name = std::string(1 + (i * 7) % 31, 'a' + i % 26);
        name[0] = static_cast<char>('A' + i % 26);
        name += std::to_string(i);
        if (name.size() > 31)
            name.erase(0, name.size() - 31);
        // Every third stream, starting with i=0, sits at the root and the rest under "Store/",
        // with sizes growing in steps of 37 bytes from 0.
        streams.push_back({(i % 3 ? "Store/" : "") + name, pattern(i * 37, i)});
    }
    TempFolder folder;
    const auto file = folder / "many.bin";
    fixtures::rewriteFile(file, WriteCompoundFile(streams));
    // Names are compared by their last path segment, since the list holds entry names rather than
    // paths.
    const auto names = CompoundFile::entryNames(file);
    ASSERT_TRUE(names);
    for (const CompoundStream& stream : streams) {
        const auto bytes = CompoundFile::readStream(file, stream.path, noLimit);
        ASSERT_TRUE(bytes) << stream.path;
        EXPECT_TRUE(*bytes == stream.bytes) << stream.path;
        const std::string leaf = stream.path.substr(stream.path.rfind('/') + 1);
        EXPECT_NE(std::find(names->begin(), names->end(), leaf), names->end()) << leaf;
    }
}

TEST(CompoundFileTest, DirectoryIsReadUpToItsLimitOfEntries)
{
    // 100,000 entries are read; a stream beyond them is not taken for missing.
    std::vector<CompoundStream> streams;
    // i runs to 100000 inclusive, 100,001 streams, so "S100000" lies past the 100,000 entries that
    // are read; only S0 holds bytes.
    for (unsigned i = 0; i <= 100000; ++i)
        streams.push_back({"S" + std::to_string(i), i == 0 ? "first" : ""});
    TempFolder folder;
    const auto file = folder / "huge.bin";
    fixtures::rewriteFile(file, WriteCompoundFile(streams));
    EXPECT_EQ(readError(file, "S0"), "read 5 bytes");
    EXPECT_EQ(readError(file, "S99998"), "read 0 bytes");
    // An entry past the limit is refused with an error, never reported as missing.
    EXPECT_THAT(readError(file, "S100000"), HasSubstr("larger than this program reads"));
    // Listing the names of such a directory still succeeds.
    ASSERT_TRUE(CompoundFile::entryNames(file));
}

TEST(CompoundFileTest, WriterRefusesPathsItCannotWrite)
{
    // Refused in order: an empty path, an empty segment between slashes, a 32-character name, "A"
    // used both as a stream and as a storage, and "a" clashing with storage "A" when case is
    // ignored.
    const std::vector<std::vector<CompoundStream>> cases = {
        {{"", "x"}},
        {{"A//B", "x"}},
        {{std::string(32, 'n'), "x"}},
        {{"A", "x"}, {"A/B", "y"}},
        {{"A/B", "x"}, {"a", "y"}},
    };
    for (const auto& streams : cases)
        EXPECT_THROW(WriteCompoundFile(streams), std::invalid_argument) << streams.back().path;
}

} // namespace
} // namespace tavisk
