#include "merge/package/SlideCount.h"

#include "merge/package/Namespaces.h"
#include "merge/package/Package.h"
#include "merge/package/Xml.h"

namespace tavisk {

std::optional<int> ReadSlideCount(const std::filesystem::path& path, const ReadLimits& limits) noexcept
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
        return static_cast<int>(Xml::children(list, ns::presentationML, "sldId").size());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tavisk
