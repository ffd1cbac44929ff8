#pragma once

#include "merge/package/Package.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavisk {

class PresentationDocument;
class MergeTarget;

// What to do with one relationship met while copying.
struct RelationshipDecision {
    enum class Kind {
        Generic, // share or clone by the copier's own rule
        Target,  // point at an output part the caller chose; nothing is copied
        CloneAs, // copy the target under the name the caller chose
        Drop,    // leave the relationship out and remove references to it
    };
    Kind kind = Kind::Generic;
    std::string part;

    static RelationshipDecision generic() { return {}; }
    static RelationshipDecision target(std::string part) { return {Kind::Target, std::move(part)}; }
    static RelationshipDecision cloneAs(std::string part) { return {Kind::CloneAs, std::move(part)}; }
    static RelationshipDecision drop() { return {Kind::Drop, {}}; }
};

// Copies a part of a source document into the output with the closure of
// everything its relationships reach. The rule is generic: media and fonts are
// shared (identical bytes are stored once in the output), every other internal
// target is cloned with its own closure and content type, whatever its type,
// and external targets are kept as they are. Relationship ids are kept, so the
// XML of a copied part needs no change. The caller maps the relationships that
// must not be copied (layouts, masters, notes master, slide jumps) through
// `decide`.
class PartCopier {
public:
    using Decider = std::function<RelationshipDecision(const Part& owner, const Relationship& rel)>;

    PartCopier(PresentationDocument& source, PresentationDocument& output, MergeTarget& target);

    void setDecider(Decider decide) { m_decide = std::move(decide); }

    // Copies `sourcePart` as `outputPart` and everything it reaches.
    void copy(const std::string& sourcePart, const std::string& outputPart);

    // Makes the XML parts this run copied bytes of the output instead of
    // entries of the source file. Designs are taken up by the slides of later
    // sources: they must not depend on one source file staying as it was read.
    void holdXmlInMemory();

    // The output part a source part was copied to in this copier's run, if any.
    std::optional<std::string> copied(const std::string& sourcePart) const;
    // Every part of this run: folded source part -> output part.
    const std::map<std::string, std::string>& copiedParts() const { return m_copied; }

    // Reads every part `root` reaches (layouts, masters and other slides
    // excepted: those are mapped, not copied), XML parsed and other parts checked
    // against their zip headers' sizes and CRC, and throws AutomationError naming
    // the first that is broken, so that nothing is copied from a damaged closure.
    // Parts in `checked` are skipped; checked parts are added to it. The walk
    // does not enter `leaveOut` (a slide's notes page, checked on its own).
    static void verifyClosure(const PresentationDocument& source, const std::string& root, std::set<std::string>& checked,
                              const std::string& leaveOut = {});

    // A free output name in the source part's folder, shaped like its name.
    static std::string cloneName(Package& output, const std::string& sourcePart);
    // True for relationship types whose targets are stored once and shared: media and fonts.
    static bool isShared(const Relationship& rel);

private:
    void copyOne(const std::string& sourcePart, const std::string& outputPart);
    std::string targetFor(const Relationship& rel, const Part& targetPart);
    bool sourceIsOffice2007();

    PresentationDocument& m_source;
    PresentationDocument& m_output;
    MergeTarget& m_target;
    Decider m_decide;
    std::map<std::string, std::string> m_copied; // folded source part -> output part
    std::vector<std::pair<std::string, std::string>> m_queue;
    std::size_t m_count = 0;
    std::optional<bool> m_office2007; // read from the source's app.xml when a chart is met
};

// True for content types of parts that stand in the presentation's structure
// (slides, notes pages, layouts, masters): they are never copied as something
// a part depends on.
bool isStructuralPart(std::string_view contentType);

// Removes references to relationship ids from an XML part: hyperlink elements
// go (their text stays), other attributes are dropped.
void removeRelationshipReferences(pugi::xml_node root, const std::vector<std::string>& ids);

// Repairs a package kept as a whole (an opened base deck) the way copied parts
// are repaired: relationships of its parts whose target part is missing are
// left out, with the references to them in the part's XML. The parts listed in
// `leaveAlone` (the presentation part, whose lists have rules of their own) keep theirs.
void dropDanglingRelationships(Package& package, const std::set<std::string>& leaveAlone);

} // namespace tavisk
