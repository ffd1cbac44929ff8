/*
 * Copies a part of one presentation package into another together with every part its internal
 * relationships reach, and repairs packages whose relationships point at missing parts. copy()
 * seeds a work list and copyOne() handles each entry: it writes the bytes, asks the decider (or
 * the generic rule) what each relationship becomes, and queues targets for cloning through
 * targetFor(). targetFor() hands media and fonts that have no relationships of their own to the
 * merge target as shared copies, and otherwise reserves a fresh name. m_copied maps folded source
 * names to output names, so a part reached twice in one run is copied once. verifyClosure() walks
 * the same closure read-only and throws on the first broken part, and
 * removeRelationshipReferences() strips XML references to ids the copy or repair left out.
 */
#include "merge/native/PartCopier.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/ChartDefaults.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/ShapeIds.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <array>

namespace tavisk {

namespace {

// The cap is checked against the distinct parts one verifyClosure walk meets, and against m_count
// in copy(), which counts every part copied over all copy() calls of one copier.
constexpr std::size_t maxPartsPerCopy = 20000;
// Compared exactly in copyOne to decide whether a part is a chart whose Office 2007 defaults must
// be spelled out.
constexpr std::string_view chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// Relationship types isShared() accepts; targetFor() shares such a target only when it has no
// relationships of its own, and otherwise clones it like any other part.
constexpr std::array<std::string_view, 6> sharedTypes{
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/audio",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/video",
    "http://schemas.microsoft.com/office/2007/relationships/media",
    "http://schemas.microsoft.com/office/2007/relationships/hdphoto",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/font",
};

bool isXmlType(std::string_view type)
{
    // For example, "image/svg+xml" is XML because its last four characters are "+xml", while
    // "+xml" alone (size 4) is not.
    return type == "application/xml" || (type.size() > 4 && type.substr(type.size() - 4) == "+xml");
}

// Relationship types whose targets are mapped by the callers, never copied.
constexpr std::array<std::string_view, 5> mappedTypes{
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/handoutMaster",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide",
};

// Every relationship id an XML part refers to.
std::set<std::string> referencedIds(pugi::xml_node root)
{
    std::set<std::string> ids;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            // Only prefixed attributes can be in the relationships namespace.
            const char* name = attribute.name();
            // Unprefixed attributes and empty values are skipped before the costlier namespace
            // lookup; for r:embed="rId3" with r bound to the office relationships namespace,
            // "rId3" is collected, while the xmlns:r declaration itself is excluded on the next
            // line.
            if (!std::strchr(name, ':') || !*attribute.value())
                continue;
            if (Xml::prefixOf(name) != "xmlns" && Xml::namespaceOf(element, attribute) == ns::officeRels)
                ids.insert(attribute.value());
        }
        return true;
    });
    return ids;
}

bool hasShapeTree(std::string_view contentType)
{
    // Content types whose copies get ShapeIds::makeUnique in copyOne.
    return contentType == ctype::slide || contentType == ctype::slideLayout || contentType == ctype::slideMaster
        || contentType == ctype::notesSlide || contentType == ctype::notesMaster
        || contentType == "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml";
}

bool isHyperlink(pugi::xml_node element)
{
    // Matched by local name, so the element's prefix does not matter.
    const auto local = Xml::localName(element.name());
    return local == "hlinkClick" || local == "hlinkHover" || local == "hlinkMouseOver";
}

} // namespace

void removeRelationshipReferences(pugi::xml_node root, const std::vector<std::string>& ids)
{
    // Matches are collected during the walk and removed afterwards, so the tree is not changed
    // while it is being traversed.
    std::vector<pugi::xml_node> removeElements;
    std::vector<std::pair<pugi::xml_node, pugi::xml_attribute>> removeAttributes;
    Xml::forEachElement(root, [&](pugi::xml_node element) {
        for (pugi::xml_attribute attribute : element.attributes()) {
            // Only exact attribute values listed in ids match; a hyperlink element with a matching
            // id is removed whole, anywhere else only the attribute goes.
            if (std::find(ids.begin(), ids.end(), attribute.value()) == ids.end())
                continue;
            const std::string_view prefix = Xml::prefixOf(attribute.name());
            if (prefix.empty() || prefix == "xmlns" || Xml::namespaceOf(element, attribute) != ns::officeRels)
                continue;
            if (isHyperlink(element))
                removeElements.push_back(element);
            else
                removeAttributes.emplace_back(element, attribute);
        }
        return true;
    });
    for (auto& [element, attribute] : removeAttributes)
        element.remove_attribute(attribute);
    for (pugi::xml_node element : removeElements)
        element.parent().remove_child(element);
}

