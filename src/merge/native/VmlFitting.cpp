/*
 * Rewrites the CSS placement of VML shapes for a scaled and moved slide, treating the drawing as
 * text. fit walks the tags in order, skipping comments, CDATA, declarations and processing
 * instructions, and counts how deeply each tag is nested in VML elements. Only VML start tags at
 * depth zero, other than v:shapetype, go to fitTag. fitTag finds the style attribute and passes
 * its value to fitStyle, which splits it into declarations and hands the position and size ones to
 * fitLength. fitLength parses each length, applies the transform and writes the result back in its
 * own unit through formatNumber, while every byte outside the rewritten values is copied
 * unchanged.
 */
#include "merge/native/VmlFitting.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tavisk {

namespace {

// How many EMU one unit of the suffix is.
struct CssUnit {
    std::string_view suffix;
    double emu;
};

// Suffixes are tried against the end of the value in this order and the first match wins. Since
// none of them is a suffix of another, the order does not change the result; for example 1 pt is
// 12700 EMU and 1 px is 9525.
constexpr std::array<CssUnit, 7> cssUnits{{
    {"emu", 1.0},
    {"pt", 12700.0},
    {"in", 914400.0},
    {"px", 9525.0},
    {"cm", 360000.0},
    {"mm", 36000.0},
    {"pc", 152400.0},
}};

// X and Y lengths get the transform's dx or dy added after scaling; Length values (width, height)
// are only scaled.
enum class Axis { X, Y, Length };

std::optional<Axis> axisOf(std::string_view property)
{
    // Property names arrive trimmed and lower-cased, so "Margin-Left" matches. Any other property,
    // such as position or z-index, is left as written.
    if (property == "left" || property == "margin-left")
        return Axis::X;
    if (property == "top" || property == "margin-top")
        return Axis::Y;
    if (property == "width" || property == "height")
        return Axis::Length;
    return std::nullopt;
}

std::string_view trim(std::string_view text)
{
    // Only ASCII space, tab, CR and LF count as white space here.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    // Only ASCII letters are folded, so property names and units match without regard to case. A
    // rewritten value is written with the lower-case suffix from cssUnits, so "10PT" comes back as
    // "…pt".
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return result;
}

std::string formatNumber(double value, bool whole)
{
    // EMU values are written as whole numbers, rounded to the nearest.
    if (whole)
        return std::to_string(std::llround(value));
    char buffer[64];
    // Other units get four decimals, with trailing zeros and a bare point dropped: 154.5 prints
    // "154.5000" and ends as "154.5", and 12 ends as "12". A tiny negative value such as -0.00001
    // prints "-0.0000", is trimmed to "-0" and is then written "0".
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text(buffer);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

// One CSS length moved and scaled, in its own unit; nullopt when unreadable.
std::optional<std::string> fitLength(std::string_view value, Axis axis, const SlideTransform& transform)
{
    const std::string text = lower(trim(value));
    std::string_view number = text;
    // The empty suffix means a bare number is read in pixels and written back without a unit.
    CssUnit unit{"", 9525.0}; // a bare number is in pixels
    for (const CssUnit& candidate : cssUnits) {
        // The suffix must follow at least one character, so a value that is only "pt" keeps its
        // whole text and then fails to parse.
        if (number.size() > candidate.suffix.size() && number.substr(number.size() - candidate.suffix.size()) == candidate.suffix) {
            unit = candidate;
            number.remove_suffix(candidate.suffix.size());
            break;
        }
    }
    // std::from_chars rejects a leading '+', so it is removed here; a leading '-' is parsed as a
    // sign.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    double parsed = 0;
    // chars_format::fixed refuses exponents, so "1e3pt" is unreadable. Trailing text such as "5em"
    // or "50%", which is tried against the pixel default, fails the end check and leaves the
    // declaration unchanged.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed, std::chars_format::fixed);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(parsed))
        return std::nullopt;
    // For example, "left:309pt" with scale 0.5 and dx 127000 gives 309 × 12700 = 3924300 EMU,
    // scaled to 1962150, plus 127000 for 2089150, divided by 12700 for "164.5pt".
    const double emu = parsed * unit.emu;
    double fitted = 0;
    switch (axis) {
    case Axis::X:
        fitted = emu * transform.scale + double(transform.dx);
        break;
    case Axis::Y:
        fitted = emu * transform.scale + double(transform.dy);
        break;
    case Axis::Length:
        fitted = emu * transform.scale;
        break;
    }
    return formatNumber(fitted / unit.emu, unit.suffix == "emu") + std::string(unit.suffix);
}

std::string fitStyle(std::string_view style, const SlideTransform& transform)
{
    std::string result;
    std::size_t start = 0;
    // Using <= lets an empty style, or the empty segment after a trailing ';', pass through once.
    // So "left:1pt;" keeps its trailing semicolon and an empty style stays empty.
    while (start <= style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos)
            end = style.size();
        const std::string_view declaration = style.substr(start, end - start);
        const std::size_t colon = declaration.find(':');
        std::optional<std::string> fitted;
        // Declarations without a colon, and those whose property has no axis, are appended as they
        // stand.
        if (colon != std::string_view::npos) {
            if (const auto axis = axisOf(lower(trim(declaration.substr(0, colon)))))
                fitted = fitLength(declaration.substr(colon + 1), *axis, transform);
        }
        // The property name and colon keep their original text and only the value after the colon
        // is replaced, so any white space between colon and value is dropped.
        if (fitted)
            result.append(declaration.substr(0, colon + 1)).append(*fitted);
        else
            result.append(declaration);
        if (end == style.size())
            break;
        result.push_back(';');
        start = end + 1;
    }
    return result;
}

bool isNameCharacter(char c)
{
    // A tag's name ends at white space, '>' or '/', so "<v:oval/>" yields "v:oval".
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' && c != '/';
}

// The local name of a VML element name ("v:group" -> "group"), or an empty
// view for names of other vocabularies ("xml", "o:lock").
std::string_view vmlLocal(std::string_view name)
{
    // Only the prefix "v" counts; a name with any other prefix, or with none, gives an empty view.
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(0, colon) != "v")
        return {};
    return name.substr(colon + 1);
}

