/*
 * Parses range text such as "1-3,7,10-" into parts kept beside the original text, and resolves
 * those parts against a deck's slide count. Parse splits on commas, trims blanks and tabs, and
 * reads each number through Number, which throws std::invalid_argument quoting the whole text.
 * Resolve expands the parts in order, capping each at the count and skipping slides already taken.
 */
#include "merge/SlideSelection.h"

#include <charconv>
#include <set>
#include <stdexcept>
#include <string_view>

namespace tavisk {
namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

int Number(std::string_view text, const std::string& whole)
{
    text = Trim(text);
    int value = 0;
    // The end check rejects trailing characters such as "3a", and a value too large for int sets
    // error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("\"" + whole + "\" is not a slide range: \"" + std::string(text)
                                    + "\" is not a slide number (use numbers and ranges like 1-3,7,10-)");
    if (value < 1)
        throw std::invalid_argument("\"" + whole + "\" is not a slide range: slides are numbered from 1");
    return value;
}

} // namespace

SlideSelection SlideSelection::Parse(const std::string& text)
{
    SlideSelection selection;
    selection.m_text = text;
    std::string_view rest = text;
    // A text of blanks only is refused before splitting, so it gets its own message rather than
    // the empty-part one.
    if (Trim(rest).empty())
        throw std::invalid_argument("an empty slide range selects no slide");
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = Trim(rest.substr(0, comma));
        if (item.empty())
            throw std::invalid_argument("\"" + text + "\" is not a slide range: it has an empty part");
        // Only the first dash splits: "2-3-4" fails because "3-4" is no number.
        const std::size_t dash = item.find('-');
        Part part;
        if (dash == std::string_view::npos) {
            part.first = part.last = Number(item, text);
        } else {
            part.first = Number(item.substr(0, dash), text);
            const std::string_view end = Trim(item.substr(dash + 1));
            // An empty end makes the range open: "10-" stores last 0, which Resolve reads as the
            // deck's last slide.
            part.last = end.empty() ? 0 : Number(end, text);
            if (part.last != 0 && part.last < part.first)
                throw std::invalid_argument("\"" + text + "\" is not a slide range: " + std::string(item)
                                            + " runs backwards and selects no slide");
        }
        selection.m_parts.push_back(part);
        if (comma == std::string_view::npos)
            break;
        // A trailing comma leaves an empty rest, which the next pass rejects as an empty part.
        rest.remove_prefix(comma + 1);
    }
    return selection;
}

SlideSelection::Resolved SlideSelection::Resolve(int count) const
{
    Resolved resolved;
    if (All()) {
        for (int i = 1; i <= count; ++i)
            resolved.slides.push_back(i);
        return resolved;
    }
    // The set keeps each slide at its first place: "3,1-4" of 5 slides gives 3,1,2,4.
    std::set<int> taken;
    for (const Part& part : m_parts) {
        const int last = part.last == 0 ? count : part.last;
        // pastEnd is set even when part of the range fits: "4-9" of 5 slides yields 4,5 with
        // pastEnd true.
        if (part.last > count || part.first > count)
            resolved.pastEnd = true;
        for (int i = part.first; i <= last && i <= count; ++i) {
            if (taken.insert(i).second)
                resolved.slides.push_back(i);
        }
    }
    return resolved;
}

} // namespace tavisk
