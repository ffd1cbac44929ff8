/*
 * String helpers for OPC part names. They map between zip entry names and absolute part names,
 * locate relationship parts and their owners, and resolve and build relative relationship targets.
 * They also fold ASCII letter case, decode percent escapes and check zip entry names. Paths are
 * taken apart into '/'-separated segments by splitSegments. Nothing here touches the file system.
 */
#include "merge/package/PartNames.h"

#include <vector>

namespace tavisk {

namespace {

// Empty segments are kept, and the loop runs while start equals the size, so a trailing slash
// yields a final empty segment. "/a/b" gives "", "a", "b"; "a/" gives "a", ""; "" gives one empty
// segment.
std::vector<std::string_view> splitSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        segments.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return segments;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = asciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Any character that is not a hex digit gives -1, which percentDecode takes as "not an
    // escape".
    return -1;
}

} // namespace

// "/ppt/slides/slide1.xml" gives "/ppt/slides/_rels/slide1.xml.rels". A name with no slash has
// rfind npos, so slash + 1 wraps to 0 and the result is "_rels/name.rels".
std::string PartNames::relsPartFor(std::string_view partName)
{
    if (partName.empty() || partName == "/")
        return "/_rels/.rels";
    const std::size_t slash = partName.rfind('/');
    return std::string(partName.substr(0, slash + 1)) + "_rels/" + std::string(partName.substr(slash + 1)) + ".rels";
}

// Inverse of relsPartFor; the "_rels" folder matches in any letter case.
// "/ppt/slides/_rels/slide1.xml.rels" gives parent "/ppt/slides/" and owner "slide1.xml". A bare
// ".rels" names the package only in "/_rels/", and anywhere else it has no owner.
std::optional<std::string> PartNames::ownerOfRels(std::string_view relsPartName)
{
    if (!isRelsPart(relsPartName))
        return std::nullopt;
    const std::size_t slash = relsPartName.rfind('/');
    const std::string_view file = relsPartName.substr(slash + 1);
    const std::string_view relsFolder = relsPartName.substr(0, slash); // ".../_rels"
    const std::size_t folderSlash = relsFolder.rfind('/');
    if (folderSlash == std::string_view::npos || fold(relsFolder.substr(folderSlash + 1)) != "_rels")
        return std::nullopt;
    const std::string_view parent = relsFolder.substr(0, folderSlash + 1); // "/ppt/slides/"
    const std::string_view owner = file.substr(0, file.size() - 5);
    if (owner.empty())
        return parent == "/" ? std::optional<std::string>("/") : std::nullopt;
    return std::string(parent) + std::string(owner);
}

// The name must end in ".rels" in any case, with "/_rels" right before its last slash.
// "/_rels/.rels" has that slash at 6, the smallest position allowed.
bool PartNames::isRelsPart(std::string_view partName)
{
    if (partName.size() < 5)
        return false;
    if (fold(partName.substr(partName.size() - 5)) != ".rels")
        return false;
    const std::size_t slash = partName.rfind('/');
    if (slash == std::string_view::npos || slash < 6)
        return false;
    return fold(partName.substr(slash - 6, 6)) == "/_rels";
}

// Gives an absolute name, or nullopt for an empty target, a backslash, a control character, a URL,
// ".." above the root, or a result that is the root itself. Source "/ppt/slides/slide1.xml" with
// "../media/image1.png#x" drops "#x", starts from [ppt, slides], pops to [ppt] and gives
// "/ppt/media/image1.png".
std::optional<std::string> PartNames::resolveTarget(std::string_view sourcePart, std::string_view target)
{
    // A fragment never names a different part.
    if (const std::size_t hash = target.find('#'); hash != std::string_view::npos)
        target = target.substr(0, hash);
    if (target.empty())
        return std::nullopt;
    for (char c : target) {
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    }
    if (target.find("://") != std::string_view::npos)
        return std::nullopt;

    std::vector<std::string> stack;
    if (target.front() != '/') {
        const std::string base = folder(sourcePart.empty() ? "/" : sourcePart);
        for (std::string_view segment : splitSegments(base)) {
            if (!segment.empty())
                stack.emplace_back(segment);
        }
    }
    for (std::string_view segment : splitSegments(target)) {
        // Empty and "." segments vanish, so "a//./b" resolves like "a/b".
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (stack.empty())
                return std::nullopt;
            stack.pop_back();
            continue;
        }
        stack.emplace_back(segment);
    }
    if (stack.empty())
        return std::nullopt;
    std::string resolved;
    for (const std::string& segment : stack) {
        resolved += '/';
        resolved += segment;
    }
    return resolved;
}

