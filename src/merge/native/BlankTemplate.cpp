/*
 * Generates, as literal XML strings, a complete blank presentation package with no slides: one
 * slide master with five placeholders, the nine layouts of layoutDefinitions, a theme, and the
 * presentation, view and table-style parts. Placeholder frames are fractions of the slide that
 * emu() turns into absolute units, and fontSize() scales point sizes with the slide height, so one
 * set of definitions serves any SlideSize. create() puts every part into a new Package and links
 * them; resize() regenerates only the master and layouts, the parts whose XML depends on the size.
 * The master lists its layouts as rId1 onward in layoutDefinitions order, and create() adds the
 * master's layout relationships first, in that same order.
 */
#include "merge/native/BlankTemplate.h"

#include "merge/package/Namespaces.h"

#include <cmath>

namespace tavisk {

namespace {

// Every generated part starts with this declaration, CRLF included.
constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// Declared on each PresentationML root element; the theme and table-style parts declare only the
// drawing namespace themselves.
constexpr const char* namespaces = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                                   " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                                   " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// A placeholder frame as fractions of the slide's width and height.
struct Frame {
    // x and y place the top-left corner and w and h give the extent, each a fraction of the
    // slide's cx or cy.
    double x, y, w, h;
};

struct Placeholder {
    const char* type; // nullptr: an object placeholder
    // Only titles use -1 here; every other placeholder carries an idx.
    int idx;          // -1: no idx attribute
    const char* name;
    Frame frame;
    // Written as the sz attribute when set.
    const char* size = nullptr; // "half", "quarter"
    // Subtitles, captions, headings: plain paragraphs without bullets or
    // hanging indents, centred on the title slide.
    const char* plain = nullptr; // nullptr: the master's body paragraphs; else the alignment
};

// type becomes the sldLayout type attribute and name the cSld name.
struct LayoutDefinition {
    const char* type;
    const char* name;
    std::vector<Placeholder> placeholders;
};

// Text prompts of the placeholders.
const char* promptFor(const char* type)
{
    // A null type, as for object placeholders, reads as empty and falls through to "Text".
    const std::string t = type ? type : "";
    if (t == "title" || t == "ctrTitle")
        return "Title";
    if (t == "subTitle")
        return "Subtitle";
    if (t == "pic")
        return "Picture";
    return "Text";
}

// Shared frames: a title band at the top, the body beneath it, and three boxes side by side in a
// band at the bottom.
const Frame titleFrame{0.0625, 0.0533, 0.875, 0.1933};
const Frame bodyFrame{0.0625, 0.2667, 0.875, 0.6311};
const Frame dateFrame{0.0625, 0.9267, 0.225, 0.0533};
const Frame footerFrame{0.3313, 0.9267, 0.3375, 0.0533};
const Frame numberFrame{0.7125, 0.9267, 0.225, 0.0533};

// These three footers, idx 10 to 12, close every layout; the master builds its own copies with idx
// 2 to 4.
std::vector<Placeholder> footers()
{
    return {{"dt", 10, "Date Placeholder", dateFrame, "half"},
            {"ftr", 11, "Footer Placeholder", footerFrame, "quarter"},
            {"sldNum", 12, "Slide Number Placeholder", numberFrame, "quarter"}};
}

std::vector<LayoutDefinition> layoutDefinitions()
{
    // Appends the footers after the given placeholders, so in each layout they get the highest
    // shape ids.
    auto with = [](std::vector<Placeholder> list) {
        for (const Placeholder& footer : footers())
            list.push_back(footer);
        return list;
    };
    // The order here fixes each layout's part name and its place in the master's id list: index 0
    // becomes slideLayout1.xml and rId1.
    return {
        {"title", "Title Slide",
         with({{"ctrTitle", -1, "Title", {0.125, 0.2533, 0.75, 0.2667}},
               {"subTitle", 1, "Subtitle", {0.125, 0.5511, 0.75, 0.1733}, nullptr, "ctr"}})},
        {"obj", "Title and Content", with({{"title", -1, "Title", titleFrame}, {nullptr, 1, "Content", bodyFrame}})},
        {"secHead", "Section Header",
         with({{"title", -1, "Title", {0.0625, 0.3111, 0.875, 0.2222}},
               {"body", 1, "Text", {0.0625, 0.5467, 0.875, 0.1200}, nullptr, "l"}})},
        {"twoObj", "Two Content",
         with({{"title", -1, "Title", titleFrame},
               {nullptr, 1, "Content Left", {0.0625, 0.2667, 0.43, 0.6311}, "half"},
               {nullptr, 2, "Content Right", {0.5075, 0.2667, 0.43, 0.6311}, "half"}})},
        {"twoTxTwoObj", "Comparison",
         with({{"title", -1, "Title", titleFrame},
               {"body", 1, "Heading Left", {0.0625, 0.2667, 0.43, 0.0889}, nullptr, "l"},
               {nullptr, 2, "Content Left", {0.0625, 0.3644, 0.43, 0.5333}, "half"},
               {"body", 3, "Heading Right", {0.5075, 0.2667, 0.43, 0.0889}, nullptr, "l"},
               {nullptr, 4, "Content Right", {0.5075, 0.3644, 0.43, 0.5333}, "half"}})},
        {"titleOnly", "Title Only", with({{"title", -1, "Title", titleFrame}})},
        {"blank", "Blank", with({})},
        {"objTx", "Content with Caption",
         with({{"title", -1, "Title", {0.0625, 0.0889, 0.3125, 0.1867}},
               {nullptr, 1, "Content", {0.4125, 0.0889, 0.525, 0.8089}},
               {"body", 2, "Caption", {0.0625, 0.3022, 0.3125, 0.5956}, "half", "l"}})},
        {"picTx", "Picture with Caption",
         with({{"title", -1, "Title", {0.0625, 0.0889, 0.3125, 0.1867}},
               {"pic", 1, "Picture", {0.4125, 0.0889, 0.525, 0.8089}},
               {"body", 2, "Caption", {0.0625, 0.3022, 0.3125, 0.5956}, "half", "l"}})},
    };
}

// Rounds to the nearest whole unit: 0.0625 of 9144000 gives "571500".
std::string emu(double fraction, std::int64_t extent)
{
    return std::to_string(static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(extent))));
}

