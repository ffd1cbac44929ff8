// Parts copied raw from the sources into a saved file (pictures, media,
// embeddings) are checked when their slide is pasted, so that a damaged one
// costs that slide alone, and again on the way into the file: their deflate
// data must inflate to what their headers declare, and their source must still
// be the file that was read.

#include "EngineTestSupport.h"
#include "PackageFixtures.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/DeflateCheck.h"
#include "merge/package/ZipArchive.h"
#include "platform/FileStamps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

namespace tavisk {
namespace {

using fixtures::Engine;
using fixtures::EntryLayout;
using fixtures::TempFolder;
using ::testing::HasSubstr;

// Bytes from a 16-letter alphabet: they deflate to about half with Huffman
// codes, unlike noise, which deflate keeps in stored blocks.
std::string letters(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>('a' + (state >> 28));
    }
    return bytes;
}

std::string deflate(const std::string& bytes)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::string out(libdeflate_deflate_compress_bound(compressor, bytes.size()), '\0');
    out.resize(libdeflate_deflate_compress(compressor, bytes.data(), bytes.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

TEST(DeflateCheckTest, AnEntryPassesInAnyPiecesAndEachFaultIsNamed)
{
    const std::string data = letters(300000, 1);
    const std::string good = deflate(data);
    const std::uint32_t crc = crc32(data);
    std::string damaged = good;
    for (std::size_t at = good.size() / 2; at < good.size() / 2 + 32; ++at)
        damaged[at] = static_cast<char>(~damaged[at]);

    struct Case {
        const char* name;
        std::string compressed;
        std::uint64_t size;
        std::uint32_t crc;
        const char* fault; // nullptr: passes; "": fails, whatever it says
    };
    const Case cases[] = {
        {"intact", good, data.size(), crc, nullptr},
        {"followed by other bytes", good + "trailing bytes", data.size(), crc, nullptr},
        {"empty", deflate(""), 0, 0, nullptr},
        {"wrong CRC", good, data.size(), crc ^ 0x100u, "CRC"},
        {"declared size too small", good, data.size() - 1, crc, "more than the 299999 bytes its headers declare"},
        {"declared size too large", good, data.size() + 1, crc, "inflates to 300000 bytes, not the 300001 bytes"},
        {"cut short", good.substr(0, good.size() - 40), data.size(), crc, "cut short"},
        {"damaged", damaged, data.size(), crc, ""},
        {"no deflate data", std::string(64, '\xFF'), 100, 0, "invalid"},
        {"nothing at all", "", 0, 0, "cut short"},
    };
    struct Way {
        const char* name;
        std::size_t wholeLimit;
        std::size_t piece;
    };
    const Way ways[] = {
        {"whole", DeflateCheck::defaultWholeLimit, SIZE_MAX},
        {"in one piece, streamed", 0, SIZE_MAX},
        {"in pieces of 1 byte", 0, 1},
        {"in pieces of 4093 bytes", 0, 4093},
        {"in pieces of 64 KiB", 0, 65536},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        DeflateCheck check(way.wholeLimit); // one for all entries, as a writer keeps it
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            check.start(c.compressed.size(), c.size, c.crc);
            std::string fault;
            std::size_t at = 0;
            do {
                const std::size_t length = std::min(way.piece, c.compressed.size() - at);
                fault = check.add(c.compressed.data() + at, length);
                at += length;
            } while (fault.empty() && at < c.compressed.size());
            if (!c.fault)
                EXPECT_EQ(fault, "");
            else if (*c.fault)
                EXPECT_THAT(fault, HasSubstr(c.fault));
            else
                EXPECT_NE(fault, "");
        }
    }
}

using fixtures::picturePart;

std::string picture(std::size_t size, std::uint32_t seed)
{
    return "\x89PNG\r\n\x1A\n" + letters(size, seed);
}

// A deck of one slide showing a picture, deflated unless `storedPicture`, and
// its slide stored so a test can find its text in the file.
void writeDeckWithPicture(const std::filesystem::path& path, const std::string& pictureBytes, bool storedPicture = false)
{
    auto entries = fixtures::minimalPresentation();
    fixtures::addPicture(entries);
    auto list = fixtures::items(entries);
    for (auto& item : list)
        item.stored = item.name == "ppt/slides/slide1.xml";
    list.push_back({picturePart, pictureBytes, storedPicture});
    fixtures::writeZip(path, list);
}

// Opens the sources one after the other, pastes their slides into a new
// presentation and saves it once, as a merge does. With `pasteErrors`, a slide
// that cannot be pasted is left out with its message there, as a merge leaves
// it out; without, the error ends the run.
void pasteAndSave(Engine& engine, const std::vector<std::filesystem::path>& sources, const std::filesystem::path& output,
                  const std::function<void()>& beforeSave = {}, std::vector<std::string>* pasteErrors = nullptr,
                  std::vector<automation::MergeNote>* notes = nullptr)
{
    auto sourceApplication = engine.backend.createApplication();
    auto target = engine.application->Presentations()->Add(true);
    for (const auto& path : sources) {
        auto source = sourceApplication->Presentations()->Open(path.string(), true, true);
        for (std::int32_t i = 1; i <= source->Slides()->Count(); ++i) {
            try {
                source->Slides()->Item(i)->Copy();
                target->Slides()->Paste();
            } catch (const AutomationError& e) {
                if (!pasteErrors)
                    throw;
                pasteErrors->push_back(e.what());
            }
        }
        source->Close();
    }
    if (beforeSave)
        beforeSave();
    target->SaveAs(output.string());
    if (notes)
        *notes = target->TakeNotes();
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename());
    return files;
}

// Once the applications of a merge are done no source stays open, also when
// their backend lives on for the next merge, as the window's does: Windows
// lets nobody remove, rename or replace a file while it is open.
TEST(RawCopyCheckTest, SourcesAreLetGoOnceTheApplicationsAreDone)
{
    TempFolder folder;
    Engine engine(folder);
    writeDeckWithPicture(folder / "a.pptx", picture(4000, 1));
    writeDeckWithPicture(folder / "b.pptx", picture(4000, 2));
    pasteAndSave(engine, {folder / "a.pptx", folder / "b.pptx"}, folder / "out.pptx");
    engine.application->Quit();
    for (const char* name : {"a.pptx", "b.pptx"}) {
        std::error_code error;
        EXPECT_TRUE(std::filesystem::remove(folder / name, error)) << name << ": " << error.message();
    }
    EXPECT_TRUE(fixtures::validPackage(folder / "out.pptx"));
}

TEST(RawCopyCheckTest, ACorruptPictureFailsItsSlideWhenPastedAndTheGoodDeckIsSaved)
{
    using Damage = std::function<void(std::string& file, const EntryLayout& entry)>;
    auto both = [](std::size_t localAt, std::size_t centralAt, std::int64_t change) {
        return [=](std::string& file, const EntryLayout& entry) {
            fixtures::put32(file, entry.local + localAt,
                            static_cast<std::uint32_t>(fixtures::get32(file, entry.local + localAt) + change));
            fixtures::put32(file, entry.central + centralAt,
                            static_cast<std::uint32_t>(fixtures::get32(file, entry.central + centralAt) + change));
        };
    };
    struct Case {
        const char* name;
        bool stored;
        Damage damage;
        const char* fault; // nullptr: merges; "": fails, whatever the reason
    };
    const Case cases[] = {
        {"intact", false, [](std::string&, const EntryLayout&) {}, nullptr},
        {"wrong CRC in its headers", false, both(14, 16, 0x100), "CRC"},
        {"broken deflate data", false,
         [](std::string& file, const EntryLayout& entry) {
             for (std::size_t at = entry.data + entry.compressedSize / 2; at < entry.data + entry.compressedSize / 2 + 64; ++at)
                 file[at] = static_cast<char>(~file[at]);
         },
         ""},
        {"declared size too small", false, both(22, 24, -1), "more than"},
        {"declared size too large", false, both(22, 24, 1), "its headers declare"},
        {"compressed size too small", false, both(18, 20, -1000), "cut short"},
        {"stored, intact", true, [](std::string&, const EntryLayout&) {}, nullptr},
        {"stored, wrong CRC in its headers", true, both(14, 16, 0x100), "CRC"},
        {"stored, declared size too large", true, both(22, 24, 1), "stored in"},
    };
    // Inflated whole, and in pieces as the writer reads an entry larger than
    // its read buffer (1 MiB).
    for (const std::size_t size : {std::size_t{200000}, std::size_t{5} << 19}) {
        SCOPED_TRACE(size);
        const std::string goodPicture = picture(size, 1);
        const std::string badPicture = picture(size, 2);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TempFolder folder;
            writeDeckWithPicture(folder / "good.pptx", goodPicture);
            writeDeckWithPicture(folder / "bad.pptx", badPicture, c.stored);
            std::string file = fixtures::fileBytes(folder / "bad.pptx");
            const EntryLayout entry = fixtures::entryLayout(file, picturePart);
            if (size > (1u << 20) && !c.stored)
                ASSERT_GT(entry.compressedSize, 1u << 20);
            c.damage(file, entry);
            fixtures::rewriteFile(folder / "bad.pptx", file);
            std::filesystem::create_directory(folder / "out");
            const auto output = folder / "out" / "Combined.pptx";

            Engine engine(folder);
            std::vector<std::string> pasteErrors;
            pasteAndSave(engine, {folder / "good.pptx", folder / "bad.pptx"}, output, {}, &pasteErrors);
            EXPECT_TRUE(fixtures::validPackage(output));
            std::multiset<std::string> pictures;
            for (const auto& [name, bytes] : fixtures::readZip(output)) // checks every CRC
                if (name.rfind("ppt/media/", 0) == 0)
                    pictures.insert(bytes);
            if (!c.fault) {
                EXPECT_EQ(pasteErrors, std::vector<std::string>{});
                EXPECT_TRUE(pictures == (std::multiset<std::string>{goodPicture, badPicture}));
                continue;
            }
            // The damaged deck's slide is refused when it is pasted, naming the
            // part and what is wrong with it; the good deck is saved without it.
            ASSERT_EQ(pasteErrors.size(), 1u);
            EXPECT_THAT(pasteErrors[0], HasSubstr((folder / "bad.pptx").string() + ": part /" + picturePart + ": "));
            EXPECT_THAT(pasteErrors[0], HasSubstr(c.fault));
            EXPECT_TRUE(pictures == (std::multiset<std::string>{goodPicture}));
            EXPECT_EQ(filesIn(folder / "out"), std::vector<std::filesystem::path>{"Combined.pptx"});
        }
    }
}

