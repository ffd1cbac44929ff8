/*
 * Checks VmlFitting::fit, which rewrites position and size values inside VML style attributes to
 * follow a slide being scaled and moved. Every case uses halfMovedRight: lengths are halved, left
 * positions gain 10 pt, and each value is written back in its own unit. All other text must come
 * back unchanged. drawing() wraps the shapes in the same root and shape layout each time, so input
 * and expected text differ only in the styles.
 */
#include "merge/native/VmlFitting.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

// Half the size, moved 10 pt to the right (127000 EMU).
const SlideTransform halfMovedRight{0.5, 127000, 0};

std::string drawing(const std::string& shapes)
{
    return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n"
           " <o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"2\"/></o:shapelayout>"
        + shapes + "</xml>";
}

struct StyleCase {
    const char* name;
    std::string before;
    std::string after;
};

class VmlStyleTest : public testing::TestWithParam<StyleCase> {};

// The shape and the expected text differ only in style, so any change to another attribute fails
// the comparison.
TEST_P(VmlStyleTest, ShapeOnTheSlideIsFittedInItsOwnUnit)
{
    const StyleCase& c = GetParam();
    const std::string shape = "<v:shape id=\"Control1\" o:spid=\"_x0000_s2053\" style='" + c.before + "' stroked=\"f\"/>";
    const std::string expected = "<v:shape id=\"Control1\" o:spid=\"_x0000_s2053\" style='" + c.after + "' stroked=\"f\"/>";
    EXPECT_EQ(VmlFitting::fit(drawing(shape), halfMovedRight), drawing(expected));
}

// Worked rows: 309pt becomes 309 × 0.5 + 10 = 164.5pt. 1in becomes 0.5in plus 10/72in, about
// 0.6389in. 100px becomes 50px plus 10pt at 96 px per inch, 63.3333px. 914400emu becomes
// 584200emu, while 12701emu halves to 6350.5 and is rounded to 6351, as top 1emu stays 1. Bare
// numbers count as pixels. margin-left 20pt maps to 20 × 0.5 + 10 = 20pt again. "Left: 40PT "
// becomes "Left:30pt", and unreadable values stay as written.
INSTANTIATE_TEST_SUITE_P(
    Units, VmlStyleTest,
    testing::Values(
        StyleCase{"points", "position:absolute;left:309pt;top:156.625pt;width:289.125pt;height:266.5pt",
                  "position:absolute;left:164.5pt;top:78.3125pt;width:144.5625pt;height:133.25pt"},
        StyleCase{"inches", "position:absolute;left:1in;top:2in;width:3in;height:1in",
                  "position:absolute;left:0.6389in;top:1in;width:1.5in;height:0.5in"},
        StyleCase{"pixels", "position:absolute;left:100px;top:40px;width:20px;height:10px",
                  "position:absolute;left:63.3333px;top:20px;width:10px;height:5px"},
        StyleCase{"emu", "position:absolute;left:914400emu;top:1emu;width:12701emu;height:0emu",
                  "position:absolute;left:584200emu;top:1emu;width:6351emu;height:0emu"},
        StyleCase{"bareNumbersArePixels", "position:absolute;left:100;top:40;width:20;height:10",
                  "position:absolute;left:63.3333;top:20;width:10;height:5"},
        StyleCase{"margins", "position:absolute;margin-left:20pt;margin-top:8pt;width:4cm;height:10mm;z-index:2",
                  "position:absolute;margin-left:20pt;margin-top:4pt;width:2cm;height:5mm;z-index:2"},
        StyleCase{"spacesAndCase", " position:absolute; Left: 40PT ;visibility:hidden;", " position:absolute; Left:30pt;visibility:hidden;"},
        StyleCase{"unreadableValuesStay", "position:absolute;left:auto;top:calc(1pt);width:;height:10pt",
                  "position:absolute;left:auto;top:calc(1pt);width:;height:5pt"}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST(VmlFittingTest, OnlyShapesOnTheSlideMoveAndTheRestIsKeptByteForByte)
{
    // As Office writes it: a shape type, a conditional comment that is not
    // well-formed XML, a shape's own parts, and a group whose children are in
    // its coordinate space.
    const std::string before = drawing(
        "<v:shapetype id=\"_x0000_t201\" coordsize=\"21600,21600\" style='width:10pt'><v:stroke joinstyle=\"miter\"/></v:shapetype>"
        "<v:shape id=\"Flash\" type=\"#_x0000_t201\"\n  style=\"position:absolute;left:100pt;top:50pt;width:40pt;height:20pt\">\n"
        "  <![if gte mso 9]><v:imagedata o:relid=\"rId1\" o:title=\"\"/>\n  <![endif]><v:textbox style='width:7pt'/>"
        "<!-- <v:shape style='left:1pt'/> --></v:shape>"
        "<v:group style='position:absolute;left:10pt;top:20pt;width:100pt;height:50pt' coordsize=\"1000,500\">"
        "<v:rect style='position:absolute;left:0;top:0;width:500;height:250'/></v:group>"
        "<v:oval style='position:absolute;left:0;top:0;width:2pt;height:2pt'></v:oval>");
    // Only the outer shape's style (left 100pt to 60pt) and the group's style (left 10pt to 15pt)
    // change. The shape type, text box, commented-out shape and the rect in the group's own
    // coordinates stay. The oval's bare left:0 becomes 13.3333, which is the 10 pt offset in
    // pixels.
    const std::string after = drawing(
        "<v:shapetype id=\"_x0000_t201\" coordsize=\"21600,21600\" style='width:10pt'><v:stroke joinstyle=\"miter\"/></v:shapetype>"
        "<v:shape id=\"Flash\" type=\"#_x0000_t201\"\n  style=\"position:absolute;left:60pt;top:25pt;width:20pt;height:10pt\">\n"
        "  <![if gte mso 9]><v:imagedata o:relid=\"rId1\" o:title=\"\"/>\n  <![endif]><v:textbox style='width:7pt'/>"
        "<!-- <v:shape style='left:1pt'/> --></v:shape>"
        "<v:group style='position:absolute;left:15pt;top:10pt;width:50pt;height:25pt' coordsize=\"1000,500\">"
        "<v:rect style='position:absolute;left:0;top:0;width:500;height:250'/></v:group>"
        "<v:oval style='position:absolute;left:13.3333;top:0;width:1pt;height:1pt'></v:oval>");
    EXPECT_EQ(VmlFitting::fit(before, halfMovedRight), after);
}

TEST(VmlFittingTest, SameSizeLeavesTheDrawingAlone)
{
    const std::string vml = drawing("<v:shape style='position:absolute;left:1.50pt;top:0;width:1pt;height:1pt'/>");
    // With a default SlideTransform the text must come back byte for byte, including the
    // unnormalised 1.50pt.
    EXPECT_EQ(VmlFitting::fit(vml, SlideTransform{}), vml);
}

} // namespace
} // namespace tavisk
