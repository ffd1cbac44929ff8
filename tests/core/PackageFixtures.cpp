/*
 * Builds, reads and picks apart zip packages for the engine's tests. writeZip and readZip go
 * through libzip, while get32, put32 and entryLayout work on an archive's raw bytes so that a test
 * can alter single header fields. minimalPresentation returns a map from zip entry name to XML
 * text; presentationWithSlides and addPicture edit such a map, and items turns it into the ordered
 * list that writeZip takes. TempFolder gives each test its own directory, removed on destruction,
 * and deckPackages and deckFile find the checked-in decks under the directory named by
 * TAVISK_DECKS_DIR.
 */
#include "PackageFixtures.h"

#include "log/FileAccess.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tavisk::fixtures {

// Makes up to 100 attempts at a randomly numbered folder under the system temporary folder and
// throws if none of them can be created. m_path is set only by a successful attempt.
TempFolder::TempFolder()
{
    // Each call of the device gives an unsigned number, so a name looks like "tavisk-engine-test-"
    // followed by decimal digits.
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("tavisk-engine-test-" + std::to_string(device()));
        // create_directory returns false when the folder already exists, so a name already taken
        // by another run leads to a new attempt instead of sharing that folder.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

// Removes the folder and everything inside it.
TempFolder::~TempFolder()
{
    // The error_code overload reports failure through ec instead of throwing, so a folder that
    // cannot be removed never makes the destructor throw. Such a folder is left behind.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Creates or replaces the archive at path, with the items in vector order. libzip reads and
// compresses the buffers only when the archive is closed, so every item's data must stay alive
// until zip_close returns. Any step that fails throws std::runtime_error.
void writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items)
{
    int code = 0;
    // ZIP_TRUNCATE makes an existing file at path start out empty, so no entries from an earlier
    // archive survive.
    zip_t* zip = zip_open(Utf8Path(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        throw std::runtime_error("cannot create " + path.string());
    for (const ZipItem& item : items) {
        // A freep of 0 tells libzip that it does not own the buffer; the bytes are still read from
        // item.data later, at zip_close.
        zip_source_t* source = zip_source_buffer(zip, item.data.data(), item.data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("cannot add " + item.name + ": " + zip_strerror(zip));
        // Each entry's method is set by its index: stored items are written uncompressed and all
        // others deflated; the last argument 0 keeps libzip's default level.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), item.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is only written to disk here, so compression or write errors show up here, not
    // while entries are added.
    if (zip_close(zip) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

// Opens the archive read-only and inflates each entry in turn, by index, into a map keyed by entry
// name. Any entry that cannot be stat'ed, opened, read to its declared size or closed without
// error discards the archive and throws. If two entries share a name, the later one replaces the
// earlier one in the map.
std::map<std::string, std::string> readZip(const std::filesystem::path& path)
{
    int code = 0;
    zip_t* zip = zip_open(Utf8Path(path).c_str(), ZIP_RDONLY, &code);
    if (!zip)
        throw std::runtime_error("cannot open " + path.string());
    std::map<std::string, std::string> entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // zip_stat_index supplies the entry's name and its uncompressed size, which sizes the
        // buffer below.
        zip_stat_t st;
        zip_file_t* file = nullptr;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0
            || !(file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0))) {
            zip_discard(zip);
            throw std::runtime_error("cannot read entry " + std::to_string(i) + " of " + path.string());
        }
        std::string data(st.size, '\0');
        // Reading on to the end makes libzip check the entry's CRC and length.
        char past = 0;
        // whole needs both reads to succeed: the first must return exactly st.size bytes and the
        // second must find the end of the data. With a 5-byte entry, the first read returns 5 and
        // the second 0. A read that finds a bad checksum returns -1, so whole is false.
        const bool whole = static_cast<zip_uint64_t>(zip_fread(file, data.data(), st.size)) == st.size
            && zip_fread(file, &past, 1) == 0;
        // The close result is checked separately because zip_fclose reports errors found while
        // reading the file.
        const bool closed = zip_fclose(file) == 0;
        if (!whole || !closed) {
            zip_discard(zip);
            throw std::runtime_error(std::string("entry ") + st.name + " of " + path.string() + " does not read back whole");
        }
        entries[st.name] = std::move(data);
    }
    // zip_discard frees the read-only archive without trying to write it back.
    zip_discard(zip);
    return entries;
}

// Returns the byte-order mark, then two bytes for each UTF-16 unit in the chosen order. For u"A"
// (unit 0x0041), little-endian gives FF FE 41 00 and big-endian gives FE FF 00 41. Surrogate pairs
// are already two units in the input and are written unit by unit.
std::string utf16WithMark(const std::u16string& text, bool littleEndian)
{
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// Reads the whole file in binary mode, so line endings are not translated. Throws when the file
// cannot be opened.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void rewriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncating first means that bytes shorter than the old file leave no trailing remains of it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write leaves the stream in a failed state, and flush keeps that state, so this one
    // check covers both the write and the flush.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// Reads four bytes starting at at, least significant first, by taking the highest byte first and
// shifting it up. Bytes 50 4B 05 06 give 0x06054B50. at() throws std::out_of_range when at + 3 is
// past the end.
std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Writes the lowest byte at at and the highest at at + 3, the reverse of get32; at() throws when
// at + 3 is past the end.
void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

// Finds the end-of-central-directory record exactly 22 bytes before the archive's end, which holds
// only when there is no archive comment. It takes the entry count from offset 10 of that record
// and the directory's start from offset 16, then walks the central headers until one has the
// wanted name. Throws when the record is missing, when a header lacks its signature, or when no
// entry has that name.
EntryLayout entryLayout(const std::string& archive, const std::string& name)
{
    // get16 reads four bytes and keeps the lower two, so two more bytes must exist after the
    // field. Every field read here has more header after it.
    auto get16 = [&](std::size_t at) { return get32(archive, at) & 0xFFFFu; };
    if (archive.size() < 22 || get32(archive, archive.size() - 22) != 0x06054B50)
        throw std::runtime_error("no end of central directory where an archive without comment has it");
    const std::size_t entries = get16(archive.size() - 22 + 10);
    std::size_t at = get32(archive, archive.size() - 22 + 16);
    for (std::size_t i = 0; i < entries; ++i) {
        if (get32(archive, at) != 0x02014B50)
            throw std::runtime_error("a central header is not where the directory says");
        // The name length is at offset 28 of a central header, and the name itself begins at
        // offset 46.
        const std::size_t nameLength = get16(at + 28);
        if (archive.compare(at + 46, nameLength, name) == 0 && nameLength == name.size()) {
            EntryLayout layout;
            layout.central = at;
            // The central header holds the local header's offset at 42 and the compressed size at
            // 20.
            layout.local = get32(archive, at + 42);
            layout.compressedSize = get32(archive, at + 20);
            // The data begins after the 30-byte local header and its own name and extra fields.
            // The local extra length, at local + 28, can differ from the central one, so it is
            // read from the local header.
            layout.data = layout.local + 30 + get16(layout.local + 26) + get16(layout.local + 28);
            return layout;
        }
        // Moves to the next central header: 46 fixed bytes, then the name, extra field and
        // comment, whose lengths are at offsets 28, 30 and 32.
        at += 46 + nameLength + get16(at + 30) + get16(at + 32);
    }
    throw std::runtime_error("no entry " + name);
}

namespace {

// The XML declaration that begins every generated part.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Binds the a, r and p prefixes that the master, layout and slide markup use.
constexpr const char* pNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                            "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// Numbers the relationships rId1, rId2 and so on in list order. Other parts refer to these ids, so
// the order given is part of the contract: in the minimal presentation's list, the master comes
// first as rId1 and the slide second as rId2.
std::string rels(const std::vector<std::pair<std::string, std::string>>& list)
{
    std::string xml = std::string(declaration)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int n = 1;
    for (const auto& [type, target] : list)
        xml += "<Relationship Id=\"rId" + std::to_string(n++) + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    return xml + "</Relationships>";
}

// The transitional base of relationship types; a type name such as "slide" is appended to it.
const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The group shape takes id 1, so any shapes passed in must use other ids.
std::string shapeTree(const std::string& shapes)
{
    return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>"
        + shapes + "</p:spTree></p:cSld>";
}

} // namespace

// Keys are zip entry names without a leading slash, while the content-type overrides name parts
// with one. The sldMasterId r:id rId1 and sldId r:id rId2 in presentation.xml match the order of
// the presentation's relationship list. The master's and layout's shape trees are empty, and the
// only slide holds one text box, id 2, reading "Hello".
std::map<std::string, std::string> minimalPresentation()
{
    std::map<std::string, std::string> e;
    e["[Content_Types].xml"] = std::string(declaration)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
          "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
          "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
          "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>"
          "<Override PartName=\"/ppt/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
          "</Types>";
    e["_rels/.rels"] = rels({{R + "officeDocument", "ppt/presentation.xml"}});
    e["ppt/presentation.xml"] = std::string(declaration) + "<p:presentation " + pNs + ">"
        + "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
          "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst>"
          "<p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
          "</p:presentation>";
    e["ppt/_rels/presentation.xml.rels"] = rels({{R + "slideMaster", "slideMasters/slideMaster1.xml"},
                                                 {R + "slide", "slides/slide1.xml"},
                                                 {R + "theme", "theme/theme1.xml"}});
    e["ppt/slideMasters/slideMaster1.xml"] = std::string(declaration) + "<p:sldMaster " + pNs + ">"
        + shapeTree("") + "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
                          "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
                          "folHlink=\"folHlink\"/>"
          "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst></p:sldMaster>";
    e["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = rels({{R + "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                                              {R + "theme", "../theme/theme1.xml"}});
    e["ppt/slideLayouts/slideLayout1.xml"] = std::string(declaration) + "<p:sldLayout " + pNs + " type=\"blank\">"
        + shapeTree("") + "</p:sldLayout>";
    e["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels({{R + "slideMaster", "../slideMasters/slideMaster1.xml"}});
    e["ppt/theme/theme1.xml"] = std::string(declaration)
        + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Fixture\"><a:themeElements/></a:theme>";
    e["ppt/slides/slide1.xml"] = std::string(declaration) + "<p:sld " + pNs + ">"
        + shapeTree("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
                    "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Hello</a:t></a:r></a:p></p:txBody></p:sp>")
        + "</p:sld>";
    e["ppt/slides/_rels/slide1.xml.rels"] = rels({{R + "slideLayout", "../slideLayouts/slideLayout1.xml"}});
    return e;
}

// Writes slides 1 to count over the minimal one and rebuilds the presentation's relationships from
// scratch: master rId1, theme rId2, then one slide relationship per listing. With count 0 the
// slide list is empty, but slide1's entries from the minimal presentation stay in the map,
// unlisted.
std::map<std::string, std::string> presentationWithSlides(int count, int listings)
{
    std::map<std::string, std::string> e = minimalPresentation();
    const std::string slideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
    std::string overrides;
    std::vector<std::pair<std::string, std::string>> presentationRels{{R + "slideMaster", "slideMasters/slideMaster1.xml"},
                                                                      {R + "theme", "theme/theme1.xml"}};
    std::string list;
    for (int n = 1; n <= count; ++n) {
        const std::string name = "slide" + std::to_string(n) + ".xml";
        e["ppt/slides/" + name] = std::string(declaration) + "<p:sld " + pNs + ">"
            + shapeTree("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
                        "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Slide " + std::to_string(n) + "</a:t></a:r></a:p></p:txBody></p:sp>")
            + "</p:sld>";
        e["ppt/slides/_rels/" + name + ".rels"] = rels({{R + "slideLayout", "../slideLayouts/slideLayout1.xml"}});
        // slide1 already has an override in the minimal content types, so overrides are added only
        // from the second slide on.
        if (n > 1)
            overrides += "<Override PartName=\"/ppt/slides/" + name + "\" ContentType=\"" + slideType + "\"/>";
        for (int k = 0; k < listings; ++k) {
            presentationRels.emplace_back(R + "slide", "slides/" + name);
            // The id is 255 plus the relationship count less the two fixed ones, so the first
            // listing gets id 256 and rId3. With count 2 and listings 2, the ids and rIds run
            // 256/rId3, 257/rId4 for slide1 and 258/rId5, 259/rId6 for slide2.
            list += "<p:sldId id=\"" + std::to_string(255 + static_cast<int>(presentationRels.size()) - 2) + "\" r:id=\"rId"
                + std::to_string(presentationRels.size()) + "\"/>";
        }
    }
    e["ppt/_rels/presentation.xml.rels"] = rels(presentationRels);
    std::string& presentation = e["ppt/presentation.xml"];
    const auto from = presentation.find("<p:sldIdLst>");
    const auto to = presentation.find("</p:sldIdLst>");
    // The span from the opening tag up to the closing tag is replaced, so the closing tag stays
    // and the new list takes the old one's place.
    presentation.replace(from, to - from, "<p:sldIdLst>" + list);
    std::string& types = e["[Content_Types].xml"];
    types.insert(types.find("</Types>"), overrides);
    return e;
}

// Adds the content type, relationship and shape for a picture, but not the picture part itself.
// rId9 must be unused in slide1's relationships, which in the minimal presentation hold only rId1.
// The picture's shape id 3 follows the text box's id 2.
void addPicture(std::map<std::string, std::string>& entries)
{
    std::string& types = entries["[Content_Types].xml"];
    // Inserting before the first "<Default " makes the png default the first default in the list.
    types.insert(types.find("<Default "), "<Default Extension=\"png\" ContentType=\"image/png\"/>");
    std::string& rels = entries["ppt/slides/_rels/slide1.xml.rels"];
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\""
                " Target=\"../media/image1.png\"/>");
    std::string& slide = entries["ppt/slides/slide1.xml"];
    slide.insert(slide.find("</p:spTree>"),
                 "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                 "<p:blipFill><a:blip r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                 "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
                 "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>");
}

// Returns the entries in the map's name order, except that the content types part is moved to the
// front. A map holds that key at most once, so only one insertion at the front happens.
std::vector<ZipItem> items(const std::map<std::string, std::string>& entries)
{
    std::vector<ZipItem> list;
    // [Content_Types].xml first, as Office writes it.
    for (const auto& [name, data] : entries) {
        if (name == "[Content_Types].xml")
            list.insert(list.begin(), ZipItem{name, data});
        else
            list.push_back(ZipItem{name, data});
    }
    return list;
}

std::filesystem::path decksDir()
{
    return TAVISK_DECKS_DIR;
}

// Lists only the top level of the decks directory; directory_iterator does not descend, which
// keeps bad/ out. A regular file is taken if its extension has five characters and begins with
// ".pp", or if it is ".potx", compared with letter case. The list is sorted, so the order stays
// the same from run to run.
std::vector<std::filesystem::path> deckPackages()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(decksDir())) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension.size() == 5 && extension.substr(0, 3) == ".pp")
            files.push_back(entry.path());
        if (entry.is_regular_file() && extension == ".potx")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Joins the name to the decks directory without checking that the file exists, so tests can name
// missing files.
std::filesystem::path deckFile(const std::string& name)
{
    return decksDir() / name;
}

} // namespace tavisk::fixtures
