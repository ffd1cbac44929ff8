/*
 * Copies a source's handout master into the output at most once per output: the first source whose
 * handout master resolves to a handout-master part, has a theme and passes the closure check
 * supplies it, and later calls return that part unchanged. The copy goes through PartCopier under
 * the output's merge target, its copied parts are fitted to the output's notes size, and the
 * presentation part then gets a relationship and a single-entry handoutMasterIdLst.
 */
#include "merge/native/HandoutMaster.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/PartCopier.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideFitting.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"

#include <string_view>

namespace tavisk {

namespace {

constexpr std::string_view handoutMasterType = "application/vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml";

// The handout master a document's presentation part relates to, if it is there.
std::optional<std::string> handoutMasterOf(const PresentationDocument& document)
{
    const Package& package = document.package();
    const Relationship* rel = package.rels(document.mainPart()).firstOfType(reltype::handoutMaster);
    // External or broken relationships, and targets of another content type, count as no handout
    // master, so a source pointing at the wrong part is passed over.
    if (!rel || rel->external || rel->broken())
        return std::nullopt;
    const Part* part = package.find(rel->target);
    if (!part || part->contentType != handoutMasterType)
        return std::nullopt;
    return part->name;
}

} // namespace

std::optional<std::string> HandoutMaster::carry(PresentationDocument& output, PresentationDocument& source)
{
    // An output that already has one keeps it, which is what makes the first source win.
    if (auto own = handoutMasterOf(output))
        return own;
    const auto sourceMaster = handoutMasterOf(source);
    if (!sourceMaster || !SlideParts::themeOf(source, *sourceMaster))
        return std::nullopt;
    MergeTarget& target = output.mergeTarget();
    try {
        // A master whose reachable parts fail the check is dropped; no part has been copied and no
        // relationship added at this point.
        PartCopier::verifyClosure(source, *sourceMaster, target.importFrom(source).verifiedParts);
    } catch (const AutomationError&) {
        return std::nullopt;
    }
    Package& package = output.package();
    // freeName yields a name under /ppt/handoutMasters that the package does not use yet.
    const std::string name = package.freeName("/ppt/handoutMasters/handoutMaster", ".xml");
    PartCopier copier(source, output, target);
    copier.copy(*sourceMaster, name);
    copier.holdXmlInMemory();
    // Handouts are printed on the notes page: fitted to the output's notes size.
    SlideFitting::fitCopiedParts(source, output, copier.copiedParts());
    const std::string relId = package.rels(output.mainPart()).add(reltype::handoutMaster, name);
    pugi::xml_node list = output.presentationChild("handoutMasterIdLst", true);
    // Clearing the list before appending keeps exactly one handoutMasterId, referring to the
    // relationship just added.
    list.remove_children();
    list.append_child(output.pName("handoutMasterId").c_str()).append_attribute(output.rName("id").c_str()).set_value(relId.c_str());
    return name;
}

} // namespace tavisk
