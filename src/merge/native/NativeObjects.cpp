/*
 * Implements the native backend's application, presentation collection, presentation, page setup
 * and slide collection on top of a shared OpenPresentation record. The backend makes applications
 * that share one NativeSession. An application owns a NativePresentations holding every
 * presentation it opened or created, and each presentation hands out page setup, slides and
 * section objects that keep only the shared OpenPresentation. These objects call use() before
 * touching the document, so once a presentation is closed (by Close, by Quit or when the
 * application is destroyed) they throw instead. Quit and the destructor also end the conversion
 * batch and let go of the session's cached source archives.
 */
#include "merge/native/NativeObjects.h"

#include "log/FileAccess.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/NativeBackend.h"
#include "merge/native/NativeSections.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PdfCopy.h"
#include "merge/native/NativeSlide.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/PresentationFiles.h"
#include "merge/native/SlidePaster.h"
#include "merge/native/TitleSlide.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/Namespaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <tuple>

namespace tavisk {

// Accessors go through here. Once `closed` is set, this throws with the file's name, even though
// the document object is still alive through the shared pointer.
PresentationDocument& OpenPresentation::use() const
{
    if (closed)
        throw AutomationError("the presentation was closed", document->displayName());
    return *document;
}

NativeBackend::NativeBackend(NativeOptions options)
    : m_session(std::make_shared<NativeSession>(std::move(options)))
{
}

NativeBackend::~NativeBackend() = default;

std::unique_ptr<automation::Application> NativeBackend::createApplication()
{
    return std::make_unique<NativeApplication>(m_session);
}

// Sorts the file by what its bytes are, not by its extension alone. A .ppt or .pps name with
// legacy or other compound content returns at once. Compound content under any other name throws.
// Every other case is opened and read part by part.
void NativeBackend::checkSource(const std::filesystem::path& path)
{
    // A legacy presentation is only looked at: converting it would cost
    // LibreOffice's time for a file that is copied as it is.
    const InputKind kind = probeInput(path);
    std::string extension = path.extension().string();
    // Lowercased so that a name such as "Deck.PPT" also counts as legacy.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool legacyName = extension == ".ppt" || extension == ".pps";
    if (legacyName && (kind == InputKind::LegacyPresentation || kind == InputKind::OtherCompoundFile))
        return;
    if (!legacyName && (kind == InputKind::LegacyPresentation || kind == InputKind::OtherCompoundFile))
        throw AutomationError("not the presentation its name says: it is a PowerPoint 97-2003 file or another compound file, "
                              "not an Office Open XML package",
                              path.string());
    // Everything else is opened (the package directory, the main part, the
    // presentation's own XML) and read through: a copy of it is the output, so
    // every part of it must read well, as it must for a merge. The check runs
    // before any merge of the session and leaves the file closed (the session
    // would otherwise keep it open, and Windows lets nobody replace, rename or
    // remove an open file).
    struct Release {
        NativeSession& session;
        // The guard's destructor runs on every way out of the function, including the
        // DamagedPartError below, so the archive opened next is released whether the check passes
        // or fails.
        ~Release() { session.releaseSources(); }
    } release{*m_session};
    const std::shared_ptr<PresentationDocument> document = PresentationFiles::open(*m_session, path);
    const Package& package = document->package();
    try {
        package.rels("/");
        for (const Part* part : package.parts()) {
            package.rels(part->name);
            const std::string_view type = part->contentType;
            // Any "+xml" content type is parsed, such as one ending "presentationml.slide+xml",
            // and so is "application/xml". Every other part, a picture for instance, only has its
            // bytes verified. The size > 4 test keeps a type of exactly "+xml" from being parsed.
            if (type == "application/xml" || (type.size() > 4 && type.substr(type.size() - 4) == "+xml"))
                package.readXml(part->name);
            else
                package.verifyBytes(part->name);
        }
    } catch (const AutomationError& e) {
        // Re-raised as DamagedPartError, keeping the detail, file and part of the original error.
        throw DamagedPartError(e.detail(), e.file(), e.part());
    }
}

void NativeBackend::prepareSources(const std::vector<std::string>& paths, std::function<bool()> stopped)
{
    // The session starts a background conversion only when some of these paths are legacy files.
    m_session->prepareSources(paths, std::move(stopped));
}

NativeApplication::NativeApplication(std::shared_ptr<NativeSession> session)
    : m_session(session)
    , m_presentations(std::make_shared<NativePresentations>(std::move(session)))
{
}

NativeApplication::~NativeApplication()
{
    // closeAll marks each presentation's state closed, so objects still held elsewhere fail on
    // use. Then the batch is ended and the cached archives and clipboard are let go.
    m_presentations->closeAll();
    m_session->endBatch();
    m_session->releaseSources();
}

std::string NativeApplication::Caption() const
{
    return "Quarvel Tavisk presentation engine";
}

std::shared_ptr<automation::Presentations> NativeApplication::Presentations()
{
    // Objects handed out before Quit still exist, but their presentations were closed by closeAll.
    if (m_quit)
        throw AutomationError("the application has quit");
    return m_presentations;
}

void NativeApplication::UsePasswords(std::shared_ptr<SourcePasswords> passwords)
{
    m_presentations->usePasswords(std::move(passwords));
}

void NativeApplication::Quit()
{
    m_presentations->closeAll();
    // A stopped job's conversions end here, with LibreOffice.
    m_session->endBatch();
    m_session->releaseSources();
    m_quit = true;
}

NativePresentations::NativePresentations(std::shared_ptr<NativeSession> session)
    : m_session(std::move(session))
{
}

std::int32_t NativePresentations::Count() const
{
    return static_cast<std::int32_t>(m_items.size());
}

std::shared_ptr<automation::Presentation> NativePresentations::Item(std::int32_t index)
{
    // Indexes are 1-based: with 3 presentations, 1 to 3 are valid, and 0 or 4 throw.
    if (index < 1 || index > Count())
        throw AutomationError("there is no presentation " + std::to_string(index) + " (the application holds "
                              + std::to_string(Count()) + ")");
    return m_items[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<automation::Presentation> NativePresentations::Add(bool)
{
    // The window flag is ignored. The new document is appended, so it becomes the last item.
    auto presentation = std::make_shared<NativePresentation>(PresentationFiles::create(*m_session), *this);
    m_items.push_back(presentation);
    return presentation;
}

std::shared_ptr<automation::Presentation> NativePresentations::Open(const std::string& fileName, bool, std::optional<bool>)
{
    // Sources are never written back, so read-only and window choices change nothing here.
    auto presentation = std::make_shared<NativePresentation>(
        PresentationFiles::open(*m_session, PathFromUtf8(fileName), m_passwords.get()), *this);
    m_items.push_back(presentation);
    return presentation;
}

void NativePresentations::remove(const NativePresentation* presentation)
{
    // Matches by address. Erasing may drop the last shared reference and destroy the presentation,
    // which is why Close does nothing after calling this.
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&](const std::shared_ptr<NativePresentation>& item) { return item.get() == presentation; }),
                  m_items.end());
}

