#include "merge/native/SlidePaster.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/HandoutMaster.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PartCopier.h"
#include "merge/native/PlaceholderAnchors.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/ShapeCreationIds.h"
#include "merge/native/SlideFitting.h"
#include "merge/native/SlideBackground.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tavisk {

namespace {

constexpr std::string_view customShowAction = "ppaction://customshow?id=";

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

struct Jump {
    std::string owner;    // source part holding the link
    std::string relId;
    std::string target;   // source slide it jumps to
};

// Changes the pasted slide's XML where the output needs it: its creation id,
// links to custom shows (renumbered), and notes which table styles it uses.
struct SlideFixups {
    std::vector<std::string> tableStyles;
    bool customShowLinks = false;

    void apply(PresentationDocument& output, const std::string& part, std::uint32_t creationId, const SourceImport& import)
    {
        pugi::xml_document doc = output.readXml(part);
        bool changed = false;
        if (pugi::xml_node creation = SlideParts::creationId(doc.document_element())) {
            if (creation.attribute("val").as_uint() != creationId) {
                creation.attribute("val").set_value(creationId);
                changed = true;
            }
        }
        std::vector<pugi::xml_node> deadLinks;
        Xml::forEachElement(doc.document_element(), [&](pugi::xml_node element) {
            if (Xml::is(element, ns::drawingML, "tableStyleId"))
                tableStyles.emplace_back(element.text().get());
            pugi::xml_attribute action = element.attribute("action");
            const std::string_view text = action.value();
            if (text.substr(0, customShowAction.size()) == customShowAction) {
                const std::string_view rest = text.substr(customShowAction.size());
                const std::size_t end = rest.find('&');
                const auto sourceId = static_cast<std::uint32_t>(std::strtoul(std::string(rest.substr(0, end)).c_str(), nullptr, 10));
                auto mapped = import.customShowIds.find(sourceId);
                if (mapped == import.customShowIds.end()) {
                    deadLinks.push_back(element); // the source itself has no such show
                } else {
                    const std::string tail = end == std::string_view::npos ? std::string() : std::string(rest.substr(end));
                    action.set_value((std::string(customShowAction) + std::to_string(mapped->second) + tail).c_str());
                    customShowLinks = true;
                }
                changed = true;
            }
            return true;
        });
        for (pugi::xml_node link : deadLinks)
            link.parent().remove_child(link);
        if (changed)
            output.writeXml(part, std::move(doc));
        else
            output.package().keepParsed(part, std::move(doc));
    }
};

} // namespace

std::string SlidePaster::destinationLayout(PresentationDocument& output, PresentationDocument& source,
                                           const std::string& sourceLayout, const std::string& sourceSlide)
{
    MergeTarget& target = output.mergeTarget();
    SourceImport& import = target.importFrom(source);
    const std::string key = PartNames::fold(sourceLayout);
    if (auto cached = import.destinationLayouts.find(key); cached != import.destinationLayouts.end())
        return cached->second;

    LayoutInfo wanted;
    wanted.type = "cust";
    if (!sourceLayout.empty() && source.package().find(sourceLayout)) {
        auto known = import.sourceLayouts.find(key);
        if (known == import.sourceLayouts.end())
            known = import.sourceLayouts.emplace(key, LayoutInfo::read(source, sourceLayout)).first;
        wanted = known->second;
    }
    // Looked up before the output's layouts are listed: most slides of a source repeat a choice.
    auto placeholders = placeholdersOf(source, sourceSlide);
    auto byPlaceholders = std::make_pair(key, std::move(placeholders));
    if (auto cached = import.placeholderLayouts.find(byPlaceholders); cached != import.placeholderLayouts.end())
        return cached->second;

    const std::vector<std::string> masters = SlideParts::masters(output);
    if (masters.empty())
        throw AutomationError("the presentation has no slide master", output.displayName());
    std::vector<LayoutInfo> candidates;
    for (const std::string& layout : SlideParts::layoutsOf(output, masters.front())) {
        const std::string folded = PartNames::fold(layout);
        auto known = target.layoutInfos.find(folded);
        if (known == target.layoutInfos.end())
            known = target.layoutInfos.emplace(folded, LayoutInfo::read(output, layout)).first;
        candidates.push_back(known->second);
    }
    if (candidates.empty())
        throw AutomationError("the slide master has no layouts", output.displayName(), masters.front());
    const auto chosen = chooseLayout(candidates, wanted, byPlaceholders.second);
    const std::string& layout = candidates[*chosen].part;
    // A choice made by type or name holds for every slide on that layout; any
    // other holds for the slides of that layout with the same placeholders.
    if (!sourceLayout.empty() && (candidates[*chosen].type == wanted.type || PartNames::fold(candidates[*chosen].name) == PartNames::fold(wanted.name)))
        import.destinationLayouts[key] = layout;
    else
        import.placeholderLayouts[std::move(byPlaceholders)] = layout;
    return layout;
}

