/*
 * Declares the native automation objects and the OpenPresentation record they share. A
 * NativeApplication owns one NativePresentations, which holds each NativePresentation through
 * shared pointers. Every presentation keeps its document in a shared OpenPresentation that its
 * page setup, slides and other objects also hold, so they work only while `closed` is false.
 */
#pragma once

// The native implementations of the automation interfaces. Internal to the
// native backend; use NativeBackend to make an application.

#include "merge/automation/Automation.h"

#include <memory>
#include <string>
#include <vector>

namespace tavisk {

class NativeSession;
class PresentationDocument;

// A presentation as its application holds it; objects made from it check
// `closed` so that they fail cleanly once it is closed.
struct OpenPresentation {
    // Shared by every object made from the presentation, so the document stays alive as long as
    // any of them does.
    std::shared_ptr<PresentationDocument> document;
    // Set by Close and by closeAll.
    bool closed = false;
    std::string savedAs; // the file SaveAs wrote last

    // Returns the document, or throws once `closed` is set.
    PresentationDocument& use() const;
};

class NativePresentations;

class NativeApplication final : public automation::Application {
public:
    explicit NativeApplication(std::shared_ptr<NativeSession> session);
    ~NativeApplication() override;

    // Visibility is only stored and read back.
    bool Visible() const override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    std::string Caption() const override;
    std::shared_ptr<automation::Presentations> Presentations() override;
    void Quit() override;
    void UsePasswords(std::shared_ptr<SourcePasswords> passwords) override;

private:
    std::shared_ptr<NativeSession> m_session;
    // Made in the constructor from the same session, and emptied by Quit and by the destructor.
    std::shared_ptr<NativePresentations> m_presentations;
    bool m_visible = false;
    // Set by Quit; after it, Presentations() throws.
    bool m_quit = false;
};

class NativePresentation;

class NativePresentations final : public automation::Presentations {
public:
    explicit NativePresentations(std::shared_ptr<NativeSession> session);

    std::int32_t Count() const override;
    std::shared_ptr<automation::Presentation> Item(std::int32_t index) override;
    std::shared_ptr<automation::Presentation> Add(bool withWindow) override;
    std::shared_ptr<automation::Presentation> Open(const std::string& fileName, bool readOnly,
                                                   std::optional<bool> withWindow) override;

    // Called by NativePresentation::Close to drop its own entry, matched by address.
    void remove(const NativePresentation* presentation);
    void closeAll();
    void usePasswords(std::shared_ptr<SourcePasswords> passwords) { m_passwords = std::move(passwords); }

private:
    std::shared_ptr<NativeSession> m_session;
    // Passed to each Open; null until usePasswords is called.
    std::shared_ptr<SourcePasswords> m_passwords;
    // Holds the open presentations in the order they were added; Item(1) is the first.
    std::vector<std::shared_ptr<NativePresentation>> m_items;
};

class NativePresentation final : public automation::Presentation {
public:
    NativePresentation(std::shared_ptr<PresentationDocument> document, NativePresentations& owner);

    std::shared_ptr<automation::PageSetup> PageSetup() override;
    std::shared_ptr<automation::Slides> Slides() override;
    std::string FullName() const override;
    void Close() override;
    void SaveAs(const std::string& fileName) override;
    void ExportPdf(const std::string& fileName) override;
    bool HasVBProject() override;
    std::shared_ptr<automation::SectionProperties> SectionProperties() override;
    std::vector<automation::MergeNote> TakeNotes() override;

    // Lets closeAll mark each presentation's shared state closed.
    const std::shared_ptr<OpenPresentation>& state() const { return m_state; }

private:
    std::shared_ptr<OpenPresentation> m_state;
    // The collection holding this presentation; Close uses it to remove its own entry.
    NativePresentations* m_owner;
};

class NativePageSetup final : public automation::PageSetup {
public:
    // Keeps only the shared state, so each call rechecks that the presentation is open.
    explicit NativePageSetup(std::shared_ptr<OpenPresentation> state) : m_state(std::move(state)) {}
    std::int32_t FirstSlideNumber() const override;
    void SetFirstSlideNumber(std::int32_t number) override;
    float SlideWidth() const override;
    float SlideHeight() const override;
    void SetSlideSize(float width, float height) override;

private:
    std::shared_ptr<OpenPresentation> m_state;
};

class NativeSlides final : public automation::Slides {
public:
    explicit NativeSlides(std::shared_ptr<OpenPresentation> state) : m_state(std::move(state)) {}
    std::int32_t Count() const override;
    std::shared_ptr<automation::Slide> Item(std::int32_t index) override;
    std::shared_ptr<automation::Slide> Paste() override;
    std::shared_ptr<automation::Slide> AddTitleSlide(const std::string& title) override;

private:
    std::shared_ptr<OpenPresentation> m_state;
};

} // namespace tavisk
