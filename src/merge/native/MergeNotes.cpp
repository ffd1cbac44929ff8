/*
 * Gathers, for each source document in the order it was first met, counts of what the merge left
 * out or changed, and turns them into MergeNote entries on take(), which empties the store. The
 * free functions beside it find the fonts a slide uses: scanSlide walks one slide's XML once,
 * fontsOfSlide adds its layout's and master's fonts and resolves theme references through a cache
 * keyed by source and layout, and embeddedFonts lists what a presentation embeds.
 */
#include "merge/native/MergeNotes.h"

#include "merge/automation/AutomationError.h"

#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

namespace tavisk {

MergeNotes::Counts& MergeNotes::of(std::uint64_t serial, const std::string& source)
{
    // Only the first call for a serial records the source name and its place in m_order; later
    // calls with another name keep the first.
    auto [it, added] = m_counts.try_emplace(serial);
    if (added) {
        it->second.source = source;
        m_order.push_back(serial);
    }
    return it->second;
}

MergeNotes::Counts& MergeNotes::of(const PresentationDocument& source)
{
    return of(source.serial(), source.file().string());
}

MergeNotes::Counts* MergeNotes::find(std::uint64_t serial)
{
    auto it = m_counts.find(serial);
    return it == m_counts.end() ? nullptr : &it->second;
}

std::vector<MergeNotes::Counts*> MergeNotes::all()
{
    std::vector<Counts*> list;
    // Pointers come in the order the sources were first met.
    for (std::uint64_t serial : m_order)
        list.push_back(&m_counts[serial]);
    return list;
}

std::vector<automation::MergeNote> MergeNotes::take()
{
    std::vector<automation::MergeNote> notes;
    for (std::uint64_t serial : m_order) {
        const Counts& counts = m_counts[serial];
        // Kinds with a zero count give no note.
        auto add = [&](const char* kind, std::size_t count, const std::string& detail = {}) {
            if (count > 0)
                notes.push_back({counts.source, kind, static_cast<std::int32_t>(count), detail, {}});
        };
        add(automation::kNoteComments, static_cast<std::size_t>(counts.comments));
        add(automation::kNoteNotes, static_cast<std::size_t>(counts.notesPages));
        add(automation::kNoteMedia, counts.media.size());
        add(automation::kNoteOle, static_cast<std::size_t>(counts.oleObjects));
        add(automation::kNoteJumpsRepointed, static_cast<std::size_t>(counts.jumpsRepointed));
        add(automation::kNoteJumpsDropped, static_cast<std::size_t>(counts.jumpsDropped));
        // Each font not embedded is a note of its own, with count 1 and the font name as detail.
        for (const std::string& font : counts.fontsNotEmbedded)
            add(automation::kNoteFontNotEmbedded, 1, font);
        add(automation::kNoteMacrosDropped, counts.macrosDropped ? 1 : 0);
        if (!counts.slidesDropped.empty()) {
            notes.push_back({counts.source, automation::kNoteSlidesDropped,
                             static_cast<std::int32_t>(counts.slidesDropped.size()), counts.droppedBecause,
                             counts.slidesDropped});
        }
    }
    // Emptying both containers means a second take() returns nothing until new counts arrive.
    m_order.clear();
    m_counts.clear();
    return notes;
}

namespace {

void collectLatin(pugi::xml_node root, std::set<std::string>& typefaces)
{
    for (pugi::xml_node latin : Xml::descendants(root, ns::drawingML, "latin")) {
        if (const char* typeface = latin.attribute("typeface").value(); *typeface)
            typefaces.insert(typeface);
    }
}

std::string themeFont(pugi::xml_node theme, const char* which)
{
    const pugi::xml_node scheme = Xml::descendant(theme, ns::drawingML, "fontScheme");
    // Gives the empty string when the scheme, the font or its latin element is absent, since
    // pugixml returns an empty value for a missing attribute.
    return Xml::child(Xml::child(scheme, ns::drawingML, which), ns::drawingML, "latin").attribute("typeface").value();
}

} // namespace

SlideScan scanSlide(pugi::xml_node root)
{
    SlideScan scan;
    // Local names first: the namespace is looked up only for the few elements of interest.
    for (pugi::xml_node node = root.first_child(); node && node != root;) {
        if (node.type() == pugi::node_element) {
            const std::string_view local = Xml::localName(node.name());
            if (local == "latin" && Xml::namespaceOf(node) == ns::drawingML) {
                if (const char* typeface = node.attribute("typeface").value(); *typeface)
                    scan.latin.insert(typeface);
            } else if (local == "t" && !scan.hasText && *node.text().get() && Xml::namespaceOf(node) == ns::drawingML) {
                scan.hasText = true;
            } else if (local == "oleObj" && Xml::namespaceOf(node) == ns::presentationML) {
                ++scan.oleObjects;
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until an ancestor has a next sibling; reaching the root ends the walk.
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node != root)
            node = node.next_sibling();
    }
    return scan;
}

std::set<std::string> fontsOfSlide(const PresentationDocument& source, const std::string& slide, const SlideScan& scan,
                                   std::map<std::pair<std::uint64_t, std::string>, MergeNotes::DesignFonts>& designs)
{
    std::set<std::string> named = scan.latin;
    // The slide was pasted with a design that could not be read, perhaps: what
    // cannot be read adds no fonts.
    const MergeNotes::DesignFonts* design = nullptr;
    try {
        const std::optional<std::string> layout = SlideParts::layoutOf(source, slide);
        // Slides sharing a layout in one source share one cache entry; a slide without a layout
        // uses the empty name.
        const auto key = std::make_pair(source.serial(), layout.value_or(std::string()));
        auto known = designs.find(key);
        if (known == designs.end()) {
            MergeNotes::DesignFonts fonts;
            const std::optional<std::string> master = layout ? SlideParts::masterOf(source, *layout) : std::nullopt;
            if (layout)
                collectLatin(source.xmlView(*layout)->document_element(), fonts.named);
            if (master)
                collectLatin(source.xmlView(*master)->document_element(), fonts.named);
            if (const auto theme = master ? SlideParts::themeOf(source, *master) : std::nullopt) {
                const auto themeXml = source.xmlView(*theme);
                fonts.theme["+mj-lt"] = themeFont(themeXml->document_element(), "majorFont");
                fonts.theme["+mn-lt"] = themeFont(themeXml->document_element(), "minorFont");
            }
            // The cache entry is added only after all reads succeed, so a design that throws is
            // read again for its next slide.
            known = designs.emplace(key, std::move(fonts)).first;
        }
        design = &known->second;
    } catch (const AutomationError&) {
    }
    // Layout and master fonts count only for slides with text, since only text can show them.
    if (design && scan.hasText)
        named.insert(design->named.begin(), design->named.end());
    std::set<std::string> fonts;
    for (const std::string& name : named) {
        // Names beginning with '+' are theme references: with a minor font of "Body Sans",
        // "+mn-lt" gives "Body Sans"; without a readable design, or for other references, they are
        // dropped.
        if (name.front() != '+') {
            fonts.insert(name);
        } else if (design) {
            if (auto font = design->theme.find(name); font != design->theme.end() && !font->second.empty())
                fonts.insert(font->second);
        }
    }
    return fonts;
}

std::set<std::string> embeddedFonts(const PresentationDocument& document)
{
    std::set<std::string> fonts;
    // Only font elements under the presentation's own embeddedFontLst are counted; no list gives
    // an empty set.
    const pugi::xml_node list = Xml::child(document.root(), ns::presentationML, "embeddedFontLst");
    for (pugi::xml_node font : Xml::descendants(list, ns::presentationML, "font")) {
        if (const char* typeface = font.attribute("typeface").value(); *typeface)
            fonts.insert(typeface);
    }
    return fonts;
}

} // namespace tavisk