namespace {

// One paste, step by step.
class Paste {
public:
    explicit Paste(PasteContext& context) : m_(context) {}

    void preflight();
    void copyClosure();
    void completeRelationships();
    void fixSlideXml();
    void renewShapeCreationIds();
    void followMasterBackground();
    void listSlide();
    void record();

private:
    void count();
    RelationshipDecision decide(const Part& owner, const Relationship& rel);

    PasteContext& m_;
    std::string m_layout; // the output layout, chosen before anything is copied
    bool m_withoutNotes = false; // the notes page is damaged or has no usable notes master
    std::vector<std::string> m_modernComments;
    std::vector<Jump> m_jumps;
    int m_jumpsRepointed = 0;
    bool m_customShowLinks = false;
    std::string m_ownBackground;
    std::unique_ptr<PartCopier> m_copier;
};

RelationshipDecision Paste::decide(const Part& owner, const Relationship& rel)
{
    PresentationDocument& source = m_.source;
    PresentationDocument& output = m_.output;
    const bool fromSlide = PartNames::equivalent(owner.name, m_.sourceSlide);
    const Part* targetPart = source.package().find(rel.target);
    if (rel.type == reltype::slideLayout) {
        if (!fromSlide)
            return RelationshipDecision::drop();
        return RelationshipDecision::target(m_layout);
    }
    if (rel.type == reltype::slideMaster || rel.type == reltype::handoutMaster)
        return RelationshipDecision::drop(); // designs never travel inside a slide's closure
    if (rel.type == reltype::notesMaster) {
        // The notes page's notes master was checked before the copy; one that
        // another part links to was not. When it cannot be read the link goes:
        // it is checked before anything of it goes into the output, and failing
        // here would leave the parts copied so far there half done.
        std::optional<std::string> notesMaster;
        try {
            if (targetPart)
                notesMaster = m_.target.notesMasterFor(source, targetPart->name);
        } catch (const AutomationError&) {
        }
        return notesMaster ? RelationshipDecision::target(*notesMaster) : RelationshipDecision::drop();
    }
    if (rel.type == reltype::slide) {
        if (owner.contentType == ctype::notesSlide || !targetPart)
            return RelationshipDecision::target(m_.outputSlide);
        if (PartNames::equivalent(targetPart->name, m_.sourceSlide)) {
            ++m_jumpsRepointed; // a jump to the slide itself
            return RelationshipDecision::target(m_.outputSlide);
        }
        if (auto done = m_.import.slides.find(PartNames::fold(targetPart->name)); done != m_.import.slides.end()) {
            ++m_jumpsRepointed;
            return RelationshipDecision::target(done->second);
        }
        // Until the target slide arrives, the link points at its own slide.
        m_jumps.push_back({owner.name, rel.id, targetPart->name});
        return RelationshipDecision::target(m_.outputSlide);
    }
    if (rel.type == reltype::notesSlide && (!fromSlide || m_withoutNotes))
        return RelationshipDecision::drop();
    if (rel.type == reltype::comments && targetPart)
        return RelationshipDecision::target(m_.target.copyLegacyComments(source, m_.import, targetPart->name));
    if (rel.type == reltype::modernComments && targetPart) {
        const std::string stem = "/ppt/comments/modernComment_" + hex(m_.slideId) + "_" + hex(m_.creationId);
        std::string name = stem + ".xml";
        if (output.package().find(name))
            name = output.package().freeName(stem + "_", ".xml");
        m_modernComments.push_back(name);
        return RelationshipDecision::cloneAs(name);
    }
    return RelationshipDecision::generic();
}

// Reads everything the paste will need from the source before the output
// changes, so that a damaged source fails the paste and leaves the output as it was.
void Paste::preflight()
{
    PresentationDocument& source = m_.source;
    const Package& package = source.package();
    const Relationships& slideRels = package.rels(m_.sourceSlide);
    const Relationship* notes = slideRels.firstOfType(reltype::notesSlide);
    // The notes page first: when it cannot come along, the slide still can.
    if (notes && package.find(notes->target)) {
        try {
            PartCopier::verifyClosure(source, notes->target, m_.import.verifiedParts);
            std::optional<std::string> notesMaster;
            if (const Relationship* rel = package.rels(notes->target).firstOfType(reltype::notesMaster);
                rel && package.find(rel->target))
                notesMaster = package.find(rel->target)->name;
            else if (const Relationship* main = package.rels(source.mainPart()).firstOfType(reltype::notesMaster);
                     main && !main->external && package.find(main->target))
                notesMaster = package.find(main->target)->name;
            if (notesMaster && !m_.target.hasNotesMaster()) {
                if (!SlideParts::themeOf(source, *notesMaster))
                    throw AutomationError("the notes master has no theme", source.displayName(), *notesMaster);
                PartCopier::verifyClosure(source, *notesMaster, m_.import.verifiedParts);
            }
            // No notes master to show the notes page: it stays behind, with
            // what it would bring along (pictures, say).
            if (!notesMaster && !m_.target.hasNotesMaster())
                m_withoutNotes = true;
        } catch (const AutomationError&) {
            m_withoutNotes = true;
        }
    }
    // The notes page was checked above, or is left out.
    PartCopier::verifyClosure(source, m_.sourceSlide, m_.import.verifiedParts, notes ? notes->target : std::string());
    // Noted while the slide is parsed: the colour and background steps after the paste ask for it.
    source.look(m_.sourceSlide);
    if (auto layout = SlideParts::layoutOf(source, m_.sourceSlide))
        m_.sourceLayout = *layout;
    m_layout = SlidePaster::destinationLayout(m_.output, source, m_.sourceLayout, m_.sourceSlide);
    PlaceholderAnchors::prepare(m_.output, m_layout);

    const Relationships& mainRels = package.rels(source.mainPart());
    auto presentationPart = [&](std::string_view type) -> std::optional<std::string> {
        const Relationship* rel = mainRels.firstOfType(type);
        if (!rel || rel->external || !package.find(rel->target))
            return std::nullopt;
        return package.find(rel->target)->name;
    };
    const std::pair<std::string_view, std::string_view> presentationParts[] = {
        {reltype::comments, reltype::commentAuthors},
        {reltype::modernComments, reltype::authors},
    };
    for (const auto& [slideType, listType] : presentationParts) {
        if (slideRels.firstOfType(slideType)) {
            if (auto list = presentationPart(listType))
                source.xmlView(*list);
        }
    }
    if (auto styles = presentationPart(reltype::tableStyles))
        source.xmlView(*styles);
}

void Paste::copyClosure()
{
    m_copier = std::make_unique<PartCopier>(m_.source, m_.output, m_.target);
    m_copier->setDecider([this](const Part& owner, const Relationship& rel) { return decide(owner, rel); });
    m_copier->copy(m_.sourceSlide, m_.outputSlide);
    m_.copiedParts = m_copier->copiedParts();
}

void Paste::completeRelationships()
{
    Package& package = m_.output.package();
    Relationships& slideRels = package.rels(m_.outputSlide);
    if (!slideRels.firstOfType(reltype::slideLayout))
        slideRels.add(reltype::slideLayout, SlidePaster::destinationLayout(m_.output, m_.source, std::string(), m_.sourceSlide));
    // Notes need their slide and the notes master (some producers leave out the back link).
    const Relationship* notes = slideRels.firstOfType(reltype::notesSlide);
    if (!notes)
        return;
    const std::string notesPart = notes->target;
    const std::string notesId = notes->id;
    Relationships& notesRels = package.rels(notesPart);
    if (!notesRels.firstOfType(reltype::slide))
        notesRels.add(reltype::slide, m_.outputSlide);
    if (notesRels.firstOfType(reltype::notesMaster))
        return;
    std::optional<std::string> notesMaster;
    const Package& sourcePackage = m_.source.package();
    if (const Relationship* rel = sourcePackage.rels(m_.source.mainPart()).firstOfType(reltype::notesMaster);
        rel && !rel->external && sourcePackage.find(rel->target))
        notesMaster = m_.target.notesMasterFor(m_.source, sourcePackage.find(rel->target)->name);
    if (notesMaster) {
        notesRels.add(reltype::notesMaster, *notesMaster);
    } else {
        // A notes page without any notes master cannot be shown: leave it out.
        slideRels.remove(notesId);
        package.remove(notesPart);
    }
}

void Paste::fixSlideXml()
{
    SlideFixups fixups;
    fixups.apply(m_.output, m_.outputSlide, m_.creationId, m_.import);
    m_customShowLinks = fixups.customShowLinks;
    m_.target.importTableStyles(m_.source, fixups.tableStyles);
    for (const std::string& comments : m_modernComments)
        m_.target.adoptModernComments(m_.source, comments, m_.slideId, m_.creationId);
    renewShapeCreationIds();
}

// A slide pasted a second time (its deck opened twice, say) brings the GUIDs
// of its shapes a second time: the copy's shapes get new ones, and the
// comments anchored to them follow.
void Paste::renewShapeCreationIds()
{
    PresentationDocument& output = m_.output;
    auto& claimed = output.shapeCreationIds();
    if (!claimed) {
        claimed.emplace();
        for (const SlideRef& slide : output.slides()) {
            if (slide.part != m_.outputSlide && output.package().find(slide.part))
                ShapeCreationIds::collect(output.xmlView(slide.part)->document_element(), *claimed);
        }
    }
    // Most slides come once: their GUIDs are only noted.
    std::set<std::string> own;
    ShapeCreationIds::collect(output.xmlView(m_.outputSlide)->document_element(), own);
    if (std::none_of(own.begin(), own.end(), [&](const std::string& guid) { return claimed->count(guid) > 0; })) {
        claimed->insert(own.begin(), own.end());
        return;
    }
    pugi::xml_document xml = output.readXml(m_.outputSlide);
    const auto replaced = ShapeCreationIds::claim(xml.document_element(), *claimed, output.session().ids());
    if (replaced.empty())
        return;
    output.writeXml(m_.outputSlide, std::move(xml));
    for (const std::string& comments : m_modernComments) {
        if (!output.package().find(comments))
            continue;
        pugi::xml_document anchors = output.readXml(comments);
        if (ShapeCreationIds::renameAnchors(anchors.document_element(), replaced))
            output.writeXml(comments, std::move(anchors));
    }
}

// A pasted slide takes the output's formatting, its background included: its
// own background is put aside (its pictures stay related) until keep-source
// formatting asks for it back.
void Paste::followMasterBackground()
{
    pugi::xml_document xml = m_.output.readXml(m_.outputSlide);
    pugi::xml_node background = backgroundElement(xml);
    if (!background) {
        m_.output.package().keepParsed(m_.outputSlide, std::move(xml));
        return;
    }
    pugi::xml_document aside;
    pugi::xml_node holder = aside.append_child("p:holder");
    holder.append_attribute("xmlns:p").set_value(std::string(ns::presentationML).c_str());
    holder.append_attribute("xmlns:a").set_value(std::string(ns::drawingML).c_str());
    holder.append_attribute("xmlns:r").set_value(std::string(ns::officeRels).c_str());
    Xml::importNode(holder, background);
    m_ownBackground = Xml::serialize(aside);
    background.parent().remove_child(background);
    m_.output.writeXml(m_.outputSlide, std::move(xml));
}

void Paste::listSlide()
{
    PresentationDocument& output = m_.output;
    const std::string relId = output.package().rels(output.mainPart()).add(reltype::slide, m_.outputSlide);
    pugi::xml_node list = output.presentationChild("sldIdLst", true);
    pugi::xml_node entry = list.append_child(output.pName("sldId").c_str());
    entry.append_attribute("id").set_value(m_.slideId);
    entry.append_attribute(output.rName("id").c_str()).set_value(relId.c_str());
    output.slideAppended(SlideRef{m_.outputSlide, m_.slideId, relId});
}

void Paste::record()
{
    PastedSlide record;
    record.part = m_.outputSlide;
    record.sourceSerial = m_.source.serial();
    record.sourceSlide = m_.sourceSlide;
    record.sourceLayout = m_.sourceLayout;
    record.hasCustomShowLinks = m_customShowLinks;
    record.ownBackground = m_ownBackground;
    record.placeholders = std::move(m_.placeholders);
    count();
    m_.target.recordPaste(record, m_.import);
    Package& package = m_.output.package();
    for (const Jump& jump : m_jumps) {
        if (auto owner = m_copier->copied(jump.owner)) {
            // The target may have been this very paste (a notes page's link).
            if (auto done = m_.import.slides.find(PartNames::fold(jump.target)); done != m_.import.slides.end()) {
                package.rels(*owner).retarget(jump.relId, done->second);
                m_.target.notes().of(m_.source).jumpsRepointed++;
            } else
                m_.target.addPendingJump(*owner, jump.relId, m_.source.serial(), jump.target);
        }
    }
}

// What the paste carried, for the merge notes of its source.
void Paste::count()
{
    MergeNotes::Counts& counts = m_.target.notes().of(m_.source);
    const Package& output = m_.output.package();
    if (output.rels(m_.outputSlide).firstOfType(reltype::notesSlide))
        ++counts.notesPages;
    counts.oleObjects += m_.scan.oleObjects;
    for (const auto& [sourcePart, outputPart] : m_copier->copiedParts()) {
        const Part* part = m_.source.package().find(sourcePart);
        if (part && (part->contentType.rfind("audio/", 0) == 0 || part->contentType.rfind("video/", 0) == 0))
            counts.media.insert(sourcePart);
    }
    counts.jumpsRepointed += m_jumpsRepointed;
    const std::set<std::string> embedded = embeddedFonts(m_.source);
    for (const std::string& font : fontsOfSlide(m_.source, m_.sourceSlide, m_.scan, m_.target.notes().designFonts)) {
        if (!embedded.count(font))
            counts.fontsNotEmbedded.insert(font);
    }
}

} // namespace

