/*
 * Answers section questions against the list the presentation would be saved with at that moment.
 * That is the merge target's list when the document has a merge target, otherwise the list read
 * from the document. Section indexes are 1-based and checked by at(). Edits go through
 * mergeTarget().editSections().
 */
#include "merge/native/NativeSections.h"

#include "merge/native/MergeTarget.h"
#include "merge/native/NativeObjects.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/SectionList.h"
#include "merge/package/PartNames.h"

namespace tavisk {

std::vector<Section> NativeSectionProperties::current() const
{
    PresentationDocument& document = m_state->use();
    // A merge target's list takes precedence, so sections added or removed during a merge are seen
    // before saving.
    if (MergeTarget* target = document.mergeTargetIfAny())
        return target->sections();
    return SectionList::read(document);
}

Section NativeSectionProperties::at(std::int32_t sectionIndex) const
{
    std::vector<Section> sections = current();
    // Valid indexes run from 1 to the section count; 0, negatives and anything past the end throw.
    if (sectionIndex < 1 || static_cast<std::size_t>(sectionIndex) > sections.size())
        throw AutomationError("there is no section " + std::to_string(sectionIndex) + " (the presentation has "
                                  + std::to_string(sections.size()) + ")",
                              m_state->document->displayName());
    return std::move(sections[static_cast<std::size_t>(sectionIndex - 1)]);
}

std::int32_t NativeSectionProperties::Count()
{
    return static_cast<std::int32_t>(current().size());
}

std::string NativeSectionProperties::Name(std::int32_t sectionIndex)
{
    return at(sectionIndex).name;
}

std::int32_t NativeSectionProperties::FirstSlide(std::int32_t sectionIndex)
{
    const Section section = at(sectionIndex);
    // An empty section has no first slide and reports 0.
    if (section.slides.empty())
        return 0;
    const std::vector<SlideRef> slides = m_state->use().slides();
    for (std::size_t i = 0; i < slides.size(); ++i) {
        // Part names are compared with PartNames::equivalent rather than by plain string equality.
        if (PartNames::equivalent(slides[i].part, section.slides.front()))
            return static_cast<std::int32_t>(i + 1);
    }
    // Also 0 when the section's first slide is no longer among the presentation's slides.
    return 0;
}

std::int32_t NativeSectionProperties::SlidesCount(std::int32_t sectionIndex)
{
    return static_cast<std::int32_t>(at(sectionIndex).slides.size());
}

void NativeSectionProperties::Delete(std::int32_t sectionIndex)
{
    // Throws before the list is touched when the index is invalid.
    at(sectionIndex); // checks the index
    PresentationDocument& document = m_state->use();
    SectionList::remove(document.mergeTarget().editSections(), static_cast<std::size_t>(sectionIndex - 1));
}

std::int32_t NativeSectionProperties::AddBeforeSlide(std::int32_t slideIndex, const std::string& name)
{
    PresentationDocument& document = m_state->use();
    const std::vector<SlideRef> slides = document.slides();
    // slideIndex may be one past the last slide, which starts a section after every slide.
    if (slideIndex < 1 || static_cast<std::size_t>(slideIndex) > slides.size() + 1)
        throw AutomationError("there is no slide " + std::to_string(slideIndex) + " to start a section at (the presentation has "
                                  + std::to_string(slides.size()) + ")",
                              document.displayName());
    std::vector<SectionStart>& starts = document.mergeTarget().editSections();
    IdSource& ids = document.session().ids();
    const std::string id = ids.guid();
    // A second id is drawn only when there are no sections yet and the new one starts after slide
    // 1; otherwise leadingId stays empty. The drawing order matters in deterministic mode, where
    // ids come from a fixed sequence.
    const std::string leadingId = starts.empty() && slideIndex > 1 ? ids.guid() : std::string();
    const std::size_t index = SectionList::addBefore(starts, slides, static_cast<std::size_t>(slideIndex - 1), name, id, leadingId);
    return static_cast<std::int32_t>(index + 1);
}

} // namespace tavisk