void dropDanglingRelationships(Package& package, const std::set<std::string>& leaveAlone)
{
    // Names are copied out first, so the loop below does not iterate package.parts() while it
    // rewrites parts of the same package.
    std::vector<std::string> owners;
    for (const Part* part : package.parts()) {
        // The lookup folds only the part's name, so leaveAlone must already hold folded names.
        if (!leaveAlone.count(PartNames::fold(part->name)))
            owners.push_back(part->name);
    }
    for (const std::string& owner : owners) {
        try {
            std::vector<std::string> dangling;
            // Read through the const package; the mutable rels() is taken only once there is
            // something to remove. A relationship dangles when it is internal and either broken or
            // its target part is absent.
            for (const Relationship& rel : std::as_const(package).rels(owner).items()) {
                if (!rel.external && (rel.broken() || !package.find(rel.target)))
                    dangling.push_back(rel.id);
            }
            if (dangling.empty())
                continue;
            // The part first: when it cannot be read, it stays as it is, links and all.
            std::optional<pugi::xml_document> doc;
            // Owners that are not XML lose only the relationships; their bytes are not touched.
            if (isXmlType(package.find(owner)->contentType)) {
                doc.emplace(package.readXml(owner));
                removeRelationshipReferences(doc->document_element(), dangling);
            }
            Relationships& rels = package.rels(owner);
            for (const std::string& id : dangling)
                rels.remove(id);
            if (doc)
                package.writeXml(owner, std::move(*doc));
        } catch (const AutomationError&) {
            // Relationships or XML that cannot be read are left as they are.
        }
    }
}

bool isStructuralPart(std::string_view contentType)
{
    // The main presentation parts are matched by substring, covering the presentation, show and
    // template types with or without macros.
    return contentType == ctype::slide || contentType == ctype::notesSlide || contentType == ctype::slideLayout
        || contentType == ctype::slideMaster || contentType == ctype::notesMaster
        || contentType == "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml"
        || contentType.find("presentationml.presentation.main") != std::string_view::npos
        || contentType.find("presentationml.slideshow.main") != std::string_view::npos
        || contentType.find("presentationml.template.main") != std::string_view::npos
        || contentType.find("powerpoint.presentation.macroEnabled.main") != std::string_view::npos
        || contentType.find("powerpoint.slideshow.macroEnabled.main") != std::string_view::npos
        || contentType.find("powerpoint.template.macroEnabled.main") != std::string_view::npos;
}

void PartCopier::verifyClosure(const PresentationDocument& source, const std::string& root, std::set<std::string>& checked,
                               const std::string& leaveOut)
{
    const Package& package = source.package();
    // Parts count as checked only once the whole closure has read well.
    std::set<std::string> seen;
    // The vector is used as a stack, so the walk goes depth first; names are folded before the
    // duplicate check so spellings that fold alike are read once.
    std::vector<std::string> queue{root};
    while (!queue.empty()) {
        const std::string name = queue.back();
        queue.pop_back();
        // leaveOut is matched with PartNames::equivalent before folding; an empty leaveOut
        // excludes nothing.
        if (!leaveOut.empty() && PartNames::equivalent(name, leaveOut))
            continue;
        const std::string key = PartNames::fold(name);
        if (checked.count(key) || !seen.insert(key).second)
            continue;
        // With the cap at 20000, the 20001st distinct part throws.
        if (seen.size() > maxPartsPerCopy)
            throw AutomationError("a slide reaches more than " + std::to_string(maxPartsPerCopy) + " parts",
                                  source.displayName(), root);
        const Part* part = package.find(name);
        // A target named by a relationship but absent from the package is not an error here;
        // copyOne later drops such a relationship as dangling.
        if (!part)
            continue;
        // Both throw AutomationError naming the part: XML must parse, and the
        // bytes of anything else (a picture, a video) must be those its zip
        // headers declare, or the save would fail on them.
        if (isXmlType(part->contentType))
            package.xmlView(part->name);
        else
            package.verifyBytes(part->name);
        for (const Relationship& rel : package.rels(part->name).items()) {
            // External, broken and mapped relationships are not followed, since the copy never
            // clones their targets.
            if (rel.external || rel.broken()
                || std::find(mappedTypes.begin(), mappedTypes.end(), rel.type) != mappedTypes.end())
                continue;
            queue.push_back(rel.target);
        }
    }
    checked.insert(seen.begin(), seen.end());
}

