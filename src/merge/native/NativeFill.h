#pragma once

#include "merge/automation/Automation.h"
#include "merge/native/NativeObjects.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

namespace tavisk {

// The background fill of a slide. Reading follows what the slide shows (its
// own background or the inherited one). Writing changes the slide's own
// background and leaves it untouched when it already is what is asked for,
// so carrying a fill over onto a pasted copy of the same slide changes nothing.
class NativeFill final : public automation::Fill, public std::enable_shared_from_this<NativeFill> {
public:
    NativeFill(std::shared_ptr<OpenPresentation> state, std::string slidePart);

    bool Visible() override;
    void SetVisible(bool visible) override;
    std::shared_ptr<automation::ColorFormat> ForeColor() override;
    void SetForeColor(const automation::ColorFormat& color) override;
    std::shared_ptr<automation::ColorFormat> BackColor() override;
    void SetBackColor(const automation::ColorFormat& color) override;

    std::int32_t Type() override;
    std::int32_t TextureType() override;
    std::int32_t GradientColorType() override;
    std::int32_t Pattern() override;
    std::int32_t PresetTexture() override;
    std::int32_t GradientStyle() override;
    std::int32_t GradientVariant() override;
    float GradientDegree() override;
    std::int32_t PresetGradientType() override;

    void SetTransparency(float transparency) override;
    void Solid() override;
    void Patterned(std::int32_t pattern) override;
    void PresetTextured(std::int32_t texture) override;
    void OneColorGradient(std::int32_t style, std::int32_t variant, float degree) override;
    void TwoColorGradient(std::int32_t style, std::int32_t variant) override;
    void PresetGradient(std::int32_t style, std::int32_t variant, std::int32_t presetType) override;
    void UserPicture(const std::string& pictureFile) override;

    // A colour of the fill as a stand-alone DrawingML colour element ("" when none).
    std::string colourXml(bool fore);
    void setColourXml(bool fore, const std::string& xml);

private:
    struct Current;
    Current read();
    // Replaces the slide's own fill element (inside p:bg/p:bgPr) with `fillXml`.
    void writeFill(const std::string& fillXml);

    std::shared_ptr<OpenPresentation> m_state;
    std::string m_slide;
};

} // namespace tavisk