// Font sizes in hundredths of a point, scaled with the slide height.
std::string fontSize(double points, SlideSize size)
{
    // Scales by cy over 6858000, so a slide that high keeps the sizes as given, and on one 5143500
    // high 40 points become 30.
    const double scaled = points * static_cast<double>(size.cy) / 6858000.0;
    // Clamped to 1 to 4000 points before conversion, so 30 points gives "3000".
    const long hundredths = std::lround(std::max(1.0, std::min(4000.0, scaled)) * 100.0);
    return std::to_string(hundredths);
}

// Opens the shape tree with the group properties of the tree itself under id 1, so placeholder ids
// start at 2; callers append the shapes and close spTree.
std::string shapeTreeStart()
{
    return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
           "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
}

// master selects the master form: preset geometry, autofit and footer text styles, and sample body
// levels; layout shapes carry only position, placeholder reference and prompt.
std::string placeholderShape(int id, const Placeholder& ph, SlideSize size, bool master)
{
    // The name ends in id - 1, so the first shape, id 2, of the Title Slide layout is named "Title
    // 1".
    std::string xml = "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + ph.name + " "
        + std::to_string(id - 1) + "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph";
    // Attributes come out in the order type, sz, idx, each only when set.
    if (ph.type)
        xml += std::string(" type=\"") + ph.type + "\"";
    if (ph.size)
        xml += std::string(" sz=\"") + ph.size + "\"";
    if (ph.idx >= 0)
        xml += " idx=\"" + std::to_string(ph.idx) + "\"";
    // The frame is converted per axis: x and w against cx, y and h against cy.
    xml += "/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + emu(ph.frame.x, size.cx) + "\" y=\"" + emu(ph.frame.y, size.cy)
        + "\"/><a:ext cx=\"" + emu(ph.frame.w, size.cx) + "\" cy=\"" + emu(ph.frame.h, size.cy) + "\"/></a:xfrm>";
    // Only master shapes get a preset rectangle; layout shapes give just the position.
    if (master)
        xml += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    xml += "</p:spPr><p:txBody><a:bodyPr";
    const std::string type = ph.type ? ph.type : "";
    const bool footer = type == "dt" || type == "ftr" || type == "sldNum";
    // Master footers are anchored in the middle and close bodyPr at once; other master shapes
    // shrink text to fit; layout shapes leave bodyPr empty.
    if (master && footer)
        xml += " anchor=\"ctr\"/>";
    else if (master)
        // Titles centred in their box: a title longer than its box runs over both
        // edges alike rather than off the top of the slide.
        xml += type == "title" ? " anchor=\"ctr\"><a:normAutofit/></a:bodyPr>" : "><a:normAutofit/></a:bodyPr>";
    else
        xml += "/>";
    if (master && footer) {
        // Footers in small, quieter text: a date or footer of two lines still
        // fits in the band at the bottom of the slide.
        const char* align = type == "dt" ? "l" : type == "ftr" ? "ctr" : "r";
        // The footer size goes through fontSize too, so 12 points shrink on a shorter slide like
        // every other master size.
        xml += std::string("<a:lstStyle><a:lvl1pPr algn=\"") + align + "\"><a:defRPr sz=\"" + fontSize(12, size)
            + "\"><a:solidFill><a:schemeClr val=\"tx1\"><a:tint val=\"75000\"/></a:schemeClr></a:solidFill></a:defRPr>"
              "</a:lvl1pPr></a:lstStyle>";
    } else if (ph.plain) {
        // Plain placeholders override all nine levels with no bullet, no hanging indent and the
        // given alignment, keeping the same left margin step per level as the master styles.
        xml += "<a:lstStyle>";
        for (int level = 1; level <= 9; ++level)
            xml += "<a:lvl" + std::to_string(level) + "pPr marL=\"" + std::to_string(457200L * (level - 1))
                + "\" indent=\"0\" algn=\"" + ph.plain + "\"><a:buNone/></a:lvl" + std::to_string(level) + "pPr>";
        xml += "</a:lstStyle>";
    } else {
        xml += "<a:lstStyle/>";
    }
    // The slide number holds a slidenum field instead of a plain text run; its type is checked
    // before the plain branch so a footer never gets a prompt.
    if (type == "sldNum") {
        xml += "<a:p><a:fld id=\"{6A1F0C3B-2D4E-4F58-9A7B-3C2D1E0F4A5B}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>"
               "\xE2\x80\xB9#\xE2\x80\xBA</a:t></a:fld><a:endParaRPr lang=\"en-US\"/></a:p>";
    } else if (type == "dt" || type == "ftr") {
        // Date and footer start empty, with only end-of-paragraph properties.
        xml += "<a:p><a:endParaRPr lang=\"en-US\"/></a:p>";
    } else if (master && type == "body") {
        // Five sample paragraphs, one per level; the first has no pPr and so stays at level 0, the
        // others set lvl 1 to 4.
        const char* levels[] = {"First level", "Second level", "Third level", "Fourth level", "Fifth level"};
        for (int level = 0; level < 5; ++level) {
            xml += "<a:p>";
            if (level > 0)
                xml += "<a:pPr lvl=\"" + std::to_string(level) + "\"/>";
            xml += std::string("<a:r><a:rPr lang=\"en-US\"/><a:t>") + levels[level] + "</a:t></a:r></a:p>";
        }
    } else {
        // Every other shape, including all layout titles and bodies, gets one run with its prompt
        // from promptFor.
        xml += std::string("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>") + promptFor(ph.type) + "</a:t></a:r></a:p>";
    }
    xml += "</p:txBody></p:sp>";
    return xml;
}

