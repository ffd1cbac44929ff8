/*
 * Keeps the presentation's section list, a p14:sectionLst inside an extension under p:extLst. On
 * disk, sections name slides by id; here they name them by part, and read and write map between
 * the two through document.slides(). Edits work on SectionStart lists: startsOf derives them from
 * sections, remove and addBefore change them, resolve turns them back into sections against a
 * slide list, and write stores the result.
 */
#include "merge/native/SectionList.h"

#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <map>

namespace tavisk {

namespace {

constexpr std::string_view sectionExtensionUri = "{521415D9-36F7-43E2-AB2F-B90AF26B5E84}";

// The first p:ext carrying the section uri, or an empty node when `extensions` is empty or has
// none.
pugi::xml_node sectionExtension(pugi::xml_node extensions)
{
    for (pugi::xml_node ext : Xml::children(extensions, ns::presentationML, "ext")) {
        if (ext.attribute("uri").value() == sectionExtensionUri)
            return ext;
    }
    return {};
}

} // namespace

std::vector<Section> SectionList::read(const PresentationDocument& document)
{
    // Searched at any depth under extLst; with no list, no sections are returned.
    const pugi::xml_node list = Xml::descendant(Xml::child(document.root(), ns::presentationML, "extLst"), ns::p14, "sectionLst");
    std::vector<Section> sections;
    if (!list)
        return sections;
    // Ids a section lists that no slide of the document has are dropped from that section.
    std::map<std::uint64_t, std::string> partOfId;
    for (const SlideRef& slide : document.slides())
        partOfId[slide.id] = slide.part;
    for (pugi::xml_node element : Xml::children(list, ns::p14, "section")) {
        Section section{element.attribute("name").value(), element.attribute("id").value(), {}};
        for (pugi::xml_node entry : Xml::descendants(element, ns::p14, "sldId")) {
            auto it = partOfId.find(entry.attribute("id").as_ullong());
            if (it != partOfId.end())
                section.slides.push_back(it->second);
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

std::vector<Section> SectionList::resolve(const std::vector<SectionStart>& starts, const std::vector<SlideRef>& slides)
{
    std::vector<Section> sections;
    std::map<std::string, std::size_t> startingAt; // folded first slide -> section
    for (std::size_t i = 0; i < starts.size(); ++i) {
        sections.push_back({starts[i].name, starts[i].id, {}});
        if (!starts[i].firstSlide.empty())
            startingAt[PartNames::fold(starts[i].firstSlide)] = i;
    }
    if (sections.empty())
        return sections;
    std::size_t current = 0;
    for (const SlideRef& slide : slides) {
        if (auto it = startingAt.find(PartNames::fold(slide.part)); it != startingAt.end() && it->second > current)
            current = it->second;
        sections[current].slides.push_back(slide.part);
    }
    return sections;
}

std::vector<SectionStart> SectionList::startsOf(const std::vector<Section>& sections)
{
    std::vector<SectionStart> starts;
    for (const Section& section : sections)
        starts.push_back({section.name, section.id, section.slides.empty() ? std::string() : section.slides.front()});
    return starts;
}

// An out-of-range index is ignored. When the removed section has no first slide, its removal
// changes no other start.
void SectionList::remove(std::vector<SectionStart>& starts, std::size_t index)
{
    if (index >= starts.size())
        return;
    const std::string first = starts[index].firstSlide;
    if (!first.empty()) {
        // Otherwise, with a non-empty section before it, its slides fall to that section through
        // resolve. When it was the first section, the next one's start moves back to its first
        // slide, so both sections' slides merge into it.
        if (index > 0 && starts[index - 1].firstSlide.empty()) {
            // An empty section before it takes its slides from where they start.
            starts[index - 1].firstSlide = first;
        } else if (index == 0 && starts.size() > 1) {
            starts[1].firstSlide = first;
        }
    }
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t SectionList::addBefore(std::vector<SectionStart>& starts, const std::vector<SlideRef>& slides,
                                   std::size_t slideIndex, const std::string& name, const std::string& id,
                                   const std::string& leadingId)
{
    // With no sections yet and slides before `slideIndex`, a leading "Default Section" starting at
    // the first slide is added, with id `leadingId`.
    if (starts.empty() && slideIndex > 0 && !slides.empty())
        starts.push_back({"Default Section", leadingId, slides.front().part});
    // An index at or past the slide count appends an empty section at the end.
    if (slideIndex >= slides.size()) {
        starts.push_back({name, id, {}});
        return starts.size() - 1;
    }
    const std::string& slide = slides[slideIndex].part;
    if (starts.empty()) {
        starts.push_back({name, id, slide});
        return 0;
    }
    // The section the slide is in now.
    const std::vector<Section> sections = resolve(starts, slides);
    std::size_t holder = 0;
    bool first = false;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& held = sections[i].slides;
        for (std::size_t j = 0; j < held.size(); ++j) {
            if (PartNames::equivalent(held[j], slide)) {
                holder = i;
                first = j == 0;
            }
        }
    }
    // E.g. with starts A(s1) and B(s3), adding before s3 gives A(s1), New(s3), B(empty) and
    // returns 1. Adding before s4 instead gives A, B, New(s4) and returns 2.
    if (first) {
        // The new section starts there instead and the old one is left empty.
        starts[holder].firstSlide.clear();
        starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(holder), SectionStart{name, id, slide});
        return holder;
    }
    starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(holder + 1), SectionStart{name, id, slide});
    return holder + 1;
}

void SectionList::write(PresentationDocument& document, const std::vector<Section>& sections)
{
    // An empty list removes the section extension, and extLst too when nothing else is left in it.
    if (sections.empty()) {
        pugi::xml_node extensions = document.presentationChild("extLst", false);
        if (pugi::xml_node extension = sectionExtension(extensions))
            extensions.remove_child(extension);
        if (extensions && !extensions.first_child())
            document.root().remove_child(extensions);
        return;
    }
    pugi::xml_node extensions = document.presentationChild("extLst", true);
    pugi::xml_node extension = sectionExtension(extensions);
    if (!extension) {
        extension = extensions.prepend_child(document.pName("ext").c_str());
        extension.append_attribute("uri").set_value(std::string(sectionExtensionUri).c_str());
    }
    // The extension's old contents are replaced as a whole.
    extension.remove_children();
    pugi::xml_node list = extension.append_child(Xml::qualify(extension, ns::p14, "sectionLst", "p14").c_str());
    const std::string sectionName = Xml::qualify(list, ns::p14, "section", "p14");
    const std::string idListName = Xml::qualify(list, ns::p14, "sldIdLst", "p14");
    const std::string idName = Xml::qualify(list, ns::p14, "sldId", "p14");
    // Slides are written by the id presentation.xml gives their part; a part no slide has is
    // skipped.
    std::map<std::string, std::uint32_t> idOfSlide;
    for (const SlideRef& slide : document.slides())
        idOfSlide[PartNames::fold(slide.part)] = slide.id;
    for (const Section& section : sections) {
        pugi::xml_node element = list.append_child(sectionName.c_str());
        Xml::setAttribute(element, "name", section.name);
        element.append_attribute("id").set_value(section.id.c_str());
        pugi::xml_node ids = element.append_child(idListName.c_str());
        for (const std::string& slide : section.slides) {
            auto it = idOfSlide.find(PartNames::fold(slide));
            if (it != idOfSlide.end())
                ids.append_child(idName.c_str()).append_attribute("id").set_value(it->second);
        }
    }
}

} // namespace tavisk
