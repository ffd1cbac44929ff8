#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavisk {

// Everything about OPC part names in one place: the .rels name of a part,
// resolving relationship targets, writing relative targets, case folding.
// Part names are absolute ("/ppt/slides/slide1.xml"); the package itself is "/".
struct PartNames {
    // "/ppt/slides/slide1.xml" -> "/ppt/slides/_rels/slide1.xml.rels", "/" -> "/_rels/.rels".
    static std::string relsPartFor(std::string_view partName);
    // The inverse: the part a .rels part belongs to ("/" for the package), or nothing.
    static std::optional<std::string> ownerOfRels(std::string_view relsPartName);
    static bool isRelsPart(std::string_view partName);

    // Resolves a relationship target written in the .rels of `sourcePart` to an
    // absolute part name. Absolute targets are taken as they are. Nothing when the
    // target is empty, climbs above the package root or contains characters that
    // cannot occur in a part name.
    static std::optional<std::string> resolveTarget(std::string_view sourcePart, std::string_view target);
    // The target to write in the .rels of `sourcePart` for `targetPart`.
    static std::string relativeTarget(std::string_view sourcePart, std::string_view targetPart);

    // ASCII case folding: part names that differ only by ASCII case are the same part.
    static std::string fold(std::string_view name);
    static bool equivalent(std::string_view a, std::string_view b);

    // Zip item name <-> part name.
    static std::string fromZipName(std::string_view zipName);
    static std::string toZipName(std::string_view partName);

    // "/ppt/media/image1.PNG" -> "png"; empty when there is none.
    static std::string extension(std::string_view partName);
    // "/ppt/media/image1.png" -> "/ppt/media/"
    static std::string folder(std::string_view partName);
    // "/ppt/media/image1.png" -> "image1.png"
    static std::string fileName(std::string_view partName);

    static std::string percentDecode(std::string_view text);

    // Checks a zip item name read from an untrusted archive. Item names are never
    // used as paths on disk, but a name that could not be a part name marks a
    // hostile or broken file. Returns the reason when the name is refused.
    static std::optional<std::string> zipNameProblem(std::string_view zipName);
};

} // namespace tavisk