// Writes one txStyles child with a paragraph style per level. points gives each level's size and
// its last entry repeats for deeper levels, so {24, 20, 18, 16, 16} gives 16 for levels 5 to 9;
// points must not be empty. titleStyle stops after level 1.
std::string levelStyles(const char* element, const std::vector<double>& points, SlideSize size, bool bullets,
                        const char* colour)
{
    std::string xml = std::string("<p:") + element + ">";
    for (int level = 0; level < 9; ++level) {
        const double pt = points[std::min<std::size_t>(static_cast<std::size_t>(level), points.size() - 1)];
        // With bullets the margin is 228600 past the plain step and indent -228600 pulls the first
        // line back by that much, so level 0 has marL 228600 with its bullet at 0.
        const long indent = bullets ? 228600 + 457200L * level : 457200L * level;
        xml += "<a:lvl" + std::to_string(level + 1) + "pPr marL=\"" + std::to_string(bullets ? indent : 457200L * level) + "\"";
        if (bullets)
            xml += " indent=\"-228600\"";
        xml += " algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">";
        // Only bulleted styles get a bullet; titleStyle gets tighter line spacing and no bullet;
        // otherStyle gets neither block.
        if (bullets)
            // Space before a paragraph in proportion to its text, so that small
            // text is not pushed off the slide by gaps meant for large text.
            xml += "<a:spcBef><a:spcPct val=\"20000\"/></a:spcBef><a:buFont typeface=\"Arial\"/><a:buChar char=\"\xE2\x80\xA2\"/>";
        else if (std::string(element) == "titleStyle")
            xml += "<a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPct val=\"0\"/></a:spcBef><a:buNone/>";
        // titleStyle uses the major theme fonts, the other styles the minor ones.
        xml += "<a:defRPr sz=\"" + fontSize(pt, size) + "\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"" + colour
            + "\"/></a:solidFill><a:latin typeface=\"" + (std::string(element) == "titleStyle" ? "+mj-lt" : "+mn-lt")
            + "\"/><a:ea typeface=\"" + (std::string(element) == "titleStyle" ? "+mj-ea" : "+mn-ea") + "\"/><a:cs typeface=\""
            + (std::string(element) == "titleStyle" ? "+mj-cs" : "+mn-cs") + "\"/></a:defRPr></a:lvl" + std::to_string(level + 1)
            + "pPr>";
        if (std::string(element) == "titleStyle")
            break;
    }
    return xml + std::string("</p:") + element + ">";
}

