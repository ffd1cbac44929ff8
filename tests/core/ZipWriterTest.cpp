// The zip writer's archives as other readers see them (libzip, Python's
// zipfile, Info-ZIP's unzip), and the reading of deflated entries.

#include "PackageFixtures.h"

#include "log/FileAccess.h"
#include "merge/automation/AutomationError.h"
#include "merge/package/ZipArchive.h"
#include "merge/package/ZipWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace tavisk {
namespace {

using fixtures::TempFolder;
using fixtures::ZipItem;
using ::testing::HasSubstr;

// Lists what Python's zipfile reads of an archive: the result of testzip(),
// then per entry its name (hex of the UTF-8 bytes), flag bits, version needed,
// method, date and time, and whether it carries a zip64 extra field.
constexpr const char* pythonLister = R"(import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("testzip", z.testzip())
if len(sys.argv) > 2:
    sys.exit(0)
for i in z.infolist():
    extra, zip64 = i.extra, 0
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        zip64 |= tag == 1
        extra = extra[4 + size:]
    print(i.filename.encode("utf-8").hex(), i.flag_bits, i.extract_version, i.compress_type,
          "%04d%02d%02d%02d%02d%02d" % i.date_time, zip64)
)";

struct PythonEntry {
    unsigned flags = 0;
    unsigned version = 0;
    unsigned method = 0;
    std::string time;
    bool zip64 = false;
};

struct PythonView {
    std::string testzip;
    std::map<std::string, PythonEntry> entries;
};

// Returns the bytes as lower-case hex, two digits per byte, the same form Python's bytes.hex()
// prints, so names can be matched against the listing's keys.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the POSIX shell's `command -v` whether the program is on the path, with all its output
// discarded.
bool haveCommand(const std::string& command)
{
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// nullopt when Python is missing.
std::optional<PythonView> readWithPython(const TempFolder& folder, const std::filesystem::path& archive,
                                         bool entries = true)
{
    // Without python3 the caller skips every Python check, so machines lacking it still pass.
    if (!haveCommand("python3"))
        return std::nullopt;
    const auto script = folder / "list-zip.py";
    const auto listing = folder / "listing.txt";
    // The script is written anew on each call, beside the archive under test.
    std::ofstream(script) << pythonLister;
    // Any third argument makes the script exit right after testzip(); stderr is sent into the
    // listing, so a Python traceback shows in the failure message below.
    const std::string command = "python3 '" + script.string() + "' '" + archive.string() + "'"
                                + (entries ? "" : " quiet") + " > '" + listing.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << fileText(listing);
    PythonView view;
    std::istringstream lines(fileText(listing));
    std::string word;
    // The first word is the literal "testzip" and is dropped; the second is what testzip()
    // returned, "None" when every entry's CRC checks out.
    lines >> word >> view.testzip;
    std::string name;
    PythonEntry entry;
    // Names arrive as hex, so none holds a space that would split the whitespace-separated fields;
    // a bad field stops the loop, and later lines are then ignored.
    while (lines >> name >> entry.flags >> entry.version >> entry.method >> entry.time >> entry.zip64)
        view.entries[name] = entry;
    return view;
}

// DOS times are local times with seconds in two-second steps, so an odd second is rounded down: 31
// seconds becomes 30, for example.
std::string expectedDosTime(std::time_t when)
{
    const std::tm tm = *std::localtime(&when);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2);
    return text;
}

// An xorshift generator with a fixed seed: the same size always gives the same bytes, and they are
// close to incompressible.
std::string noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

// Each test gets its own TempFolder, so file names like output.pptx never collide between tests.
class ZipWriterTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(ZipWriterTest, ArchivesReadBackWithLibzipPythonAndUnzip)
{
    // A source archive for the raw copies: one stored and one deflated entry,
    // the stored one larger than the pieces raw copies are read and written in.
    const std::string picture = noise((std::size_t{3} << 19) + 7);
    const std::string slide = "<p:sld>" + std::string(5000, 's') + "</p:sld>";
    const auto sourcePath = folder / "source.pptx";
    fixtures::writeZip(sourcePath, {{"ppt/media/image1.png", picture, true}, {"ppt/slides/slide1.xml", slide, false}});

