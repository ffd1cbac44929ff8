/*
 * Reads and writes the package's content-type list. parse turns the XML into two case-folded maps:
 * one from extension to media type, one from part name to media type. typeOf consults the part
 * name first and the extension second. build goes the other way: for each part it decides whether
 * the type can rest on a Default for its extension or needs an Override, then serializes the
 * result with pugixml. normalizedMediaType and guessFromExtension are standalone helpers for parts
 * whose declared type is misspelled or missing.
 */
#include "merge/package/ContentTypes.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <array>

namespace tavisk {

namespace {

// Searched linearly by guessFromExtension against an already folded extension, so every key here
// is lower case. "xml" is absent because guessFromExtension handles it after the loop.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> knownExtensions{{
    {"png", "image/png"},       {"jpeg", "image/jpeg"},     {"jpg", "image/jpeg"},
    {"gif", "image/gif"},       {"bmp", "image/bmp"},       {"tif", "image/tiff"},
    {"tiff", "image/tiff"},     {"emf", "image/x-emf"},     {"wmf", "image/x-wmf"},
    {"svg", "image/svg+xml"},   {"wdp", "image/vnd.ms-photo"}, {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},       {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"},
    {"wmv", "video/x-ms-wmv"},  {"mp3", "audio/mpeg"},      {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},       {"wma", "audio/x-ms-wma"},  {"mid", "audio/midi"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"xls", "application/vnd.ms-excel"}, {"doc", "application/msword"},
    {"bin", "application/vnd.openxmlformats-officedocument.oleObject"},
    {"fntdata", "application/x-fontdata"}, {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"},
    {"pdf", "application/pdf"},
}};

// Decides which types build must list by Override even when no Default exists yet. For example,
// "image/svg+xml" ends in "+xml" and is longer than 4 characters, so a .svg part of that type gets
// an Override rather than a Default.
bool isXmlType(std::string_view type)
{
    return type == "application/xml" || type == "text/xml"
        || (type.size() > 4 && type.substr(type.size() - 4) == "+xml");
}

} // namespace

ContentTypes ContentTypes::parse(std::string_view xml, const std::string& file)
{
    ContentTypes types;
    // Xml::parse gets default ReadLimits plus the part name used in its error messages. A root
    // element in another namespace or with another name is refused just below.
    const pugi::xml_document doc = Xml::parse(xml, ReadLimits{}, file, "/[Content_Types].xml");
    const pugi::xml_node root = doc.document_element();
    if (!Xml::is(root, ns::contentTypes, "Types"))
        throw AutomationError("[Content_Types].xml has no Types element", file);
    // Children other than Default and Override are ignored. A later entry for the same folded key
    // replaces an earlier one, since both setters assign into a map.
    for (pugi::xml_node node : root.children()) {
        if (Xml::is(node, ns::contentTypes, "Default")) {
            std::string_view extension = node.attribute("Extension").value();
            // A leading dot is dropped, so Extension=".PNG" and Extension="png" end up on the same
            // folded key.
            if (!extension.empty() && extension.front() == '.')
                extension.remove_prefix(1);
            // Only Default types pass through normalizedMediaType; Override types are stored
            // exactly as written.
            types.setDefault(extension, normalizedMediaType(node.attribute("ContentType").value()));
        } else if (Xml::is(node, ns::contentTypes, "Override")) {
            std::string name = node.attribute("PartName").value();
            // Part names are stored absolute, so "ppt/slides/slide1.xml" is stored as
            // "/ppt/slides/slide1.xml".
            if (!name.empty() && name.front() != '/')
                name.insert(name.begin(), '/');
            types.setOverride(name, node.attribute("ContentType").value());
        }
    }
    return types;
}

std::optional<std::string> ContentTypes::typeOf(std::string_view partName) const
{
    // An Override for the exact part wins. Only when there is none does the extension decide, and
    // an extension with no Default gives nullopt.
    if (auto it = m_overrides.find(PartNames::fold(partName)); it != m_overrides.end())
        return it->second;
    return defaultFor(PartNames::extension(partName));
}

std::optional<std::string> ContentTypes::defaultFor(std::string_view extension) const
{
    if (auto it = m_defaults.find(PartNames::fold(extension)); it != m_defaults.end())
        return it->second;
    return std::nullopt;
}

void ContentTypes::setDefault(std::string_view extension, std::string_view type)
{
    m_defaults[PartNames::fold(extension)] = std::string(type);
}

void ContentTypes::setOverride(std::string_view partName, std::string_view type)
{
    m_overrides[PartNames::fold(partName)] = std::string(type);
}

std::string ContentTypes::build(const std::vector<std::pair<std::string, std::string>>& partTypes)
{
    // Starts from the two Defaults every built package gets, so a .rels part of relationshipsType
    // and an .xml part of application/xml need no Override. findDefault scans this vector linearly
    // and returns a pointer into it. That pointer is used before the next emplace_back in the same
    // iteration, which may move the entries.
    std::vector<std::pair<std::string, std::string>> defaults{{"rels", std::string(relationshipsType)},
                                                              {"xml", "application/xml"}};
    auto findDefault = [&](const std::string& extension) -> const std::string* {
        for (const auto& [ext, type] : defaults) {
            if (ext == extension)
                return &type;
        }
        return nullptr;
    };
    std::vector<std::pair<std::string, std::string>> overrides;
    for (const auto& [name, type] : partTypes) {
        const std::string extension = PartNames::extension(name);
        // Example: the first .png part of image/png adds Default png, and a second one finds it
        // and is skipped. A third .png part declared image/gif gets an Override because its type
        // differs.
        if (const std::string* existing = findDefault(extension)) {
            if (*existing != type)
                overrides.emplace_back(name, type);
            continue;
        }
        // A part with no extension, or with an XML-based type, gets an Override and creates no
        // Default. A later part with the same extension is therefore judged again on its own type.
        if (!extension.empty() && !isXmlType(type))
            defaults.emplace_back(extension, type);
        else
            overrides.emplace_back(name, type);
    }

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Types");
    // Defaults are written before Overrides, each group in the order its entries were added.
    root.append_attribute("xmlns").set_value(std::string(ns::contentTypes).c_str());
    for (const auto& [extension, type] : defaults) {
        pugi::xml_node node = root.append_child("Default");
        node.append_attribute("Extension").set_value(extension.c_str());
        node.append_attribute("ContentType").set_value(type.c_str());
    }
    for (const auto& [name, type] : overrides) {
        pugi::xml_node node = root.append_child("Override");
        node.append_attribute("PartName").set_value(name.c_str());
        node.append_attribute("ContentType").set_value(type.c_str());
    }
    return Xml::serialize(doc);
}

std::string ContentTypes::normalizedMediaType(std::string_view type)
{
    if (type == "image/jpg" || type == "image/pjpeg")
        return "image/jpeg";
    if (type == "image/tif")
        return "image/tiff";
    if (type == "image/svg")
        return "image/svg+xml";
    return std::string(type);
}

std::string ContentTypes::guessFromExtension(std::string_view extension)
{
    // The extension is folded first so "PNG" matches "png". Anything not in the table and not
    // "xml" falls back to application/octet-stream.
    const std::string folded = PartNames::fold(extension);
    for (const auto& [ext, type] : knownExtensions) {
        if (ext == folded)
            return std::string(type);
    }
    if (folded == "xml")
        return "application/xml";
    return "application/octet-stream";
}

} // namespace tavisk
