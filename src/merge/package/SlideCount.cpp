/*
 * Opens a deck in a one-archive cache and reads only its presentation part to fill a DeckOutline;
 * ReadDeckOutline also follows the package thumbnail relationship. Every entry point catches all
 * exceptions, so a failure leaves the outline with whatever fields were filled before it.
 */
#include "merge/package/SlideCount.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

namespace tavisk {

namespace {

// The count and size of the presentation part; neither when it is none.
void ReadPresentation(const Package& package, DeckOutline& outline) noexcept
{
    // The count is stored last, so an exception anywhere above leaves it empty, and the catch
    // zeroes the size to match.
    try {
        const auto document = package.xmlView(package.mainPartName());
        const pugi::xml_node presentation = document->document_element();
        if (!Xml::is(presentation, ns::presentationML, "presentation"))
            return;
        const pugi::xml_node list = Xml::child(presentation, ns::presentationML, "sldIdLst");
        const pugi::xml_node size = Xml::child(presentation, ns::presentationML, "sldSz");
        outline.width = size.attribute("cx").as_llong();
        outline.height = size.attribute("cy").as_llong();
        // A zero, negative or missing attribute (as_llong yields 0 for a missing one) falls back
        // to 12192000 x 6858000.
        if (outline.width <= 0 || outline.height <= 0) {
            // As PresentationDocument::slideSize reads it: the blank template's 16:9.
            outline.width = 12192000;
            outline.height = 6858000;
        }
        outline.slideCount = static_cast<int>(Xml::children(list, ns::presentationML, "sldId").size());
    } catch (...) {
        outline.width = outline.height = 0;
    }
}

std::shared_ptr<Package> OpenPackage(const std::filesystem::path& path, const ReadLimits& limits)
{
    // One archive, closed again when the package goes.
    auto cache = std::make_shared<ArchiveCache>(limits, 1);
    return Package::open(SourceFile::capture(path), cache);
}

} // namespace

// An unopenable file reaches the outer catch. An unusable presentation part leaves slideCount
// empty. Both give nothing.
std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits) noexcept
{
    try {
        DeckOutline outline;
        ReadPresentation(*OpenPackage(path, limits), outline);
        return outline.slideCount;
    } catch (...) {
        return std::nullopt;
    }
}

DeckOutline ReadDeckOutline(const std::filesystem::path& path, const ReadLimits& limits,
                            std::uint64_t maxThumbnail) noexcept
{
    DeckOutline outline;
    try {
        const auto package = OpenPackage(path, limits);
        ReadPresentation(*package, outline);
        // A limit of 0 skips the picture, after the count and size have already been read.
        if (maxThumbnail == 0)
            return outline;
        const Relationship* stored = package->rels("/").firstOfType(reltype::thumbnail);
        const Part* part = stored != nullptr && !stored->external ? package->find(stored->target) : nullptr;
        // A picture larger than allowed is not inflated at all.
        if (part == nullptr || (part->isRaw() && std::get<RawEntry>(part->data).entry.size >= maxThumbnail))
            return outline;
        std::string bytes = package->readBytes(stored->target);
        if (bytes.size() < maxThumbnail)
            outline.thumbnail = std::move(bytes);
    } catch (...) {
    }
    return outline;
}

} // namespace tavisk
