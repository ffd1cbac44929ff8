#include "merge/native/NativeObjects.h"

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

namespace tavisk {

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

void NativeBackend::checkSource(const std::filesystem::path& path)
{
    // A legacy presentation is only looked at: converting it would cost
    // LibreOffice's time for a file that is copied as it is.
    const InputKind kind = probeInput(path);
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool legacyName = extension == ".ppt" || extension == ".pps";
    if (legacyName && (kind == InputKind::LegacyPresentation || kind == InputKind::OtherCompoundFile))
        return;
    if (!legacyName && (kind == InputKind::LegacyPresentation || kind == InputKind::OtherCompoundFile))
        throw AutomationError("not the presentation its name says: it is a PowerPoint 97-2003 file or another compound file, "
                              "not an Office Open XML package",
                              path.string());
    // Everything else is read as far as opening it goes: the package directory,
    // the main part, the presentation's own XML.
    PresentationFiles::open(*m_session, path);
}

NativeApplication::NativeApplication(std::shared_ptr<NativeSession> session)
    : m_session(session)
    , m_presentations(std::make_shared<NativePresentations>(std::move(session)))
{
}

NativeApplication::~NativeApplication()
{
    m_presentations->closeAll();
}

std::string NativeApplication::Caption() const
{
    return "Quarvel Tavisk presentation engine";
}

std::shared_ptr<automation::Presentations> NativeApplication::Presentations()
{
    if (m_quit)
        throw AutomationError("the application has quit");
    return m_presentations;
}

void NativeApplication::Quit()
{
    m_presentations->closeAll();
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
    if (index < 1 || index > Count())
        throw AutomationError("there is no presentation " + std::to_string(index) + " (the application holds "
                              + std::to_string(Count()) + ")");
    return m_items[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<automation::Presentation> NativePresentations::Add(bool)
{
    auto presentation = std::make_shared<NativePresentation>(PresentationFiles::create(*m_session), *this);
    m_items.push_back(presentation);
    return presentation;
}

std::shared_ptr<automation::Presentation> NativePresentations::Open(const std::string& fileName, bool, std::optional<bool>)
{
    // Sources are never written back, so read-only and window choices change nothing here.
    auto presentation = std::make_shared<NativePresentation>(PresentationFiles::open(*m_session, fileName), *this);
    m_items.push_back(presentation);
    return presentation;
}

void NativePresentations::remove(const NativePresentation* presentation)
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&](const std::shared_ptr<NativePresentation>& item) { return item.get() == presentation; }),
                  m_items.end());
}

void NativePresentations::closeAll()
{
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
    m_state->use();
    m_state->closed = true;
    if (m_owner)
        m_owner->remove(this); // may destroy this object: nothing after this line
}

void NativePresentation::SaveAs(const std::string& fileName)
{
    PresentationFiles::saveAs(m_state->use(), fileName);
    m_state->savedAs = fileName;
}

void NativePresentation::ExportPdf(const std::string& fileName)
{
    PresentationDocument& document = m_state->use();
    if (m_state->savedAs.empty())
        throw AutomationError("the presentation has not been saved yet; the PDF copy is made of the saved file", fileName);
    PdfCopy::write(document.session().options(), m_state->savedAs, fileName);
}

bool NativePresentation::HasVBProject()
{
    const PresentationDocument& document = m_state->use();
    const Package& package = document.package();
    const Relationship* rel = package.rels(document.mainPart()).firstOfType(reltype::vbaProject);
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
    return target ? target->notes().take() : std::vector<automation::MergeNote>();
}

float NativePageSetup::SlideWidth() const
{
    throw AutomationError("the slide size cannot be read yet");
}

float NativePageSetup::SlideHeight() const
{
    throw AutomationError("the slide size cannot be read yet");
}

void NativePageSetup::SetSlideSize(float, float)
{
    throw AutomationError("the slide size cannot be set yet");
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
    const std::string part = SlidePaster::paste(output, output.session().clipboard());
    return std::make_shared<NativeSlide>(m_state, part);
}

std::shared_ptr<automation::Slide> NativeSlides::AddTitleSlide(const std::string& title)
{
    const std::string part = TitleSlide::add(m_state->use(), title);
    return std::make_shared<NativeSlide>(m_state, part);
}

} // namespace tavisk
