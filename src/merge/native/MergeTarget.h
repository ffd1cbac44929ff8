#pragma once

#include "merge/native/BlankTemplate.h"
#include "merge/native/MergeNotes.h"
#include "merge/native/PlaceholderAnchors.h"
#include "merge/native/SectionList.h"
#include "merge/native/SlideParts.h"
#include "merge/package/Package.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavisk {

class PresentationDocument;

// What the output keeps about one source presentation it received slides from.
struct SourceImport {
    std::uint64_t serial = 0;
    std::string fileStem;
    std::string file; // as it was opened
    bool hasMacroProject = false;
    bool macroProjectCarried = false; // its project is the output's (an output holds one)

    struct Section {
        std::string name;
        std::string guid; // given when the sections are first written
    };
    bool hasSections = false;
    std::vector<Section> sections;
    std::string fileSectionGuid; // of the section named after the file, for its slides outside any section
    std::map<std::string, int> sectionOfSlide; // folded source slide -> section index

    struct CustomShow {
        std::string name;
        std::uint32_t outputId = 0;
        std::vector<std::string> sourceSlides; // folded source slide parts
    };
    std::vector<CustomShow> customShows;
    std::map<std::uint32_t, std::uint32_t> customShowIds; // source id -> output id

    std::map<std::string, std::string> slides;             // folded source slide -> output slide
    std::map<std::string, std::string> destinationLayouts; // folded source layout -> output layout
    std::map<std::string, LayoutInfo> sourceLayouts;       // folded source layout -> as read
    // Layout choices that rested on a slide's placeholders: folded source layout and
    // the placeholders -> output layout.
    std::map<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>, std::string> placeholderLayouts;
    std::map<std::string, std::string> keptLayouts;        // folded source layout -> imported output layout
    std::map<std::string, std::string> keptMasters;        // folded source master -> imported output master
    std::map<std::string, std::string> legacyAuthors;      // source comment author id -> output author id
    std::set<std::string> verifiedParts;                   // folded source parts known to read well
};

// One slide the output received by a paste.
struct PastedSlide {
    std::string part;
    std::uint64_t sourceSerial = 0;
    std::string sourceSlide;
    std::string sourceLayout;
    bool hasCustomShowLinks = false;
    // The slide's own background as it arrived (stand-alone XML), put aside so
    // that the pasted slide follows the master; SetFollowMasterBackground(false)
    // brings it back unchanged.
    std::string ownBackground;
    // Its placeholders as they arrived, before they were anchored on the output's design.
    PlaceholderAnchors::Originals placeholders;
};

// The state of a merge into an output document: what was imported from which
// source, ids handed out, shared media, links still waiting for their target.
// The paste, design import and save steps all go through it, so each rule has
// one place.
class MergeTarget {
public:
    explicit MergeTarget(PresentationDocument& output);

    PresentationDocument& output() { return m_output; }

    // The import record of a source, made by its first paste: a new output
    // takes the first source's slide size unless one was set, and the source's
    // sections, custom shows, embedded fonts and macro project are registered.
    SourceImport& importFrom(PresentationDocument& source);
    SourceImport* findImport(std::uint64_t serial);

    // Sets the slide size of a new output before its first paste; the sources'
    // sizes no longer change it and their slides are fitted into it.
    void setSlideSize(SlideSize size);

    // Output layouts as read for choosing one for a pasted slide, by folded part
    // name; layout parts of the output are written once and not changed after.
    std::map<std::string, LayoutInfo> layoutInfos;
    // Output layouts as read for anchoring the placeholders of pasted slides, by folded part name.
    std::map<std::string, std::shared_ptr<const PlaceholderAnchors::Design>> anchorDesigns;

    std::uint32_t allocateSlideId();
    std::uint32_t allocateMasterOrLayoutId();
    // Returns `wanted` when no slide of the output uses it yet, else a new value.
    std::uint32_t claimCreationId(std::uint32_t wanted);
    // The same for slide masters and layouts, which have an id space of their own.
    std::uint32_t claimDesignCreationId(std::uint32_t wanted);

    // The output copy of a media or font part: identical bytes are stored once.
    std::string sharedCopy(const Package& source, const Part& part);

    // The output's notes master; the source's is imported when there is none yet.
    // Throws AutomationError, before anything is imported, when the source's
    // has no theme or cannot be read.
    std::optional<std::string> notesMasterFor(PresentationDocument& source, const std::string& sourceNotesMaster);
    bool hasNotesMaster() const { return !m_notesMaster.empty(); }

    // Copies the legacy comment part of a source slide into the output, with
    // authors merged by name and initials and comment numbers renumbered.
    std::string copyLegacyComments(PresentationDocument& source, SourceImport& import, const std::string& sourcePart);
    // Rewrites a copied modern comment part for its new slide id and creation id,
    // with its authors merged into the output's author list.
    void adoptModernComments(PresentationDocument& source, const std::string& outputPart, std::uint32_t slideId,
                             std::uint32_t creationId);

    // Copies custom table styles a slide uses into the output's tableStyles.xml.
    void importTableStyles(PresentationDocument& source, const std::vector<std::string>& styleIds);

    void recordPaste(const PastedSlide& slide, SourceImport& import);
    // The background a pasted slide arrived with, when it was put aside.
    const std::string* setAsideBackground(const std::string& outputSlide) const;
    const PastedSlide* pasted(const std::string& outputSlide) const;