std::string SlidePaster::paste(PresentationDocument& output, const ClipboardSlide& copied)
{
    if (!copied.document)
        throw AutomationError("there is nothing to paste: no slide was copied", output.displayName());
    PresentationDocument& source = *copied.document;
    const Part* found = source.package().find(copied.slidePart);
    if (!found)
        throw AutomationError("the copied slide is missing", source.displayName(), copied.slidePart);

    MergeTarget& target = output.mergeTarget();
    PasteContext context{source, output, target, target.importFrom(source)};
    context.sourceSlide = found->name;
    context.sourceSize = source.slideSize();
    context.outputSize = output.slideSize();
    Paste paste(context);
    paste.preflight();
    // The output takes the handout master of the first source that has one.
    HandoutMaster::carry(output, source);

    std::uint32_t wantedCreationId = 0;
    {
        const auto xml = source.xmlView(context.sourceSlide);
        if (pugi::xml_node creation = SlideParts::creationId(xml->document_element()))
            wantedCreationId = creation.attribute("val").as_uint();
        context.scan = scanSlide(xml->document_element());
    }
    context.slideId = target.allocateSlideId();
    context.creationId = wantedCreationId ? target.claimCreationId(wantedCreationId) : 0;
    context.outputSlide = output.package().freeName("/ppt/slides/slide", ".xml");

    paste.copyClosure();
    paste.completeRelationships();
    paste.fixSlideXml();
    // Before fitting, so that frames taken from the source are fitted with the slide.
    PlaceholderAnchors::anchor(source, context.sourceLayout, output, context.outputSlide, context.placeholders);
    SlideFitting::fitCopiedParts(source, output, context.copiedParts);
    paste.followMasterBackground();
    paste.listSlide();
    paste.record();
    return context.outputSlide;
}

} // namespace tavisk