// A slide that uses the relationship prefix without declaring it (a fuzzing
// find): pasted into a part that declares it, the reference would point at
// whatever relationship of the output bears the id. It is refused instead.
TEST(RawCopyCheckTest, ASlideUsingAnUndeclaredPrefixIsRefusedAndTheOthersSaved)
{
    TempFolder folder;
    writeDeckWithPicture(folder / "good.pptx", picture(2000, 1));
    auto entries = fixtures::minimalPresentation();
    fixtures::addPicture(entries);
    std::string& slide = entries["ppt/slides/slide1.xml"];
    const std::string declaration = " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    slide.erase(slide.find(declaration), declaration.size());
    auto list = fixtures::items(entries);
    list.push_back({picturePart, picture(2000, 2), false});
    fixtures::writeZip(folder / "bad.pptx", list);
    std::filesystem::create_directory(folder / "out");
    const auto output = folder / "out" / "Combined.pptx";

    Engine engine(folder);
    std::vector<std::string> pasteErrors;
    pasteAndSave(engine, {folder / "good.pptx", folder / "bad.pptx"}, output, {}, &pasteErrors);
    ASSERT_EQ(pasteErrors.size(), 1u);
    EXPECT_THAT(pasteErrors[0], HasSubstr("part /ppt/slides/slide1.xml: is not well-formed XML (the prefix of r:embed is not declared)"));
    EXPECT_TRUE(fixtures::validPackage(output));
}

