/*
 * Reads, removes and materialises a slide's own p:bg. effectiveOwner walks from the slide to its
 * layout and then to its master. ensureOwnBackground first restores a background a merge target
 * set aside for a pasted slide. Otherwise it copies the owner's p:bg into the slide, or writes a
 * default scheme-colour reference when the owner has none. Any relationship-id attributes in the
 * copy are re-pointed at new relationships of the slide. Every change reads the part's XML, edits
 * it and stores it back through writeXml.
 */
#include "merge/native/SlideBackground.h"

#include "merge/native/MergeTarget.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Namespaces.h"
#include "merge/package/Xml.h"

namespace tavisk {

pugi::xml_node backgroundElement(const pugi::xml_document& xml)
{
    return Xml::child(Xml::child(xml.document_element(), ns::presentationML, "cSld"), ns::presentationML, "bg");
}

bool SlideBackground::hasOwnBackground(const PresentationDocument& document, const std::string& slide)
{
    // Answered from the document's look of the part, not by reading its XML here.
    return document.look(slide).ownBackground;
}

void SlideBackground::removeOwnBackground(PresentationDocument& document, const std::string& slide)
{
    pugi::xml_document xml = document.readXml(slide);
    pugi::xml_node background = backgroundElement(xml);
    // Nothing is written when the slide has no p:bg.
    if (!background)
        return;
    background.parent().remove_child(background);
    document.writeXml(slide, std::move(xml));
}

std::string SlideBackground::effectiveOwner(const PresentationDocument& document, const std::string& slide)
{
    if (hasOwnBackground(document, slide))
        return slide;
    const auto layout = SlideParts::layoutOf(document, slide);
    // The layout counts only when it has a p:bg of its own.
    if (layout && hasOwnBackground(document, *layout))
        return *layout;
    // The master is taken without checking its p:bg. With no readable layout or master, the slide
    // itself is returned, which ensureOwnBackground treats as nothing to copy.
    const auto master = layout ? SlideParts::masterOf(document, *layout) : std::nullopt;
    return master ? *master : slide;
}

void SlideBackground::ensureOwnBackground(PresentationDocument& document, const std::string& slide)
{
    if (hasOwnBackground(document, slide))
        return;
    // A pasted slide gets back the background it arrived with, exactly.
    if (const MergeTarget* target = document.mergeTargetIfAny()) {
        if (const std::string* aside = target->setAsideBackground(slide)) {
            pugi::xml_document stored;
            // The stored text's root wraps the p:bg; its first child goes before p:cSld's first
            // child, where p:bg belongs.
            stored.load_string(aside->c_str());
            pugi::xml_document xml = document.readXml(slide);
            pugi::xml_node common = Xml::child(xml.document_element(), ns::presentationML, "cSld");
            Xml::importNode(common, stored.document_element().first_child(), common.first_child());
            document.writeXml(slide, std::move(xml));
            return;
        }
    }
    const std::string owner = effectiveOwner(document, slide);
    // Only reached here when neither layout nor master could be resolved.
    if (owner == slide)
        return;
    const auto ownerXml = document.xmlView(owner);
    const pugi::xml_node inherited = backgroundElement(*ownerXml);
    pugi::xml_document xml = document.readXml(slide);
    pugi::xml_node common = Xml::child(xml.document_element(), ns::presentationML, "cSld");
    pugi::xml_node copy;
    if (inherited) {
        // p:bg is the first child of p:cSld.
        copy = Xml::importNode(common, inherited, common.first_child());
    } else {
        // Builds p:bg > p:bgRef idx="1001" > a:schemeClr val="bg1", with names qualified against
        // the namespaces in scope at p:cSld.
        const std::string bg = Xml::qualify(common, ns::presentationML, "bg", "p");
        copy = common.prepend_child(bg.c_str());
        pugi::xml_node reference = copy.append_child(Xml::qualify(common, ns::presentationML, "bgRef", "p").c_str());
        reference.append_attribute("idx").set_value("1001");
        reference.append_child(Xml::qualify(common, ns::drawingML, "schemeClr", "a").c_str()).append_attribute("val").set_value("bg1");
    }
    // Pictures of the inherited background are related from the slide too.
    Package& package = document.package();
    // A generated default carries no relationship ids, so this walk only changes a copied p:bg.
    Xml::forEachElement(copy, [&](pugi::xml_node element) {
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view prefix = Xml::prefixOf(attribute.name());
            // Skips unprefixed attributes and namespace declarations; only attributes in the
            // office relationships namespace hold ids of the owner's relationships.
            if (prefix.empty() || prefix == "xmlns" || Xml::namespaceOf(element, attribute) != ns::officeRels)
                continue;
            const Relationship* rel = package.rels(owner).byId(attribute.value());
            // An id the owner does not define is left as it is.
            if (!rel)
                continue;
            // The slide gets a relationship of the same type and target, external or not, and the
            // attribute takes the slide's new id.
            const std::string id = rel->external ? package.rels(slide).addExternal(rel->type, rel->target)
                                                 : package.rels(slide).add(rel->type, rel->target);
            attribute.set_value(id.c_str());
        }
        return true;
    });
    document.writeXml(slide, std::move(xml));
}

} // namespace tavisk