    const std::string parts = noise(300000);
    const std::string utf8Name = "ppt/media/Bild-\xC3\xA4-\xE5\xAA\x92\xE4\xBD\x93.xml";
    const std::map<std::string, std::string> expected = {
        {"[Content_Types].xml", "<Types/>"},
        {"ppt/empty.xml", ""},
        {"ppt/media/noise.bin", parts},
        {utf8Name, "<x>\xC3\xA4</x>"},
        {"ppt/media/copied.png", picture},
        {"ppt/slides/copied.xml", slide},
    };
    const std::time_t when = 1623752431; // mid-June 2021, an odd second

    // The source is opened through the same cache the writer is handed, so the raw copies below
    // come from an archive that cache holds.
    auto cache = std::make_shared<ArchiveCache>();
    const auto source = cache->open(SourceFile::capture(sourcePath));
    const auto output = folder / "output.pptx";
    {
        // The writer lives in its own scope, so it is destroyed before the output is read back.
        ZipWriter writer(output, cache, when);
        writer.addOwned("[Content_Types].xml", "<Types/>");
        writer.addBorrowed("ppt/empty.xml", expected.at("ppt/empty.xml"));
        writer.addRaw("ppt/media/copied.png", source->raw(*source->find("ppt/media/image1.png")));
        writer.addBorrowed("ppt/media/noise.bin", parts);
        writer.addBorrowed(utf8Name, expected.at(utf8Name));
        writer.addRaw("ppt/slides/copied.xml", source->raw(*source->find("ppt/slides/slide1.xml")));
        writer.commit();
    }
    // A local header is 30 bytes long before the name, so the first entry's 19-byte name sits at
    // offsets 30 to 48.
    EXPECT_EQ(fileText(output).substr(30, 19), "[Content_Types].xml"); // the first entry comes first