// Waits until a file written now gets a later status-change time than `path`
// has, which the file system counts in ticks of its clock.
void waitForTheNextFileTime(const std::filesystem::path& path, const std::filesystem::path& probe)
{
    std::error_code ec;
    const FileStamp before = platform::ReadFileStamp(path, ec);
    for (int i = 0; i < 1000; ++i) {
        fixtures::rewriteFile(probe, "probe");
        if (platform::ReadFileStamp(probe, ec).changed > before.changed)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::remove(probe);
}

// A source changed on disk after its slides were pasted: they cannot be
// written as they were read, so they leave the output with a note saying why,
// and the slides of the other sources are saved.
TEST(RawCopyCheckTest, ASourceChangedOnDiskBetweenOpenAndSaveLosesItsSlidesAlone)
{
    using Change = std::function<void(const std::filesystem::path& deck, const TempFolder& folder)>;
    struct Case {
        const char* name;
        Change change;
        bool sameSizeAndTime; // what a check of size and modification time alone would see
    };
    const Case cases[] = {
        {"untouched", [](const std::filesystem::path&, const TempFolder&) {}, true},
        {"rewritten in place with other bytes, its time set back",
         [](const std::filesystem::path& deck, const TempFolder& folder) {
             const auto time = std::filesystem::last_write_time(deck);
             std::string file = fixtures::fileBytes(deck);
             const EntryLayout slide = fixtures::entryLayout(file, "ppt/slides/slide1.xml");
             std::string xml = file.substr(slide.data, slide.compressedSize);
             xml.replace(xml.find(">Hello<"), 7, ">Jello<");
             file.replace(slide.data, xml.size(), xml);
             fixtures::put32(file, slide.local + 14, crc32(xml));
             fixtures::put32(file, slide.central + 16, crc32(xml));
             waitForTheNextFileTime(deck, folder / "probe");
             fixtures::rewriteFile(deck, file);
             std::filesystem::last_write_time(deck, time);
         },
         true},
        {"truncated",
         [](const std::filesystem::path& deck, const TempFolder&) {
             std::filesystem::resize_file(deck, std::filesystem::file_size(deck) / 2);
         },
         false},
        {"replaced by a copy through a rename",
         [](const std::filesystem::path& deck, const TempFolder& folder) {
             const auto copy = folder / "copy.pptx";
             std::filesystem::copy_file(deck, copy);
             std::filesystem::last_write_time(copy, std::filesystem::last_write_time(deck));
             std::filesystem::rename(copy, deck);
         },
         true},
    };
    for (const bool keepFormatting : {false, true}) {
        SCOPED_TRACE(keepFormatting ? "keep formatting" : "destination formatting");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const bool untouched = std::strcmp(c.name, "untouched") == 0;
            TempFolder folder;
            const auto good = folder / "good.pptx";
            const auto deck = folder / "deck.pptx";
            const std::string goodPicture = picture(200000, 4);
            writeDeckWithPicture(good, goodPicture);
            writeDeckWithPicture(deck, picture(200000, 3));
            std::filesystem::create_directory(folder / "out");
            const auto output = folder / "out" / "Combined.pptx";
            std::error_code ec;
            const FileStamp opened = portableFileStamp(deck, ec);

            Engine engine(folder);
            auto sourceApplication = engine.backend.createApplication();
            auto target = engine.application->Presentations()->Add(true);
            for (const auto& path : {deck, good}) {
                auto source = sourceApplication->Presentations()->Open(path.string(), true, true);
                source->Slides()->Item(1)->Copy();
                auto pasted = target->Slides()->Paste();
                if (keepFormatting)
                    pasted->SetDesign(source->Slides()->Item(1)->Design());
                source->Close();
            }
            c.change(deck, folder);
            target->SaveAs(output.string());
            std::vector<std::string> dropped;
            for (const automation::MergeNote& note : target->TakeNotes()) {
                if (note.kind == automation::kNoteSlidesDropped) {
                    EXPECT_EQ(note.source, deck.string());
                    EXPECT_EQ(note.pasted, std::vector<std::int32_t>{1});
                    dropped.push_back(note.detail);
                }
            }
            EXPECT_EQ(portableFileStamp(deck, ec) == opened, c.sameSizeAndTime);
            EXPECT_TRUE(fixtures::validPackage(output));
            std::multiset<std::string> pictures;
            for (const auto& [name, bytes] : fixtures::readZip(output)) // checks every CRC
                if (name.rfind("ppt/media/", 0) == 0)
                    pictures.insert(bytes);
            EXPECT_EQ(target->Slides()->Count(), untouched ? 2 : 1);
            if (untouched) {
                EXPECT_EQ(dropped, std::vector<std::string>{});
                EXPECT_EQ(pictures.size(), 2u);
                continue;
            }
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_EQ(dropped[0], "the file " + deck.string() + " was changed or replaced while the merge was using it");
            EXPECT_TRUE(pictures == std::multiset<std::string>{goodPicture});
        }
    }
}