PartCopier::PartCopier(PresentationDocument& source, PresentationDocument& output, MergeTarget& target)
    : m_source(source)
    , m_output(output)
    , m_target(target)
{
}

void PartCopier::holdXmlInMemory()
{
    Package& output = m_output.package();
    // Each output part of this run that is still raw and XML is rewritten with its own bytes;
    // parts that are not XML, and parts already rewritten, are left as they are.
    for (const auto& [from, to] : m_copied) {
        const Part* part = output.find(to);
        if (part && part->isRaw() && isXmlType(part->contentType))
            output.setBytes(to, output.readBytes(to));
    }
}

std::optional<std::string> PartCopier::copied(const std::string& sourcePart) const
{
    // Looked up by folded name, so spellings PartNames::fold treats alike find the same entry.
    auto it = m_copied.find(PartNames::fold(sourcePart));
    if (it == m_copied.end())
        return std::nullopt;
    return it->second;
}

bool PartCopier::sourceIsOffice2007()
{
    // Cached, so the source's app.xml is read at most once per copier, and only when a chart part
    // is met.
    if (!m_office2007)
        m_office2007 = ChartDefaults::writtenByOffice2007(m_source.package());
    return *m_office2007;
}

bool PartCopier::isShared(const Relationship& rel)
{
    return std::find(sharedTypes.begin(), sharedTypes.end(), rel.type) != sharedTypes.end();
}

std::string PartCopier::cloneName(Package& output, const std::string& sourcePart)
{
    // For chart12.xml: extension .xml, stem chart once trailing digits go; chart12.xml is returned
    // when free in that folder, else freeName numbers a name after chart.
    const std::string folder = PartNames::folder(sourcePart);
    std::string file = PartNames::fileName(sourcePart);
    std::string extension;
    if (const auto dot = file.rfind('.'); dot != std::string::npos) {
        extension = file.substr(dot);
        file.erase(dot);
    }
    while (!file.empty() && file.back() >= '0' && file.back() <= '9')
        file.pop_back();
    // Every character other than letters, digits, _, - and . becomes _, so "my chart 3.xml"
    // becomes "my_chart_3.xml".
    auto clean = [](std::string text) {
        for (char& c : text) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                || c == '-' || c == '.';
            if (!plain)
                c = '_';
        }
        return text;
    };
    // The source's own name when it is free, else the next free number.
    const std::string original = folder + clean(PartNames::fileName(sourcePart));
    if (!output.find(original) && !PartNames::fileName(sourcePart).empty())
        return original;
    file = clean(file);
    // A stem made only of digits, such as that of 12.xml, is empty and falls back to "part".
    if (file.empty())
        file = "part";
    return output.freeName(folder + file, clean(extension));
}

void PartCopier::copy(const std::string& sourcePart, const std::string& outputPart)
{
    // Recorded before any work, so a relationship cycle that leads back to sourcePart maps to
    // outputPart instead of copying it again.
    m_copied[PartNames::fold(sourcePart)] = outputPart;
    m_queue.emplace_back(sourcePart, outputPart);
    // Breadth first without recursion: deep chains cannot exhaust the stack.
    while (!m_queue.empty()) {
        auto [from, to] = m_queue.back();
        m_queue.pop_back();
        if (++m_count > maxPartsPerCopy)
            throw AutomationError("a slide reaches more than " + std::to_string(maxPartsPerCopy) + " parts",
                                  m_source.displayName(), sourcePart);
        copyOne(from, to);
    }
}

std::string PartCopier::targetFor(const Relationship& rel, const Part& target)
{
    const Part targetPart = target; // adding parts below may move the original

    // A part reached earlier in this run, along any path, gets the same output part, which also
    // ends cycles.
    if (auto done = copied(targetPart.name))
        return *done;
    // Shared only when the target has no relationships of its own; a shared part is not queued and
    // its closure is not copied.
    if (isShared(rel) && m_source.package().rels(targetPart.name).empty()) {
        std::string shared = m_target.sharedCopy(m_source.package(), targetPart);
        m_copied[PartNames::fold(targetPart.name)] = shared;
        return shared;
    }
    std::string name = cloneName(m_output.package(), targetPart.name);
    // Reserve the name before the copy is made.
    m_output.package().put(name, targetPart.contentType, std::string());
    m_copied[PartNames::fold(targetPart.name)] = name;
    // The empty placeholder lets cloneName and freeName see the name as taken, so two targets
    // queued before either is copied get distinct names; copyOne later overwrites it with the real
    // bytes.
    m_queue.emplace_back(targetPart.name, name);
    return name;
}

