/*
 * Rebuilds the output's docProps/app.xml and stamps the times in docProps/core.xml from the
 * presentation's current state. watchSlides installs a parse observer that caches each slide's
 * title and hidden flag together with the part revision. update then summarises a slide again only
 * when its revision no longer matches the cache. update counts slides, notes and hidden slides,
 * collects theme and title names, writes app.xml from scratch, and sets the created and modified
 * times while keeping the rest of core.xml. Part names come from the root relationships when those
 * resolve; otherwise the default names are linked.
 */
#include "merge/native/DocumentProperties.h"
#include "merge/native/SlideParts.h"

#include "merge/native/PresentationDocument.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

#include <chrono>
#include <cstdio>

namespace tavisk {

namespace {

// Default part names, used when no root relationship resolves.
constexpr const char* appPart = "/docProps/app.xml";
constexpr const char* corePart = "/docProps/core.xml";

// Matches exact EMU sizes, and the first match wins; any other size gives Custom. Example: 9144000
// x 5143500 gives On-screen Show (16:9).
std::string formatName(SlideSize size)
{
    struct Known {
        std::int64_t cx, cy;
        const char* name;
    };
    static const Known known[] = {
        {12192000, 6858000, "Widescreen"},
        {9144000, 6858000, "On-screen Show (4:3)"},
        {9144000, 5143500, "On-screen Show (16:9)"},
        {9144000, 5715000, "On-screen Show (16:10)"},
        {9906000, 6858000, "A4 Paper (210x297 mm)"},
        {9144000, 6858000, "Letter Paper (8.5x11 in)"},
    };
    for (const Known& k : known) {
        if (k.cx == size.cx && k.cy == size.cy)
            return k.name;
    }
    return "Custom";
}

// Returns the internal part named by the root relationship of `type`. Otherwise it adds a
// relationship to `fallback`, which update then writes.
std::string partFor(PresentationDocument& document, std::string_view type, const char* fallback)
{
    Package& package = document.package();
    if (const Relationship* rel = package.rels("/").firstOfType(type); rel && !rel->external && package.find(rel->target))
        return package.find(rel->target)->name;
    package.rels("/").add(type, fallback);
    return fallback;
}

// show is an XML boolean, so both 0 and false hide the slide; a missing attribute means shown.
bool isHidden(pugi::xml_node slide)
{
    const std::string_view show = slide.attribute("show").value();
    return show == "0" || show == "false";
}

} // namespace

// Formats seconds since the epoch as UTC. Example: 0 gives 1970-01-01T00:00:00Z.
std::string DocumentProperties::w3cTime(std::time_t time)
{
    using namespace std::chrono;
    const sys_seconds point{seconds{time}};
    // floor, unlike truncation, keeps earlier times on the right day: -1 gives
    // 1969-12-31T23:59:59Z.
    const sys_days day = floor<days>(point);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{point - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

std::string DocumentProperties::slideTitle(const PresentationDocument& document, const std::string& slidePart)
{
    return summarize(*document.xmlView(slidePart)).title;
}

// The title is the text of the first title or ctrTitle placeholder. The a:t runs of each paragraph
// are joined, paragraphs are separated by one space, and empty ones are skipped, so "Q3" and
// "Results" give "Q3 Results".
DocumentProperties::SlideSummary DocumentProperties::summarize(const pugi::xml_document& slide)
{
    SlideSummary summary;
    summary.hidden = isHidden(slide.document_element());
    std::string& title = summary.title;
    for (pugi::xml_node ph : SlideParts::placeholderElements(slide.document_element())) {
        const std::string_view type = ph.attribute("type").value();
        if (type != "title" && type != "ctrTitle")
            continue;
        // p:ph sits in p:nvSpPr/p:nvPr of the shape.
        const pugi::xml_node shape = ph.parent().parent().parent();
        for (pugi::xml_node paragraph : Xml::descendants(shape, ns::drawingML, "p")) {
            std::string line;
            for (pugi::xml_node text : Xml::descendants(paragraph, ns::drawingML, "t"))
                line += text.text().get();
            if (line.empty())
                continue;
            if (!title.empty())
                title += ' ';
            title += line;
        }
        // Only the first title placeholder counts, even when it is empty.
        break;
    }
    return summary;
}

// The observer captures the shared map, so the map stays alive as long as the package keeps the
// callback. Parts that are not slides are ignored.
void DocumentProperties::watchSlides(PresentationDocument& document)
{
    std::shared_ptr<SlideSummaries> summaries = document.slideSummaries();
    document.package().setParsedObserver([summaries](const Part& part, const pugi::xml_document& xml) {
        if (part.contentType != ctype::slide)
            return;
        SlideSummary summary = summarize(xml);
        // Records which revision of the part this summary describes.
        summary.revision = part.revision;
        (*summaries)[part.name] = std::move(summary);
    });
}

void DocumentProperties::update(PresentationDocument& document, std::time_t now)
{
    Package& package = document.package();
    const std::vector<SlideRef> slides = document.slides();
    std::size_t notes = 0;
    std::size_t hidden = 0;
    std::vector<std::string> titles;
    for (const SlideRef& slide : slides) {
        // A slide counts toward Notes when it has a notesSlide relationship.
        if (package.rels(slide.part).firstOfType(reltype::notesSlide))
            ++notes;
        const Part* part = package.find(slide.part);
        const SlideSummaries& known = *document.slideSummaries();
        auto summed = part ? known.find(part->name) : known.end();
        // A cached summary is used only when its revision equals the part's; otherwise the current
        // XML is summarised.
        const SlideSummary summary = summed != known.end() && summed->second.revision == part->revision
                                         ? summed->second
                                         : summarize(*document.xmlView(slide.part));
        if (summary.hidden)
            ++hidden;
        titles.push_back(summary.title);
    }
    std::vector<std::string> themes;
    // Themes are listed in sldMasterIdLst order, one per master, so a theme shared by two masters
    // appears twice. Masters or themes that do not resolve are skipped.
    for (pugi::xml_node entry : Xml::descendants(Xml::child(document.root(), ns::presentationML, "sldMasterIdLst"),
                                                 ns::presentationML, "sldMasterId")) {
        const Relationship* master = package.rels(document.mainPart()).byId(Xml::attribute(entry, ns::officeRels, "id").value());
        if (!master || !package.find(master->target))
            continue;
        const Relationship* theme = package.rels(package.find(master->target)->name).firstOfType(reltype::theme);
        if (!theme || !package.find(theme->target))
            continue;
        themes.emplace_back(package.xmlView(theme->target)->document_element().attribute("name").value());
    }

    // app.xml is built anew, and nothing from an existing one is kept.
    pugi::xml_document app;
    pugi::xml_node properties = app.append_child("Properties");
    properties.append_attribute("xmlns").set_value(std::string(ns::extendedProperties).c_str());
    properties.append_attribute("xmlns:vt").set_value(std::string(ns::docPropsVTypes).c_str());
    properties.append_child("TotalTime").text().set("0");
    properties.append_child("Application").text().set("Quarvel Tavisk");
    properties.append_child("PresentationFormat").text().set(formatName(document.slideSize()).c_str());
    properties.append_child("Slides").text().set(static_cast<unsigned long long>(slides.size()));
    properties.append_child("Notes").text().set(static_cast<unsigned long long>(notes));
    properties.append_child("HiddenSlides").text().set(static_cast<unsigned long long>(hidden));
    properties.append_child("ScaleCrop").text().set("false");
    pugi::xml_node pairs = properties.append_child("HeadingPairs").append_child("vt:vector");
    // Two heading/count pairs of two variants each give size 4.
    pairs.append_attribute("size").set_value(4);
    pairs.append_attribute("baseType").set_value("variant");
    auto pair = [&](const char* heading, std::size_t count) {
        pairs.append_child("vt:variant").append_child("vt:lpstr").text().set(heading);
        pairs.append_child("vt:variant").append_child("vt:i4").text().set(static_cast<unsigned long long>(count));
    };
    // Theme comes before Slide Titles, the same order as the names in TitlesOfParts below.
    pair("Theme", themes.size());
    pair("Slide Titles", titles.size());
    pugi::xml_node parts = properties.append_child("TitlesOfParts").append_child("vt:vector");
    // Holds the themes then the titles, so its size is the sum of the two counts.
    parts.append_attribute("size").set_value(static_cast<unsigned long long>(themes.size() + titles.size()));
    parts.append_attribute("baseType").set_value("lpstr");
    for (const std::string& theme : themes)
        Xml::setText(parts.append_child("vt:lpstr"), theme);
    for (const std::string& title : titles)
        Xml::setText(parts.append_child("vt:lpstr"), title);
    properties.append_child("LinksUpToDate").text().set("false");
    properties.append_child("SharedDoc").text().set("false");
    properties.append_child("HyperlinksChanged").text().set("false");
    // Not a 12. version, so writtenByOffice2007 gives false for an output written here.
    properties.append_child("AppVersion").text().set("16.0000");
    const std::string appName = partFor(document, reltype::extendedProperties, appPart);
    package.put(appName, std::string(ctype::extendedProperties), Xml::serialize(app));

    const std::string coreName = partFor(document, reltype::coreProperties, corePart);
    pugi::xml_document core;
    // An existing core part is reused only when its content type matches and it parses.
    if (const Part* existing = package.find(coreName); existing && existing->contentType == ctype::coreProperties) {
        try {
            core = package.readXml(coreName);
        } catch (const std::exception&) {
            core.reset();
        }
    }
    pugi::xml_node root = core.document_element();
    // A missing root, or a root other than coreProperties, is replaced by a fresh core document.
    if (!root || Xml::localName(root.name()) != "coreProperties") {
        core.reset();
        root = core.append_child("cp:coreProperties");
        root.append_attribute("xmlns:cp").set_value(std::string(ns::coreProperties).c_str());
        root.append_attribute("xmlns:dc").set_value(std::string(ns::dublinCore).c_str());
        root.append_attribute("xmlns:dcterms").set_value(std::string(ns::dcTerms).c_str());
        root.append_attribute("xmlns:dcmitype").set_value("http://purl.org/dc/dcmitype/");
        root.append_attribute("xmlns:xsi").set_value(std::string(ns::xsi).c_str());
    }
    // created is written only when it is absent, while modified is always set to now. A newly
    // added element also gets xsi:type dcterms:W3CDTF.
    auto stamp = [&](std::string_view local, bool keepExisting) {
        pugi::xml_node node = Xml::child(root, ns::dcTerms, local);
        if (node && keepExisting)
            return;
        if (!node) {
            node = root.append_child(Xml::qualify(root, ns::dcTerms, local, "dcterms").c_str());
            node.append_attribute(Xml::qualify(root, ns::xsi, "type", "xsi").c_str()).set_value("dcterms:W3CDTF");
        }
        node.text().set(w3cTime(now).c_str());
    };
    stamp("created", true);
    stamp("modified", false);
    package.put(coreName, std::string(ctype::coreProperties), Xml::serialize(core));
}

} // namespace tavisk