// A picture stored once for two decks is written from the deck that did not
// change; a base deck that changed has nothing to stand in for it, so the save
// itself refuses to write what the file no longer holds, and leaves nothing behind.
TEST(RawCopyCheckTest, APartOfAChangedFileIsTakenFromAnotherSourceOrFailsTheSave)
{
    TempFolder folder;
    const std::string shared = picture(200000, 5);
    writeDeckWithPicture(folder / "first.pptx", shared);
    writeDeckWithPicture(folder / "second.pptx", shared);
    writeDeckWithPicture(folder / "base.pptx", picture(200000, 6));
    std::filesystem::create_directory(folder / "out");
    auto truncate = [&](const char* name) {
        std::filesystem::resize_file(folder / name, std::filesystem::file_size(folder / name) / 2);
    };
    {
        Engine engine(folder);
        const auto output = folder / "out" / "Shared.pptx";
        std::vector<automation::MergeNote> notes;
        pasteAndSave(engine, {folder / "first.pptx", folder / "second.pptx"}, output, [&] { truncate("first.pptx"); },
                     nullptr, &notes);
        EXPECT_TRUE(fixtures::validPackage(output));
        std::multiset<std::string> pictures;
        std::size_t slides = 0;
        for (const auto& [name, bytes] : fixtures::readZip(output)) { // checks every CRC
            if (name.rfind("ppt/media/", 0) == 0)
                pictures.insert(bytes);
            if (name.rfind("ppt/slides/slide", 0) == 0)
                ++slides;
        }
        EXPECT_TRUE(pictures == std::multiset<std::string>{shared});
        // The first deck's slide stays when all it needs is still at hand.
        std::size_t dropped = 0;
        for (const automation::MergeNote& note : notes) {
            if (note.kind == automation::kNoteSlidesDropped) {
                EXPECT_EQ(note.source, (folder / "first.pptx").string());
                dropped += note.pasted.size();
            }
        }
        EXPECT_EQ(slides + dropped, 2u);
        EXPECT_GE(slides, 1u);
    }
    {
        Engine engine(folder);
        auto sourceApplication = engine.backend.createApplication();
        auto target = engine.application->Presentations()->Open((folder / "base.pptx").string(), false);
        auto source = sourceApplication->Presentations()->Open((folder / "second.pptx").string(), true, true);
        source->Slides()->Item(1)->Copy();
        target->Slides()->Paste();
        truncate("base.pptx");
        try {
            target->SaveAs((folder / "out" / "OntoBase.pptx").string());
            ADD_FAILURE() << "the save succeeded";
        } catch (const AutomationError& e) {
            EXPECT_THAT(e.what(), HasSubstr((folder / "base.pptx").string() + ": the file was changed or replaced"));
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "out" / "OntoBase.pptx"));
    }
}

} // namespace
} // namespace tavisk
