#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavisk {

// [Content_Types].xml: Default entries by extension and Override entries by part.
// Extensions and part names are compared without ASCII letter case.
class ContentTypes {
public:
    static constexpr std::string_view relationshipsType = "application/vnd.openxmlformats-package.relationships+xml";

    // Parses the XML text; throws AutomationError (with `file`) when it is unusable.
    static ContentTypes parse(std::string_view xml, const std::string& file);

    std::optional<std::string> typeOf(std::string_view partName) const;
    std::optional<std::string> defaultFor(std::string_view extension) const;
    const std::map<std::string, std::string>& overrides() const { return m_overrides; }

    void setDefault(std::string_view extension, std::string_view type);
    void setOverride(std::string_view partName, std::string_view type);

    // Writes the XML for a package of these parts: Defaults for "rels" and "xml",
    // one Default per media extension present, an Override for every other part.
    static std::string build(const std::vector<std::pair<std::string, std::string>>& partTypes);

    // Common wrong media types written by some producers, mapped to the right ones.
    static std::string normalizedMediaType(std::string_view type);
    // A reasonable type for a part that has none, from its extension.
    static std::string guessFromExtension(std::string_view extension);

private:
    std::map<std::string, std::string> m_defaults;  // folded extension -> type
    std::map<std::string, std::string> m_overrides; // folded part name -> type
};

} // namespace tavisk
