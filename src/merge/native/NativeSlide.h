#pragma once

#include "merge/automation/Automation.h"
#include "merge/native/NativeObjects.h"

#include <memory>
#include <string>

namespace tavisk {

// A slide of a native presentation, addressed by its part name.
class NativeSlide final : public automation::Slide, public std::enable_shared_from_this<NativeSlide> {
public:
    NativeSlide(std::shared_ptr<OpenPresentation> state, std::string part);

    void Copy() override;
    std::shared_ptr<automation::Design> Design() override;
    void SetDesign(const std::shared_ptr<automation::Design>& design) override;
    std::shared_ptr<automation::ColorScheme> ColorScheme() override;
    void SetColorScheme(const std::shared_ptr<automation::ColorScheme>& scheme) override;
    bool FollowMasterBackground() override;
    void SetFollowMasterBackground(bool follow) override;
    bool DisplayMasterShapes() override;
    void SetDisplayMasterShapes(bool display) override;
    std::shared_ptr<automation::Shapes> Shapes() override;
    std::shared_ptr<automation::Background> Background() override;
    void Export(const std::string& fileName, const std::string& filterName) override;

    PresentationDocument& document() const { return m_state->use(); }
    const std::shared_ptr<OpenPresentation>& state() const { return m_state; }
    const std::string& part() const { return m_part; }

private:
    std::shared_ptr<OpenPresentation> m_state;
    std::string m_part;
};

// The design of a slide: a slide master of a document.
class NativeDesign final : public automation::Design {
public:
    NativeDesign(std::shared_ptr<PresentationDocument> document, std::string masterPart)
        : m_document(std::move(document))
        , m_master(std::move(masterPart))
    {
    }
    std::string Name() const override;

    const std::shared_ptr<PresentationDocument>& document() const { return m_document; }
    const std::string& masterPart() const { return m_master; }

private:
    std::shared_ptr<PresentationDocument> m_document;
    std::string m_master;
};

// The colours a slide is shown with: its theme's colour scheme through the
// master's colour map and the slide's override.
class NativeColorScheme final : public automation::ColorScheme {
public:
    explicit NativeColorScheme(std::string key) : m_key(std::move(key)) {}
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

} // namespace tavisk