void NativePresentations::closeAll()
{
    // States are marked closed before the list is cleared, so presentation, slide and section
    // objects still held by callers throw on their next use.
    for (const auto& item : m_items)
        item->state()->closed = true;
    m_items.clear();
}

NativePresentation::NativePresentation(std::shared_ptr<PresentationDocument> document, NativePresentations& owner)
    : m_state(std::make_shared<OpenPresentation>(OpenPresentation{std::move(document), false, {}}))
    , m_owner(&owner)
{
}

std::shared_ptr<automation::PageSetup> NativePresentation::PageSetup()
{
    // use() is called only so that a closed presentation fails before a page setup is handed out.
    m_state->use();
    return std::make_shared<NativePageSetup>(m_state);
}

std::shared_ptr<automation::Slides> NativePresentation::Slides()
{
    m_state->use();
    return std::make_shared<NativeSlides>(m_state);
}

std::string NativePresentation::FullName() const
{
    return m_state->use().file().string();
}

void NativePresentation::Close()
{
    // A second Close throws, because use() already fails.
    m_state->use();
    m_state->closed = true;
    if (m_owner)
        m_owner->remove(this); // may destroy this object: nothing after this line
}

void NativePresentation::SaveAs(const std::string& fileName)
{
    PresentationFiles::saveAs(m_state->use(), PathFromUtf8(fileName));
    // Recorded only after saveAs returns, so a failed save keeps the earlier path.
    m_state->savedAs = fileName;
}

void NativePresentation::ExportPdf(const std::string& fileName)
{
    PresentationDocument& document = m_state->use();
    // The PDF is made from the file SaveAs last wrote, so edits made after that save are not in
    // it.
    if (m_state->savedAs.empty())
        throw AutomationError("the presentation has not been saved yet; the PDF copy is made of the saved file", fileName);
    PdfCopy::write(document.session().options(), PathFromUtf8(m_state->savedAs), PathFromUtf8(fileName));
}

bool NativePresentation::HasVBProject()
{
    const PresentationDocument& document = m_state->use();
    const Package& package = document.package();
    const Relationship* rel = package.rels(document.mainPart()).firstOfType(reltype::vbaProject);
    // True only for an internal vbaProject relationship from the main part whose target part
    // exists. An external or dangling target counts as none.
    return rel && !rel->external && package.find(rel->target);
}