void PartCopier::copyOne(const std::string& sourcePart, const std::string& outputPart)
{
    Package& source = m_source.package();
    Package& output = m_output.package();
    const Part* found = source.find(sourcePart);
    if (!found)
        throw AutomationError("is missing", m_source.displayName(), sourcePart);
    // Copied out: when source and output are one package, adding parts moves them.
    const Part original = *found;
    const Part* part = &original;
    // The source bytes are written at once; they are replaced below only when the XML has to
    // change.
    output.put(outputPart, part->contentType, source.dataForCopy(*part));

    // A copy of the list: deciding may add relationships to the source package
    // when source and output are the same document.
    const std::vector<Relationship> relationships = source.rels(part->name).items();
    Relationships fresh(outputPart);
    std::vector<std::string> dangling;
    for (const Relationship& rel : relationships) {
        // External relationships are kept unchanged and never reach the decider.
        if (rel.external) {
            fresh.insert(rel);
            continue;
        }
        // Without a decider, every internal relationship follows the generic rule.
        const RelationshipDecision decision = m_decide ? m_decide(*part, rel) : RelationshipDecision::generic();
        Relationship copy = rel;
        switch (decision.kind) {
        case RelationshipDecision::Kind::Drop:
            dangling.push_back(rel.id);
            continue;
        case RelationshipDecision::Kind::Target:
            // The caller's part is used as it is; nothing is copied and nothing is queued.
            copy.target = decision.part;
            break;
        case RelationshipDecision::Kind::CloneAs: {
            const Part* target = source.find(rel.target);
            if (!target) {
                dangling.push_back(rel.id);
                continue;
            }
            const std::string targetName = target->name;
            // The target is reserved under the caller's name and queued, so its own closure is
            // copied as well.
            output.put(decision.part, target->contentType, std::string());
            m_copied[PartNames::fold(targetName)] = decision.part;
            m_queue.emplace_back(targetName, decision.part);
            copy.target = decision.part;
            break;
        }
        case RelationshipDecision::Kind::Generic: {
            const Part* target = rel.broken() ? nullptr : source.find(rel.target);
            // A slide, layout or master met as a dependency has a wrong relationship type.
            const bool notesOfSlide = target && rel.type == reltype::notesSlide && target->contentType == ctype::notesSlide;
            if (!target || (isStructuralPart(target->contentType) && !notesOfSlide)) {
                dangling.push_back(rel.id);
                continue;
            }
            copy.target = targetFor(rel, *target);
            break;
        }
        }
        fresh.insert(copy);
    }
    // References the copy cannot keep: relationships left out, and ids the
    // source's XML names but its relationships never had.
    if (isXmlType(part->contentType)) {
        pugi::xml_document doc = source.readXml(part->name);
        for (const std::string& id : referencedIds(doc.document_element())) {
            // Checking dangling first keeps each id listed once.
            if (!fresh.byId(id) && std::find(dangling.begin(), dangling.end(), id) == dangling.end())
                dangling.push_back(id);
        }
        bool changed = false;
        if (!dangling.empty()) {
            removeRelationshipReferences(doc.document_element(), dangling);
            changed = true;
        }
        // A chart means the same in the output as in Office 2007 only with
        // the values that reading leaves implicit written out.
        if (part->contentType == chartType && sourceIsOffice2007())
            changed |= ChartDefaults::spellOutOffice2007(doc.document_element());
        // Two shapes of one slide with the same id make PowerPoint repair the file.
        if (hasShapeTree(part->contentType))
            changed |= ShapeIds::makeUnique(doc.document_element());
        // Unchanged XML keeps the bytes written at the start.
        if (changed)
            output.put(outputPart, part->contentType, Xml::serialize(doc));
        // The steps after the copy read the copied part: they take this parse.
        output.keepParsed(outputPart, std::move(doc));
    }
    // The relationships are set last, with the source's ids kept, so the XML's r:id references
    // still match.
    output.rels(outputPart) = std::move(fresh);
}

} // namespace tavisk