    // libzip, with its check that local and central headers agree.
    int code = 0;
    zip_t* zip = zip_open(Utf8Path(output).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(zip, nullptr) << code;
    // Only the open with the consistency check matters here; zip_discard closes the archive
    // without writing anything.
    zip_discard(zip);
    auto written = ZipArchive::open(SourceFile::capture(output), ReadLimits{});
    for (const auto& [name, bytes] : expected) {
        const ZipEntryInfo* entry = written->find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(written->read(*entry), bytes) << name;
    }
    const ZipEntryInfo* copied = written->find("ppt/media/copied.png");
    // A raw copy keeps the source entry's stored method, and its CRC must still match the
    // picture's bytes.
    EXPECT_EQ(copied->method, ZIP_CM_STORE);
    EXPECT_EQ(copied->crc, crc32(picture));

    if (const auto python = readWithPython(folder, output)) {
        EXPECT_EQ(python->testzip, "None");
        for (const auto& [name, bytes] : expected) {
            SCOPED_TRACE(name);
            // Python's listing is keyed by the hex of each name, which keeps the UTF-8 name
            // comparable byte for byte.
            ASSERT_EQ(python->entries.count(hex(name)), 1u);
            const PythonEntry& entry = python->entries.at(hex(name));
            EXPECT_EQ(entry.flags, name == utf8Name ? 0x0800u : 0u); // UTF-8 names only, no data descriptors
            EXPECT_EQ(entry.time, expectedDosTime(when));
            EXPECT_FALSE(entry.zip64); // Office repairs small packages that carry zip64 fields
            // In the zip format, version 10 is needed to extract stored entries and version 20 for
            // deflated ones.
            EXPECT_EQ(entry.version, entry.method == ZIP_CM_STORE ? 10u : 20u);
        }
    }
    if (haveCommand("unzip"))
        EXPECT_EQ(std::system(("unzip -tqq '" + output.string() + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_F(ZipWriterTest, ArchivesOfMoreThan65535EntriesCarryAZip64EndRecord)
{
    const auto output = folder / "many.pptx";
    // 65541 entries: one more than the 16-bit count in the plain end record can hold, plus four.
    const std::size_t count = 0x10000 + 5;
    {
        ZipWriter writer(output, std::make_shared<ArchiveCache>(), 0);
        for (std::size_t i = 0; i < count; ++i)
            writer.addOwned("e/" + std::to_string(i), std::to_string(i));
        writer.commit();
    }
    auto written = ZipArchive::open(SourceFile::capture(output), ReadLimits{});
    // Checks the first entry, the one at index 65535 where a 16-bit count would wrap, and the last
    // one.
    for (std::size_t i : {std::size_t{0}, std::size_t{0xFFFF}, count - 1}) {
        const ZipEntryInfo* entry = written->find("e/" + std::to_string(i));
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(written->read(*entry), std::to_string(i));
    }
    // The entries come back in the order they were added, so the last one added is the last one
    // listed.
    EXPECT_EQ(written->entries().back().name, "e/" + std::to_string(count - 1));
    if (const auto python = readWithPython(folder, output, false))
        EXPECT_EQ(python->testzip, "None");
}

TEST_F(ZipWriterTest, PartsThatDeflateToMoreThanTheCompressorMayHoldAheadAreAllWritten)
{
    // Noise hardly deflates: together these parts outgrow what the compressor
    // keeps waiting for the writer, so it must pause until they are written.
    std::vector<std::string> parts;
    // Each part is 10 MiB plus i bytes, so no two parts are the same length.
    for (std::size_t i = 0; i < 4; ++i)
        parts.push_back(noise((std::size_t{10} << 20) + i));
    const auto output = folder / "large.pptx";
    {
        ZipWriter writer(output, std::make_shared<ArchiveCache>(), 0);
        for (std::size_t i = 0; i < parts.size(); ++i)
            writer.addBorrowed("ppt/media/noise" + std::to_string(i) + ".bin", parts[i]);
        writer.commit();
    }
    ReadLimits limits;
    // 16 MiB allows each 10 MiB part to be inflated in full.
    limits.maxInflatedPart = std::uint64_t{16} << 20;
    auto written = ZipArchive::open(SourceFile::capture(output), limits);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ZipEntryInfo* entry = written->find("ppt/media/noise" + std::to_string(i) + ".bin");
        ASSERT_NE(entry, nullptr) << i;
        // EXPECT_TRUE on == keeps a failure from printing the multi-megabyte strings, which
        // EXPECT_EQ would do.
        EXPECT_TRUE(written->read(*entry) == parts[i]) << i;
    }
}

// The program's crc32 stands in for zlib's in every library that calls it, so
// it must give zlib's results, NULL and chaining included.
TEST(ZipWriterCrc, Crc32GivesZlibsResults)
{
    const auto bytes = [](const char* text) { return reinterpret_cast<const unsigned char*>(text); };
    EXPECT_EQ(::crc32(0, bytes("123456789"), 9), 0xCBF43926u);
    // Feeding the CRC of "1234" back in as the start value for "56789" must give the CRC of the
    // whole string.
    EXPECT_EQ(::crc32(::crc32(0, bytes("1234"), 4), bytes("56789"), 5), 0xCBF43926u);
    EXPECT_EQ(::crc32(0, bytes(""), 0), 0u);
    EXPECT_EQ(::crc32(0xCBF43926u, bytes(""), 0), 0xCBF43926u);
    EXPECT_EQ(::crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(::crc32(0xCBF43926u, nullptr, 9), 0u); // zlib: the initial value
    EXPECT_EQ(::crc32(0, bytes("The quick brown fox jumps over the lazy dog"), 43), 0x414FA339u);
}

TEST_F(ZipWriterTest, RefusesADuplicateNameAndLeavesNothingBehindWithoutCommit)
{
    const auto output = folder / "output.pptx";
    {
        ZipWriter writer(output, std::make_shared<ArchiveCache>(), 0);
        // The temporary file already exists once the writer is constructed, and it sits in the
        // output's own folder.
        EXPECT_TRUE(std::filesystem::exists(writer.temporaryPath()));
        EXPECT_EQ(writer.temporaryPath().parent_path(), folder.path());
        writer.addOwned("ppt/a.xml", "<a/>");
        try {
            writer.addOwned("ppt/a.xml", "<b/>");
            FAIL() << "a second ppt/a.xml was taken";
        } catch (const AutomationError& e) {
            EXPECT_THAT(e.what(), HasSubstr("ppt/a.xml"));
        }
    }
    // With no commit, destroying the writer removes its temporary file, and no output appears.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(ZipWriterTest, AnArchiveWithoutEntriesIsRefusedAndLeavesNoFile)
{
    // libzip writes no archive without entries; the commit must not pass
    // anything else off as one.
    const auto output = folder / "empty.pptx";
    {
        ZipWriter writer(output, std::make_shared<ArchiveCache>(), 0);
        // The throwing commit still leaves the temporary file to the destructor, which must remove
        // it.
        EXPECT_THROW(writer.commit(), AutomationError);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The offsets of an entry's local and central headers in a small archive.
std::pair<std::size_t, std::size_t> headersOf(const std::string& file, const std::string& name)
{
    // The first occurrence of the name is in the local header, which puts 30 bytes in front of it;
    // the next occurrence after that name is in the central header, 46 bytes past its start. This
    // holds only while the data never contains the name.
    const std::size_t local = file.find(name) - 30;
    const std::size_t central = file.find(name, local + 30 + name.size()) - 46;
    return {local, central};
}

// Writes a 32-bit little-endian value, low byte first.
void put32(std::string& file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>(value >> (8 * i));
}

// Reads a 32-bit little-endian value, building it from the high byte down.
std::uint32_t get32(const std::string& file, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(file[at + i]);
    return value;
}

TEST_F(ZipWriterTest, DamagedEntriesFailTheirReadClearly)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "<a:t>" + std::to_string(i * 7919 % 10007) + "</a:t>";
    const std::string name = "ppt/slides/slide1.xml";

    // Each case damages a fresh copy of the intact file, so no two kinds of damage combine.
    struct Case {
        const char* name;
        // Changes the file; `local` and `central` are the offsets of the entry's headers.
        std::function<void(std::string& file, std::size_t local, std::size_t central)> damage;
    };
    // Rewrites the 32-bit field at `at` with how applied to its current value.
    auto change = [](std::string& file, std::size_t at, std::uint32_t (*how)(std::uint32_t)) {
        put32(file, at, how(get32(file, at)));
    };
    const std::vector<Case> cases = {
        {"crc", [&](std::string& f, std::size_t local, std::size_t central) {
             // The CRC sits at offset 14 of the local header and offset 16 of the central one.
             // Both are changed the same way so the headers still agree, and only the check
             // against the data can catch it.
             change(f, local + 14, [](std::uint32_t v) { return v ^ 1; });
             change(f, central + 16, [](std::uint32_t v) { return v ^ 1; });
         }},
        {"declared size too small", [&](std::string& f, std::size_t local, std::size_t central) {
             // The uncompressed size is at offset 22 locally and 24 centrally; one byte short must
             // fail the read, not truncate the result.
             change(f, local + 22, [](std::uint32_t v) { return v - 1; });
             change(f, central + 24, [](std::uint32_t v) { return v - 1; });
         }},
        {"declared size too large", [&](std::string& f, std::size_t local, std::size_t central) {
             // One byte too many must fail as well, rather than read past the entry's data.
             change(f, local + 22, [](std::uint32_t v) { return v + 1; });
             change(f, central + 24, [](std::uint32_t v) { return v + 1; });
         }},
        {"data", [&](std::string& f, std::size_t local, std::size_t) {
             // Inverts the 20 bytes that start 40 bytes into the entry's data, leaving both
             // headers intact.
             for (std::size_t at = local + 30 + name.size() + 40; at < local + 30 + name.size() + 60; ++at)
                 f[at] = static_cast<char>(~f[at]);
         }},
    };
    // Each kind of damage is tried on a deflated entry and on a stored one, since the two are read
    // differently.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        const auto good = folder / "good.pptx";
        fixtures::writeZip(good, {{name, text, stored}});
        const auto intact = ZipArchive::open(SourceFile::capture(good), ReadLimits{});
        // The intact archive must read correctly first, so any failure below comes from the damage
        // alone.
        EXPECT_EQ(intact->read(*intact->find(name)), text);
        const std::string original = fileText(good);
        const auto [local, central] = headersOf(original, name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string file = original;
            c.damage(file, local, central);
            const auto path = folder / "damaged.pptx";
            // trunc replaces the previous case's file at the same path.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
            auto archive = ZipArchive::open(SourceFile::capture(path), ReadLimits{});
            try {
                archive->read(*archive->find(name));
                FAIL() << "the damaged entry was read";
            } catch (const AutomationError& e) {
                EXPECT_THAT(e.what(), HasSubstr("is corrupt"));
                // The error names the part as an absolute part name, a slash before the entry
                // name.
                EXPECT_EQ(e.part(), "/" + name);
            }
        }
    }
}

} // namespace
} // namespace tavisk
