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
};

class PageSetup {
public:
    virtual ~PageSetup() = default;
    virtual std::int32_t FirstSlideNumber() const = 0;
    virtual void SetFirstSlideNumber(std::int32_t number) = 0;
};

class Slides {
public:
    virtual ~Slides() = default;
    virtual std::int32_t Count() const = 0;
    // 1-based.
    virtual std::shared_ptr<automation::Slide> Item(std::int32_t index) = 0;
    // Pastes the slide last copied as the last slide and returns it.
    virtual std::shared_ptr<automation::Slide> Paste() = 0;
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