// Rewrites the style attribute of the start tag in `tag` ("<v:shape ...>").
std::string fitTag(std::string_view tag, const SlideTransform& transform)
{
    std::size_t at = 0;
    while ((at = tag.find("style", at)) != std::string_view::npos) {
        // A match must follow white space and be followed by optional white space and '='. An
        // attribute whose name merely ends in "style" is therefore passed over, and only the first
        // qualifying style attribute is rewritten.
        const bool boundary = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\r' || tag[at - 1] == '\n');
        std::size_t equals = at + 5;
        while (equals < tag.size() && (tag[equals] == ' ' || tag[equals] == '\t' || tag[equals] == '\r' || tag[equals] == '\n'))
            ++equals;
        if (!boundary || equals >= tag.size() || tag[equals] != '=') {
            at += 5;
            continue;
        }
        std::size_t quote = equals + 1;
        while (quote < tag.size() && (tag[quote] == ' ' || tag[quote] == '\t' || tag[quote] == '\r' || tag[quote] == '\n'))
            ++quote;
        // An unquoted or unterminated value leaves the whole tag unchanged.
        if (quote >= tag.size() || (tag[quote] != '"' && tag[quote] != '\''))
            return std::string(tag);
        const std::size_t close = tag.find(tag[quote], quote + 1);
        if (close == std::string_view::npos)
            return std::string(tag);
        // Everything up to the opening quote and from the closing quote on is kept, so the other
        // attributes and the quote character stay as written.
        std::string result(tag.substr(0, quote + 1));
        result += fitStyle(tag.substr(quote + 1, close - quote - 1), transform);
        result += tag.substr(close);
        return result;
    }
    return std::string(tag);
}

// The end of the tag that starts at `open` (the position of its '>'),
// skipping quoted attribute values.
std::size_t tagEnd(std::string_view text, std::size_t open)
{
    // Remembers the quote character that opened a value, so a '>' inside an attribute value does
    // not end the tag; npos when the text ends first.
    char quote = 0;
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string VmlFitting::fit(std::string_view vml, const SlideTransform& transform)
{
    // An identity transform changes nothing, so the input is returned whole without scanning.
    if (transform.isIdentity())
        return std::string(vml);
    std::string result;
    result.reserve(vml.size() + vml.size() / 16);
    int depth = 0; // open VML elements around the present tag
    // Marks the end of the input already moved to result; the text between rewritten tags is
    // copied in slices.
    std::size_t copied = 0;
    std::size_t at = 0;
    while ((at = vml.find('<', at)) != std::string_view::npos) {
        // Comments and CDATA sections are skipped whole, so tags written inside them are neither
        // counted nor rewritten. An unterminated one stops the scan and the rest is copied as it
        // is.
        if (vml.substr(at, 4) == "<!--") {
            const std::size_t end = vml.find("-->", at + 4);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
            continue;
        }
        if (vml.substr(at, 9) == "<![CDATA[") {
            const std::size_t end = vml.find("]]>", at + 9);
            if (end == std::string_view::npos)
                break;
            at = end + 3;
            continue;
        }
        const std::size_t end = tagEnd(vml, at);
        if (end == std::string_view::npos)
            break;
        const std::string_view tag = vml.substr(at, end - at + 1);
        // Declarations, conditional markers such as <![if …]>, processing instructions and the
        // too-short "<>" neither change depth nor get rewritten.
        if (tag.size() < 3 || tag[1] == '!' || tag[1] == '?') {
            at = end + 1;
            continue;
        }
        const bool closing = tag[1] == '/';
        std::size_t nameEnd = closing ? 2 : 1;
        while (nameEnd < tag.size() && isNameCharacter(tag[nameEnd]))
            ++nameEnd;
        const std::string_view local = vmlLocal(tag.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1)));
        // A '/' just before '>' marks an empty element, which opens no level.
        const bool empty = tag[tag.size() - 2] == '/';
        if (closing) {
            // Closing tags of other vocabularies leave depth alone, and a stray VML closing tag
            // cannot take depth below zero.
            if (!local.empty() && depth > 0)
                --depth;
        } else if (!local.empty()) {
            // Only shapes on the slide itself: a shape's own parts (its
            // textbox, fill, image) and the shapes of a group are not.
            if (depth == 0 && local != "shapetype") {
                result.append(vml.substr(copied, at - copied));
                result += fitTag(tag, transform);
                copied = end + 1;
            }
            // A v:shapetype still opens a level, so the elements inside it are not fitted either.
            if (!empty)
                ++depth;
        }
        at = end + 1;
    }
    // The tail after the last rewritten tag is appended unchanged; when the scan stopped early,
    // that is everything from the last rewrite on.
    result.append(vml.substr(copied));
    return result;
}

} // namespace tavisk