std::string masterXml(SlideSize size)
{
    // The background comes from the theme's background styles in the bg1 colour.
    std::string xml = std::string(declaration) + "<p:sldMaster" + namespaces + "><p:cSld>"
        + "<p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>" + shapeTreeStart();
    // The master's own five placeholders, shape ids 2 to 6, with title and body using the shared
    // frames.
    const std::vector<Placeholder> placeholders{
        {"title", -1, "Title Placeholder", titleFrame},
        {"body", 1, "Text Placeholder", bodyFrame},
        {"dt", 2, "Date Placeholder", dateFrame, "half"},
        {"ftr", 3, "Footer Placeholder", footerFrame, "quarter"},
        {"sldNum", 4, "Slide Number Placeholder", numberFrame, "quarter"},
    };
    int id = 2;
    for (const Placeholder& ph : placeholders)
        xml += placeholderShape(id++, ph, size, true);
    xml += "</p:spTree></p:cSld>"
           "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
           "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
           "folHlink=\"folHlink\"/><p:sldLayoutIdLst>";
    // One entry per layout, ids counting up from 2147483649 and r:id from rId1, in
    // layoutDefinitions order; presentationXml gives the master itself 2147483648.
    for (std::size_t i = 0; i < layoutDefinitions().size(); ++i)
        xml += "<p:sldLayoutId id=\"" + std::to_string(2147483649ull + i) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    xml += "</p:sldLayoutIdLst><p:txStyles>";
    // Title 40 points, body levels 24 down to 16, other text 18, all scaled by fontSize.
    xml += levelStyles("titleStyle", {40}, size, false, "tx1");
    xml += levelStyles("bodyStyle", {24, 20, 18, 16, 16}, size, true, "tx1");
    xml += levelStyles("otherStyle", {18}, size, false, "tx1");
    xml += "</p:txStyles></p:sldMaster>";
    return xml;
}

