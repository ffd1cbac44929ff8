#pragma once

// The automation surface the merge engine drives: the PowerPoint object model
// as typed interfaces. Every member may throw tavisk::AutomationError. A backend
// (the native OOXML engine here, a COM client on Windows) implements them.
// Objects handed out stay usable while the object that made them lives.

#include "merge/automation/AutomationError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {
class SourcePasswords;
}

namespace tavisk::automation {

class Presentations;
class Presentation;
class PageSetup;
class Slides;
class Slide;
class Shapes;
class ShapeRange;
class Background;
class Fill;
class ColorFormat;
class Design;
class ColorScheme;
class SectionProperties;

// Something the application did to the slides of one source on their way into
// a presentation that the user should know of. `source` is the source file as
// given to Open; `kind` is one of the names below; `count` how often it
// happened; `detail` names the thing where there is one (a font's name).
struct MergeNote {
    std::string source;
    std::string kind;
    std::int32_t count = 0;
    std::string detail;
    // kNoteSlidesDropped: which of the slides pasted from the source went, by
    // their place among them in the order they were pasted (from 1).
    std::vector<std::int32_t> pasted;
};

// Kinds of MergeNote.
inline constexpr const char* kNoteJumpsRepointed = "jumps-repointed";   // slide jumps re-pointed to their copies
inline constexpr const char* kNoteJumpsDropped = "jumps-dropped";       // slide jumps to slides not merged, removed
inline constexpr const char* kNoteComments = "comments";                // comments carried
inline constexpr const char* kNoteNotes = "notes";                      // speaker notes pages carried
inline constexpr const char* kNoteMedia = "media";                      // audio and video carried
inline constexpr const char* kNoteOle = "ole";                          // embedded or linked OLE objects carried
inline constexpr const char* kNoteFontNotEmbedded = "font-not-embedded"; // a font the text uses that is not embedded
// Slides pasted from the source that a save left out of the output, because
// the file they were read from was changed or replaced since; `detail` says so.
inline constexpr const char* kNoteSlidesDropped = "slides-dropped";
inline constexpr const char* kNoteMacrosDropped = "macros-dropped";     // a macro project left out of the output

// Fill kinds as Fill::Type reports them.
enum FillType : std::int32_t {
    FillMixed = -2,
    FillSolid = 1,
    FillPatterned = 2,
    FillGradient = 3,
    FillTextured = 4,
    FillBackground = 5,
    FillPicture = 6,
};

enum TextureType : std::int32_t { TexturePreset = 1, TextureUserDefined = 2, TextureMixed = -2 };

enum GradientColorType : std::int32_t { GradientOneColor = 1, GradientTwoColors = 2, GradientPresetColors = 3, GradientMultiColor = 4 };

enum ColorType : std::int32_t { ColorTypeRGB = 1, ColorTypeScheme = 2 };

class Application {
public:
    virtual ~Application() = default;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // The title of the application's main window.
    virtual std::string Caption() const = 0;
    virtual std::shared_ptr<automation::Presentations> Presentations() = 0;
    // Ends the application without asking; open presentations are closed unsaved.
    virtual void Quit() = 0;
    // Where Presentations.Open finds passwords for files protected with a
    // password to open, for as long as the application lives. Backends that
    // open no such files leave it unused.
    virtual void UsePasswords(std::shared_ptr<SourcePasswords> /*passwords*/) {}
};

class Presentations {
public:
    virtual ~Presentations() = default;
    virtual std::int32_t Count() const = 0;
    // 1-based.
    virtual std::shared_ptr<automation::Presentation> Item(std::int32_t index) = 0;
    // A new, empty presentation.
    virtual std::shared_ptr<automation::Presentation> Add(bool withWindow) = 0;
    // Opens a presentation file; the second form of the call leaves `withWindow` out.
    virtual std::shared_ptr<automation::Presentation> Open(const std::string& fileName, bool readOnly,
                                                           std::optional<bool> withWindow = std::nullopt) = 0;
};

class Presentation {
public:
    virtual ~Presentation() = default;
    virtual std::shared_ptr<automation::PageSetup> PageSetup() = 0;
    virtual std::shared_ptr<automation::Slides> Slides() = 0;
    // The file the presentation was opened from or last saved as (empty when new).
    virtual std::string FullName() const = 0;
    // Closes without asking and without saving.
    virtual void Close() = 0;
    // Writes the presentation in the format its extension names.
    virtual void SaveAs(const std::string& fileName) = 0;
    // Writes a PDF copy of the presentation as last saved; the presentation stays as it is.
    virtual void ExportPdf(const std::string& fileName) = 0;
    // True when the presentation carries a macro project.
    virtual bool HasVBProject() = 0;
    virtual std::shared_ptr<automation::SectionProperties> SectionProperties() = 0;
    // What happened to the slides pasted into this presentation since the last
    // call, by source; the notes are handed out once. Backends that keep no
    // such record return none.
    virtual std::vector<MergeNote> TakeNotes() { return {}; }
};

class PageSetup {
public:
    virtual ~PageSetup() = default;
    virtual std::int32_t FirstSlideNumber() const = 0;
    virtual void SetFirstSlideNumber(std::int32_t number) = 0;
    // The slide size in points (1/72 inch).
    virtual float SlideWidth() const = 0;
    virtual float SlideHeight() const = 0;
    // Sets the slide size of a presentation that has no slide yet; slides pasted
    // afterwards that have another size are fitted into it.
    virtual void SetSlideSize(float width, float height) = 0;
};

class Slides {
public:
    virtual ~Slides() = default;
    virtual std::int32_t Count() const = 0;
    // 1-based.
    virtual std::shared_ptr<automation::Slide> Item(std::int32_t index) = 0;
    // Pastes the slide last copied as the last slide and returns it.
    virtual std::shared_ptr<automation::Slide> Paste() = 0;
    // Adds a slide at the end on the title layout of the presentation's first
    // design, with `title` in its title placeholder, and returns it.
    virtual std::shared_ptr<automation::Slide> AddTitleSlide(const std::string& title) = 0;
};

// The sections of a presentation. A section runs from its first slide to the
// next section's first slide; 1-based.
class SectionProperties {
public:
    virtual ~SectionProperties() = default;
    virtual std::int32_t Count() = 0;
    virtual std::string Name(std::int32_t sectionIndex) = 0;
    // The index of the section's first slide (0 for an empty section).
    virtual std::int32_t FirstSlide(std::int32_t sectionIndex) = 0;
    virtual std::int32_t SlidesCount(std::int32_t sectionIndex) = 0;
    // Removes a section; its slides go to the section before it (they stay in the presentation).
    virtual void Delete(std::int32_t sectionIndex) = 0;
    // Adds a section that starts at slide `slideIndex` and returns its index.
    virtual std::int32_t AddBeforeSlide(std::int32_t slideIndex, const std::string& name) = 0;
};

class Slide {
public:
    virtual ~Slide() = default;
    // Puts the slide on the clipboard the applications share.
    virtual void Copy() = 0;

