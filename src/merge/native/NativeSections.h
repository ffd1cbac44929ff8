#pragma once

#include "merge/automation/Automation.h"

#include <memory>

namespace tavisk {

struct OpenPresentation;
struct Section;

// SectionProperties on the native backend. It reads the sections the
// presentation would be saved with at the moment it is asked, so slides
// pasted in between are counted; editing makes the list the output's own.
class NativeSectionProperties final : public automation::SectionProperties {
public:
    explicit NativeSectionProperties(std::shared_ptr<OpenPresentation> state) : m_state(std::move(state)) {}

    std::int32_t Count() override;
    std::string Name(std::int32_t sectionIndex) override;
    std::int32_t FirstSlide(std::int32_t sectionIndex) override;
    std::int32_t SlidesCount(std::int32_t sectionIndex) override;
    void Delete(std::int32_t sectionIndex) override;
    std::int32_t AddBeforeSlide(std::int32_t slideIndex, const std::string& name) override;

private:
    std::vector<Section> current() const;
    Section at(std::int32_t sectionIndex) const;

    std::shared_ptr<OpenPresentation> m_state;
};

} // namespace tavisk