std::string layoutXml(const LayoutDefinition& layout, SlideSize size)
{
    // Every layout carries preserve="1".
    std::string xml = std::string(declaration) + "<p:sldLayout" + namespaces + " type=\"" + layout.type
        + "\" preserve=\"1\"><p:cSld name=\"" + layout.name + "\">" + shapeTreeStart();
    int id = 2;
    for (const Placeholder& ph : layout.placeholders)
        xml += placeholderShape(id++, ph, size, false);
    // Layouts take the master's colour map unchanged.
    xml += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
    return xml;
}

std::string themeXml()
{
    // Wraps a fixed sRGB value in the named scheme colour element.
    auto colour = [](const char* name, const char* rgb) {
        return std::string("<a:") + name + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
    };
    // dk1 and lt1 follow the system window-text and window colours with lastClr recorded; the
    // other ten colours are fixed. Each of the four style lists below has three entries.
    std::string xml = std::string(declaration)
        + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Tavisk\"><a:themeElements>"
          "<a:clrScheme name=\"Tavisk\">"
          "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
          "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
        + colour("dk2", "1F2A44") + colour("lt2", "E9ECF1") + colour("accent1", "2F6FDE") + colour("accent2", "E2703A")
        + colour("accent3", "3BA272") + colour("accent4", "8E5CC4") + colour("accent5", "D6A419") + colour("accent6", "3AA3B5")
        + colour("hlink", "2F6FDE") + colour("folHlink", "7A5CA8")
        // The fonts most decks are written in: pasted text keeps its widths and
        // line breaks on our design.
        + "</a:clrScheme><a:fontScheme name=\"Tavisk\">"
          "<a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
          "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
          "</a:fontScheme><a:fmtScheme name=\"Tavisk\"><a:fillStyleLst>"
          "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
          "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
          "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"70000\"/></a:schemeClr></a:gs>"
          "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>"
          "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
          "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"90000\"/></a:schemeClr></a:gs>"
          "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"70000\"/></a:schemeClr></a:gs></a:gsLst>"
          "<a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>"
          "</a:fillStyleLst><a:lnStyleLst>"
          "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
          "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"
          "<a:ln w=\"19050\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
          "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"
          "<a:ln w=\"28575\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
          "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"
          "</a:lnStyleLst><a:effectStyleLst>"
          "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
          "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"50800\" dist=\"25400\" dir=\"5400000\" algn=\"t\" rotWithShape=\"0\">"
          "<a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle>"
          "</a:effectStyleLst><a:bgFillStyleLst>"
          "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
          "<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"95000\"/></a:schemeClr></a:solidFill>"
          "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
          "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"90000\"/></a:schemeClr></a:gs>"
          "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"80000\"/></a:schemeClr></a:gs></a:gsLst>"
          "<a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>"
          "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
    return xml;
}

std::string presentationXml(SlideSize size)
{
    // sldIdLst is empty, so the package holds no slides. The master is referred to as rId1, and
    // create() adds that relationship to the main part before any other. The notes size is fixed
    // and does not follow size.
    std::string xml = std::string(declaration) + "<p:presentation" + namespaces + " saveSubsetFonts=\"1\">"
        + "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst/>"
        + "<p:sldSz cx=\"" + std::to_string(size.cx) + "\" cy=\"" + std::to_string(size.cy) + "\"/>"
        + "<p:notesSz cx=\"" + std::to_string(BlankTemplate::defaultNotesSize.cx) + "\" cy=\""
        + std::to_string(BlankTemplate::defaultNotesSize.cy) + "\"/><p:defaultTextStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr>";
    // The default text style is 18 points at every level and, unlike the master styles, is not
    // scaled with the slide.
    for (int level = 1; level <= 9; ++level) {
        xml += "<a:lvl" + std::to_string(level) + "pPr marL=\"" + std::to_string(457200 * (level - 1))
            + "\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">"
              "<a:defRPr sz=\"1800\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>"
              "<a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/></a:defRPr></a:lvl"
            + std::to_string(level) + "pPr>";
    }
    xml += "</p:defaultTextStyle></p:presentation>";
    return xml;
}

} // namespace

// Names slideLayout1.xml up to one per layout definition, in the same order, so index i of this
// list and of layoutDefinitions describe one layout.
std::vector<std::string> BlankTemplate::layoutParts()
{
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= layoutDefinitions().size(); ++i)
        names.push_back("/ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml");
    return names;
}