std::shared_ptr<automation::SectionProperties> NativePresentation::SectionProperties()
{
    m_state->use();
    return std::make_shared<NativeSectionProperties>(m_state);
}

std::vector<automation::MergeNote> NativePresentation::TakeNotes()
{
    PresentationDocument& document = m_state->use();
    MergeTarget* target = document.mergeTargetIfAny();
    // Without a merge target there is nothing to report, and an empty list is returned.
    return target ? target->notes().take() : std::vector<automation::MergeNote>();
}

namespace {

// 12700 EMU make one point, and 914400 EMU one inch.
constexpr double emuPerPoint = 12700.0;
// The sides a slide may have (ST_SlideSizeCoordinate): 1 to 56 inches.
constexpr std::int64_t smallestSide = 914400;
// 56 × 914400 = 51206400 EMU, which is 4032 points; the smallest side is 72 points.
constexpr std::int64_t largestSide = 51206400;

} // namespace

float NativePageSetup::SlideWidth() const
{
    // A width of 12192000 EMU reads as 12192000 / 12700 = 960 points.
    return static_cast<float>(static_cast<double>(m_state->use().slideSize().cx) / emuPerPoint);
}

float NativePageSetup::SlideHeight() const
{
    return static_cast<float>(static_cast<double>(m_state->use().slideSize().cy) / emuPerPoint);
}

void NativePageSetup::SetSlideSize(float width, float height)
{
    PresentationDocument& document = m_state->use();
    // Slides are checked first, then whether the presentation was opened from a file, so only a
    // new, empty presentation can be resized.
    if (document.slideCount() > 0)
        throw AutomationError("the slide size can only be set before the presentation has slides (it has "
                                  + std::to_string(document.slideCount()) + ")",
                              document.displayName());
    if (!document.isNew())
        throw AutomationError("the slide size of an opened presentation cannot be changed: its slides and design are made for it", document.displayName());
    auto toEmu = [](float points) -> std::int64_t {
        // Rounds to whole EMU. NaN, infinity, zero, negative or huge inputs become 0, which the
        // range check below rejects.
        const double emu = std::round(static_cast<double>(points) * emuPerPoint);
        return std::isfinite(emu) && emu > 0 && emu < 1e15 ? static_cast<std::int64_t>(emu) : 0;
    };
    const SlideSize size{toEmu(width), toEmu(height)};
    // Both sides are checked before anything is set. For example, 720 × 540 points gives 9144000 ×
    // 6858000 EMU and passes, while a side of 50 points gives 635000 EMU and throws.
    for (const auto& [side, emu, points] : {std::tuple{"width", size.cx, width}, std::tuple{"height", size.cy, height}}) {
        if (emu < smallestSide || emu > largestSide) {
            std::ostringstream text;
            text << "the slide " << side << " of " << points << " points is outside what a presentation can hold (" 
                 << smallestSide / emuPerPoint << " to " << largestSide / emuPerPoint << " points, 1 to 56 inches)";
            throw AutomationError(text.str(), document.displayName());
        }
    }
    document.mergeTarget().setSlideSize(size);
}

std::int32_t NativePageSetup::FirstSlideNumber() const
{
    return m_state->use().firstSlideNumber();
}

void NativePageSetup::SetFirstSlideNumber(std::int32_t number)
{
    m_state->use().setFirstSlideNumber(number);
}

std::int32_t NativeSlides::Count() const
{
    return static_cast<std::int32_t>(m_state->use().slideCount());
}

std::shared_ptr<automation::Slide> NativeSlides::Item(std::int32_t index)
{
    const PresentationDocument& document = m_state->use();
    std::optional<SlideRef> slide;
    // An index below 1 is never converted, since index - 1 would wrap to a huge size_t. slideAt
    // gives nothing past the end, and both cases reach the error.
    if (index >= 1)
        slide = document.slideAt(static_cast<std::size_t>(index - 1));
    if (!slide)
        throw AutomationError("there is no slide " + std::to_string(index) + " (the presentation has "
                                  + std::to_string(document.slideCount()) + ")",
                              m_state->document->displayName());
    return std::make_shared<NativeSlide>(m_state, slide->part);
}

std::shared_ptr<automation::Slide> NativeSlides::Paste()
{
    PresentationDocument& output = m_state->use();
    // Pastes the slide the session's clipboard holds, which NativeSlide::Copy may have taken from
    // any presentation of the session, and wraps the new slide part.
    const std::string part = SlidePaster::paste(output, output.session().clipboard());
    return std::make_shared<NativeSlide>(m_state, part);
}

std::shared_ptr<automation::Slide> NativeSlides::AddTitleSlide(const std::string& title)
{
    const std::string part = TitleSlide::add(m_state->use(), title);
    return std::make_shared<NativeSlide>(m_state, part);
}

} // namespace tavisk