    // A slide jump whose target slide has not arrived (yet).
    void addPendingJump(const std::string& outputPart, const std::string& relId, std::uint64_t serial,
                        const std::string& sourceSlide);

    // Keep-source formatting of text the design does not style (text boxes,
    // tables): the first source's presentation-wide text defaults become the
    // output's; slides of a source with other defaults get them written into
    // their own text.
    void carryTextDefaults(PresentationDocument& source, const std::string& outputSlide);

    // Lists a slide master in presentation.xml with a new id.
    void addMaster(const std::string& masterPart);

    // Imported designs by content key (DesignImporter::designKey).
    const std::string* designPart(const std::string& key) const;
    void registerDesign(const std::string& key, const std::string& part);

    // The sections the output would be saved with now: an edited list, else
    // the sources' sections, else those presentation.xml lists.
    std::vector<tavisk::Section> sections();
    // The section list for editing; once asked for, it is the one saved, and
    // slides added later join its last section.
    std::vector<SectionStart>& editSections();
    // A slide the output made itself (a title slide) was appended.
    void addOwnSlide(const std::string& part);

    // Slides pasted from a source file that was changed or replaced since it
    // was opened cannot be saved as they were read: before a save they leave
    // the output, with the layouts and masters only such parts made, and are
    // noted against their source (kNoteSlidesDropped). Nothing changes when
    // what stays would still need a part of such a file (a notes master, a base
    // deck's part): the save then fails on it.
    void dropSlidesOfChangedFiles();
    void prepareSave(SaveOverlay& overlay);
    // Notes the sources whose macro project a save in a macro-free format leaves
    // out, and the output's own project (an opened base deck's), under the file
    // the output was opened from.
    void noteMacroProjects(bool macroFormat);

    // What happened to the slides of each source, for Presentation.TakeNotes.
    MergeNotes& notes() { return m_notes; }

private:
    struct PendingJump {
        std::string outputPart;
        std::string relId;
        std::uint64_t serial;
        std::string sourceSlide; // folded
    };

    void adoptSize(PresentationDocument& source);
    void readSections(PresentationDocument& source, SourceImport& import);
    void readCustomShows(PresentationDocument& source, SourceImport& import);
    void importEmbeddedFonts(PresentationDocument& source);
    // True when the source's macro project became the output's.
    bool importMacroProject(PresentationDocument& source);
    // The sections the output's slides fall into, in order, before any edit: a
    // pasted slide's come from its source, the output's own slides (of a base
    // deck) keep theirs, and a title slide the output made goes with the slides
    // after it. Empty when neither the output nor any source has sections.
    std::vector<tavisk::Section> sourceSections();
    void slideAppended(const std::string& part);
    void writeSections();
    void writeCustomShows();
    void stripDeadLinks(SaveOverlay& overlay);
    // Pictures of set-aside backgrounds the saved slide does not show.
    void dropUnusedBackgroundPictures(SaveOverlay& overlay);
    pugi::xml_document& partDocument(const std::string& part);
    std::string presentationLevelPart(std::string_view relType, const char* name, std::string_view contentType,
                                      const std::string& emptyXml);

    void readOwnSections();
    void noteOwnMedia();

    PresentationDocument& m_output;
    // What the output held before its first paste (an opened base deck): its
    // slides, their sections and its custom shows stay as they were.
    std::set<std::uint32_t> m_ownSlides;
    std::vector<SourceImport::Section> m_ownSections;
    std::map<std::uint32_t, int> m_ownSectionOfSlide; // slide id -> section index
    std::set<std::uint32_t> m_ownCustomShows;
    std::set<std::string> m_ownCustomShowNames;
    std::map<std::uint64_t, SourceImport> m_imports;
    std::vector<std::uint64_t> m_importOrder;
    std::vector<PastedSlide> m_pasted;
    std::vector<PendingJump> m_pendingJumps;
    std::optional<std::vector<SectionStart>> m_editedSections;
    std::set<std::string> m_madeSlides; // folded parts of slides the output made (title slides)

    std::uint32_t m_nextSlideId = 256;
    std::uint64_t m_nextMasterId = 2147483648ull;
    std::uint32_t m_nextCustomShowId = 0;
    std::set<std::uint32_t> m_creationIds;
    std::set<std::uint32_t> m_designCreationIds;
    bool m_sizeAdopted = false;
    bool m_macroProjectTaken = false;
    // The file the output was opened from (a base deck), when it brought a macro project of its own.
    std::string m_ownMacroProjectFile;
    bool m_textDefaultsDecided = false;
    struct TextDefaultCarryState;
    // Source serial -> how its text defaults are carried; null when they are the output's.
    std::map<std::uint64_t, std::shared_ptr<TextDefaultCarryState>> m_textDefaultCarries;
    std::string m_notesMaster;
    MergeNotes m_notes;

    // Media stored once: (size, crc) -> output parts with that key.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::vector<std::string>> m_shared;
    // The same bytes in other sources, for a part stored once (folded output
    // part -> their data): what the part is written from when its own source
    // file changed.
    std::map<std::string, std::vector<PartData>> m_sharedElsewhere;

    // Parsed presentation-level parts the merge edits (tableStyles, comment authors, authors).
    std::map<std::string, pugi::xml_document> m_partDocuments;
    std::map<std::string, std::uint32_t> m_authorLastIdx; // output legacy author id -> last idx
    std::map<std::string, std::string> m_designs;          // design key -> output master or layout
};

} // namespace tavisk