    virtual std::shared_ptr<automation::Design> Design() = 0;
    virtual void SetDesign(const std::shared_ptr<automation::Design>& design) = 0;
    virtual std::shared_ptr<automation::ColorScheme> ColorScheme() = 0;
    virtual void SetColorScheme(const std::shared_ptr<automation::ColorScheme>& scheme) = 0;

    virtual bool FollowMasterBackground() = 0;
    virtual void SetFollowMasterBackground(bool follow) = 0;
    virtual bool DisplayMasterShapes() = 0;
    virtual void SetDisplayMasterShapes(bool display) = 0;

    virtual std::shared_ptr<automation::Shapes> Shapes() = 0;
    virtual std::shared_ptr<automation::Background> Background() = 0;
    // Writes an image of the slide; `filterName` names the format ("png").
    virtual void Export(const std::string& fileName, const std::string& filterName) = 0;
};

class Shapes {
public:
    virtual ~Shapes() = default;
    virtual std::int32_t Count() = 0;
    // All shapes of the slide.
    virtual std::shared_ptr<ShapeRange> Range() = 0;
};

class ShapeRange {
public:
    virtual ~ShapeRange() = default;
    virtual void SetVisible(bool visible) = 0;
};

class Background {
public:
    virtual ~Background() = default;
    virtual std::shared_ptr<automation::Fill> Fill() = 0;
};

// A colour of a fill. Assigning one ColorFormat to another fill copies the colour.
class ColorFormat {
public:
    virtual ~ColorFormat() = default;
    virtual std::int32_t Type() const = 0;
    // Red + 256 * green + 65536 * blue, as resolved for display.
    virtual std::int32_t RGB() const = 0;
    virtual void SetRGB(std::int32_t rgb) = 0;
};

class Fill {
public:
    virtual ~Fill() = default;

    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual std::shared_ptr<ColorFormat> ForeColor() = 0;
    virtual void SetForeColor(const ColorFormat& color) = 0;
    virtual std::shared_ptr<ColorFormat> BackColor() = 0;
    virtual void SetBackColor(const ColorFormat& color) = 0;

    virtual std::int32_t Type() = 0;
    virtual std::int32_t TextureType() = 0;
    virtual std::int32_t GradientColorType() = 0;
    virtual std::int32_t Pattern() = 0;
    virtual std::int32_t PresetTexture() = 0;
    virtual std::int32_t GradientStyle() = 0;
    virtual std::int32_t GradientVariant() = 0;
    virtual float GradientDegree() = 0;
    virtual std::int32_t PresetGradientType() = 0;

    virtual void SetTransparency(float transparency) = 0;
    virtual void Solid() = 0;
    virtual void Patterned(std::int32_t pattern) = 0;
    virtual void PresetTextured(std::int32_t texture) = 0;
    virtual void OneColorGradient(std::int32_t style, std::int32_t variant, float degree) = 0;
    virtual void TwoColorGradient(std::int32_t style, std::int32_t variant) = 0;
    virtual void PresetGradient(std::int32_t style, std::int32_t variant, std::int32_t presetType) = 0;
    virtual void UserPicture(const std::string& pictureFile) = 0;
};

// The design (slide master with its theme) a slide is based on.
class Design {
public:
    virtual ~Design() = default;
    virtual std::string Name() const = 0;
};

// The colour scheme a slide is shown with.
class ColorScheme {
public:
    virtual ~ColorScheme() = default;
};

} // namespace tavisk::automation
