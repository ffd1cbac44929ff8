#include "merge/package/SlideCount.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

namespace tavisk {

std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits) noexcept
{
    const std::optional<DeckOutline> outline = ReadDeckOutline(path, limits);
    return outline ? std::optional<int>(outline->slides) : std::nullopt;
}

std::optional<DeckOutline> ReadDeckOutline(const std::filesystem::path& path, const ReadLimits& limits) noexcept
{
    try {
        // One archive, closed again when the package goes.
        auto cache = std::make_shared<ArchiveCache>(limits, 1);
        const auto package = Package::open(SourceFile::capture(path), cache);
        const auto document = package->xmlView(package->mainPartName());
        const pugi::xml_node presentation = document->document_element();
        if (!Xml::is(presentation, ns::presentationML, "presentation"))
            return std::nullopt;
        const pugi::xml_node list = Xml::child(presentation, ns::presentationML, "sldIdLst");
        DeckOutline outline;
        outline.slides = static_cast<int>(Xml::children(list, ns::presentationML, "sldId").size());
        const pugi::xml_node size = Xml::child(presentation, ns::presentationML, "sldSz");
        outline.width = size.attribute("cx").as_llong();
        outline.height = size.attribute("cy").as_llong();
        if (outline.width <= 0 || outline.height <= 0) {
            // As PresentationDocument::slideSize reads it: the blank template's 16:9.
            outline.width = 12192000;
            outline.height = 6858000;
        }
        return outline;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tavisk
