#pragma once

#include "merge/native/BlankTemplate.h"
#include "merge/native/DocumentProperties.h"
#include "merge/package/Package.h"

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavisk {

class NativeSession;
class MergeTarget;

struct SlideRef {
    std::string part;  // "/ppt/slides/slide3.xml"
    std::uint32_t id = 0;
    std::string relId; // in presentation.xml.rels
};

// One presentation held by the native backend: its package and its live
// presentation.xml. Sources and the output are both documents; the output
// also carries the state of the merge into it (MergeTarget).
class PresentationDocument {
public:
    PresentationDocument(NativeSession& session, std::shared_ptr<Package> package, std::filesystem::path file);
    ~PresentationDocument();

    NativeSession& session() const { return m_session; }
    // A number no other document of this process has; identifies a source to the output.
    std::uint64_t serial() const { return m_serial; }
    Package& package() { return *m_package; }
    const Package& package() const { return *m_package; }
    const std::string& mainPart() const { return m_mainPart; }
    // Where the document came from or was last saved (empty for a new one).
    const std::filesystem::path& file() const { return m_file; }
    void setFile(std::filesystem::path file) { m_file = std::move(file); }
    // The file the document was opened from, kept when it is saved under another name.
    const std::filesystem::path& openedFrom() const { return m_openedFrom; }
    std::string displayName() const;

    // presentation.xml, kept parsed while the document lives.
    pugi::xml_node root() { return m_presentation.document_element(); }
    pugi::xml_node root() const { return m_presentation.document_element(); }
    const pugi::xml_document& presentationXml() const { return m_presentation; }

    std::vector<SlideRef> slides() const;
    // The same list one entry at a time (index from 0).
    std::size_t slideCount() const;
    std::optional<SlideRef> slideAt(std::size_t index) const;
    // To be called whenever the slide list or its relationships change.
    void slideListChanged() { m_slideList.reset(); }
    // To be called instead when `slide` was added as the list's last entry:
    // a list already read is kept and grows by it.
    void slideAppended(SlideRef slide)
    {
        if (m_slideList)
            m_slideList->push_back(std::move(slide));
    }
    SlideSize slideSize() const;
    SlideSize notesSize() const;
    void setSlideSize(SlideSize size);
    void setNotesSize(SlideSize size);
    std::int32_t firstSlideNumber() const;
    void setFirstSlideNumber(std::int32_t number);

    // The child of p:presentation with that local name; created in schema
    // order when `create` is set and it is missing.
    pugi::xml_node presentationChild(std::string_view local, bool create);
    // Puts the children of p:presentation into schema order.
    void orderPresentationChildren();
    // Qualified name for a PresentationML element inside presentation.xml.
    std::string pName(std::string_view local) const;
    std::string rName(std::string_view local) const;

    // Reads / writes an XML part of this document's package.
    pugi::xml_document readXml(const std::string& part) const { return m_package->readXml(part); }
    // The part parsed for reading only, shared with other readers (see Package::xmlView).
    std::shared_ptr<const pugi::xml_document> xmlView(const std::string& part) const { return m_package->xmlView(part); }
    void writeXml(const std::string& part, const pugi::xml_document& doc) { m_package->writeXml(part, doc); }
    void writeXml(const std::string& part, pugi::xml_document&& doc) { m_package->writeXml(part, std::move(doc)); }

    // Serialises presentation.xml into the package.
    void commitPresentationXml();

    // The merge state of an output document, made on first use.
    MergeTarget& mergeTarget();
    MergeTarget* mergeTargetIfAny() { return m_mergeTarget.get(); }
    // Slides summed up for app.xml while their parsed parts were at hand.
    const std::shared_ptr<DocumentProperties::SlideSummaries>& slideSummaries() const { return m_slideSummaries; }

    // What a slide layout contributes to the colours of its slides (theme colours,
    // master colour map, layout override), by folded layout part; filled on demand.
    // Layout parts are never rewritten in place, so an entry stays true.
    std::map<std::string, std::string>& layoutColourKeys() { return m_layoutColourKeys; }
    // What the colour and background steps ask of a slide or layout, read once
    // and kept until the part changes.
    struct Look {
        std::string colourOverride; // its p:clrMapOvr mapping, serialised; empty when it follows the master
        bool ownBackground = false; // a p:bg of its own
    };
    const Look& look(const std::string& part) const;

    // The GUIDs of the shapes on this document's slides (a16:creationId, upper
    // case), read at the first paste into it and kept up to date by pastes.
    std::optional<std::set<std::string>>& shapeCreationIds() { return m_shapeCreationIds; }

    // True for a document made by Presentations.Add.
    bool isNew() const { return m_isNew; }
    void markNew() { m_isNew = true; }

private:
    const std::vector<SlideRef>& slideList() const;

    NativeSession& m_session;
    std::shared_ptr<Package> m_package;
    std::filesystem::path m_file;
    std::filesystem::path m_openedFrom;
    std::string m_mainPart;
    pugi::xml_document m_presentation;
    std::unique_ptr<MergeTarget> m_mergeTarget;
    std::shared_ptr<DocumentProperties::SlideSummaries> m_slideSummaries = std::make_shared<DocumentProperties::SlideSummaries>();
    std::map<std::string, std::string> m_layoutColourKeys;
    mutable std::map<std::string, std::pair<std::uint64_t, Look>> m_looks; // folded part -> (revision, look)
    std::optional<std::set<std::string>> m_shapeCreationIds;
    mutable std::optional<std::vector<SlideRef>> m_slideList;
    bool m_isNew = false;
    std::uint64_t m_serial = 0;
};

} // namespace tavisk