// Segments are compared exactly, letter case included, and the target's last segment is never
// counted as common, so the file name always remains. From "/ppt/slides/slide1.xml" to
// "/ppt/media/image1.png", common is 1, giving "../media/image1.png"; to "/ppt/slides/slide2.xml"
// it gives "slide2.xml".
std::string PartNames::relativeTarget(std::string_view sourcePart, std::string_view targetPart)
{
    const std::string base = folder(sourcePart.empty() ? "/" : sourcePart);
    std::vector<std::string_view> from;
    for (std::string_view segment : splitSegments(base)) {
        if (!segment.empty())
            from.push_back(segment);
    }
    std::vector<std::string_view> to;
    for (std::string_view segment : splitSegments(targetPart)) {
        if (!segment.empty())
            to.push_back(segment);
    }
    std::size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string relative;
    for (std::size_t i = common; i < from.size(); ++i)
        relative += "../";
    for (std::size_t i = common; i < to.size(); ++i) {
        relative += to[i];
        if (i + 1 < to.size())
            relative += '/';
    }
    return relative;
}

// Only A to Z are lowered. Other bytes, UTF-8 included, are kept, so non-ASCII letters differing
// in case stay distinct.
std::string PartNames::fold(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = asciiLower(c);
    return folded;
}

// Gives the same answer as comparing the two fold results, without building the copies.
bool PartNames::equivalent(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Names are mostly written alike: the exact comparison settles them at once.
    if (a == b)
        return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// No checking here; zipNameProblem does that separately.
std::string PartNames::fromZipName(std::string_view zipName)
{
    return "/" + std::string(zipName);
}

// Strips at most one leading slash.
std::string PartNames::toZipName(std::string_view partName)
{
    if (!partName.empty() && partName.front() == '/')
        partName.remove_prefix(1);
    return std::string(partName);
}

// Only the file name is searched, so a dot in a folder is ignored: "/a.b/c" gives "". The
// extension comes back lowercased, without the dot.
std::string PartNames::extension(std::string_view partName)
{
    const std::string file = fileName(partName);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return {};
    return fold(file.substr(dot + 1));
}

// Keeps the trailing slash: "/ppt/slides/slide1.xml" gives "/ppt/slides/", and a name with no
// slash gives "/".
std::string PartNames::folder(std::string_view partName)
{
    const std::size_t slash = partName.rfind('/');
    if (slash == std::string_view::npos)
        return "/";
    return std::string(partName.substr(0, slash + 1));
}

std::string PartNames::fileName(std::string_view partName)
{
    const std::size_t slash = partName.rfind('/');
    return std::string(slash == std::string_view::npos ? partName : partName.substr(slash + 1));
}

std::string PartNames::percentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%', both hex in either case. "%41" becomes
        // "A", while "%4G" and a trailing "%2" are copied as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// Returns the first problem found, as text, or nullopt for an acceptable name. One trailing slash
// is allowed as a directory entry, but "a//b", "./a" and "a/.." are rejected. A ':' as the second
// character, as in "C:x", counts as a drive letter.
std::optional<std::string> PartNames::zipNameProblem(std::string_view zipName)
{
    if (zipName.empty())
        return "empty item name";
    if (zipName.front() == '/')
        return "item name starts with '/'";
    if (zipName.size() >= 2 && zipName[1] == ':')
        return "item name starts with a drive letter";
    for (char c : zipName) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return "item name contains a control character";
        if (c == '\\')
            return "item name contains a backslash";
    }
    std::string_view rest = zipName;
    if (rest.back() == '/')
        rest.remove_suffix(1); // a directory entry
    for (std::string_view segment : splitSegments(rest)) {
        if (segment.empty())
            return "item name has an empty segment";
        if (segment == "." || segment == "..")
            return "item name has a '.' or '..' segment";
    }
    return std::nullopt;
}

} // namespace tavisk