// The caller's cache goes to the new Package; size sets sldSz and scales the master and layouts.
std::shared_ptr<Package> BlankTemplate::create(std::shared_ptr<ArchiveCache> cache, SlideSize size)
{
    auto package = std::make_shared<Package>(std::move(cache));
    const std::string main = "/ppt/presentation.xml";
    package->put(main, std::string(mainpart::presentation), presentationXml(size));
    package->rels("/").add(reltype::officeDocument, main);

    // A reference into the package; the master relationship added next is the first one on the
    // main part.
    Relationships& mainRels = package->rels(main);
    mainRels.add(reltype::slideMaster, masterPart);
    package->put(masterPart, std::string(ctype::slideMaster), masterXml(size));
    // The layouts are added to the master's relationships before the theme, matching the rId1
    // onward list in masterXml.
    Relationships& masterRels = package->rels(masterPart);
    const auto specs = layoutDefinitions();
    const auto layouts = layoutParts();
    // Each layout is put, linked from the master, and linked back to the master through its own
    // relationships.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        package->put(layouts[i], std::string(ctype::slideLayout), layoutXml(specs[i], size));
        masterRels.add(reltype::slideLayout, layouts[i]);
        package->rels(layouts[i]).add(reltype::slideMaster, masterPart);
    }
    masterRels.add(reltype::theme, themePart);
    package->put(themePart, std::string(ctype::theme), themeXml());

    // A presentation properties part with an empty root element.
    const std::string presProps = "/ppt/presProps.xml";
    package->put(presProps, std::string(ctype::presProps),
                 std::string(declaration) + "<p:presentationPr" + namespaces + "/>");
    mainRels.add(reltype::presProps, presProps);
    // View settings: restored pane sizes and the drawing grid spacing.
    const std::string viewProps = "/ppt/viewProps.xml";
    package->put(viewProps, std::string(ctype::viewProps),
                 std::string(declaration) + "<p:viewPr" + namespaces
                     + "><p:normalViewPr><p:restoredLeft sz=\"15620\"/><p:restoredTop sz=\"94660\"/></p:normalViewPr>"
                       "<p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>");
    mainRels.add(reltype::viewProps, viewProps);
    // The same theme part is linked from the main part as well as from the master.
    mainRels.add(reltype::theme, themePart);
    // An empty table-style list whose def attribute names a default table style.
    const std::string tableStyles = "/ppt/tableStyles.xml";
    package->put(tableStyles, std::string(ctype::tableStyles),
                 std::string(declaration)
                     + "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>");
    mainRels.add(reltype::tableStyles, tableStyles);
    return package;
}

// Maps an exact size to its preset slide size type name, or nullptr when no row matches both cx
// and cy; there is no tolerance, so 9144000 by 6858001 gives nullptr.
const char* slideSizeTypeName(SlideSize size)
{
    struct Kind {
        std::int64_t cx, cy;
        const char* name;
    };
    static constexpr Kind kinds[] = {
        {9144000, 6858000, "screen4x3"},  {9144000, 5143500, "screen16x9"}, {9144000, 5715000, "screen16x10"},
        {9906000, 6858000, "A4"},         {12801600, 9601200, "A3"},        {10826750, 8120063, "B4ISO"},
        {7169150, 5376863, "B5ISO"},      {12179300, 9134475, "ledger"},    {10287000, 6858000, "35mm"},
        {7315200, 914400, "banner"},
    };
    for (const Kind& kind : kinds) {
        if (size.cx == kind.cx && size.cy == kind.cy)
            return kind.name;
    }
    return nullptr;
}

// Regenerates the master and every layout for the new size and leaves every other part,
// presentation.xml and its sldSz included, as it is. It writes to masterPart and the layoutParts
// names, so it expects a package laid out by create().
void BlankTemplate::resize(Package& package, SlideSize size)
{
    package.setBytes(masterPart, masterXml(size));
    const auto specs = layoutDefinitions();
    const auto layouts = layoutParts();
    for (std::size_t i = 0; i < specs.size(); ++i)
        package.setBytes(layouts[i], layoutXml(specs[i], size));
}

} // namespace tavisk
