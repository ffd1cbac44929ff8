#pragma once

#include "merge/native/BlankTemplate.h"

#include <pugixml.hpp>

#include <vector>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tavisk {

// How the content of a slide of one size is fitted onto a slide of another:
// every length is multiplied by `scale`, and positions on the slide are then
// moved by (dx, dy) so the fitted content sits in the middle.
struct SlideTransform {
    double scale = 1.0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    // The size of the page the content is fitted into, when known (fit()
    // gives it): a background fills that whole page.
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool isIdentity() const { return scale == 1.0 && dx == 0 && dy == 0; }
    // A length (a size, a width, a font size), rounded to a whole unit.
    std::int64_t length(double value) const;
    // A position on the slide.
    std::int64_t x(double value) const;
    std::int64_t y(double value) const;
    // The same scale without the move, for parts whose coordinates start at
    // the corner of their frame (the drawing of a diagram).
    SlideTransform withoutOffset() const { return {scale, 0, 0, 0, 0}; }

    bool operator==(const SlideTransform&) const = default;
};

// Fits slides, layouts, masters and notes pages to another slide size, the
// way a presentation program does when the size of a presentation changes:
// the content is scaled uniformly and centred, and text sizes, line widths,
// insets, spacing, effects and tables are scaled with the shapes, so the
// slide looks the same, only bigger or smaller.
//
// The background still fills the whole new slide. A stretched picture keeps
// its aspect ratio: it is drawn in the fitted rectangle, so the slide shows
// exactly what its source showed there (see scalePart for how). Tiles of a tiled picture are scaled
// and their origin moves with the content, so the texture lines up with it as
// in the source. Gradients, patterns and colours keep filling the page.
//
// Group shapes: their position and size and their child space (chOff, chExt)
// are all scaled, and so are the shapes inside them, without the move. The
// group's mapping from child space to the slide stays as it was, and every
// shape stays consistent with its own text, table grid and lines.
//
// Scaling is not idempotent: scaling a part twice scales it twice. Callers
// scale each output part once: a part several slides share (a master, a
// layout) is scaled when it is imported, not when a slide uses it.
class SlideScaler {
public:
    // Uniform fit of `from` into `to`: scale = min(to.cx / from.cx, to.cy / from.cy),
    // centred. Identity when the sizes are equal or either size is not positive.
    static SlideTransform fit(SlideSize from, SlideSize to);

    // Scales everything below `root`: the document element of a slide, layout,
    // master or notes page, of a diagram drawing or a chart, or any element of
    // such a part (a text body, a list style). Placeholders without a frame of
    // their own keep inheriting it; values that are not lengths (percentages,
    // angles, custom geometry paths with their own size or drawn with guides)
    // are left alone. Where inheritance ends (a master's text styles and
    // placeholders, text that is not a placeholder) the implicit insets and
    // default tab size are written out, scaled.
    //
    // A stretched background picture is written as one tile the size of the
    // fitted rectangle, centred on it and mirrored in the tiles around it, when
    // `pictureSizes` tells the picture's own size: renderers draw tiles alike
    // (LibreOffice 7.4 ignores a fill rectangle on a background), and the
    // mirrored tiles carry the picture's own edges out into the margins, where
    // they draw no attention. Otherwise (a picture of another format, a
    // cropped picture) its fill rectangle (a:fillRect) is moved into the
    // fitted rectangle, as the format defines it; the margins then show the
    // bare page.
    using PictureSizes = std::function<std::optional<SlideSize>(std::string_view relationshipId)>;
    static void scalePart(pugi::xml_node root, const SlideTransform& transform, const PictureSizes& pictureSizes = {});

    // Gives the placeholders of a slide or layout (`root`) that have no
    // counterpart in the parts they inherit from (`inherited`: the layout and
    // master, nearest first, as in the source) the text insets a renderer
    // uses when nothing sets them, scaled, where their own body sets none.
    // A placeholder with a counterpart inherits its (scaled) insets from it.
    static void pinPlaceholderInsets(pugi::xml_node root, const std::vector<pugi::xml_node>& inherited,
                                     const SlideTransform& transform);

    // Gives each level the paragraphs of a text body use an explicit size,
    // scaled, where the body itself sets none: the size the presentation-wide
    // text defaults (a p:defaultTextStyle) give that level, 18 pt when they
    // give none. Text that is not a placeholder takes its size from those
    // defaults, which are the output's, so it would otherwise keep its old
    // size in a scaled shape. Placeholders inherit from their scaled layout.
    // The default tab size is pinned the same way, scaled (from the defaults,
    // else 1 in). Only sizes are written: fonts and colours keep coming from
    // where they did.
    static void pinTextDefaults(pugi::xml_node root, pugi::xml_node defaultTextStyle, const SlideTransform& transform);

    // The text bodies under `root` that are not in a placeholder: the text that
    // takes its look from the presentation-wide defaults. A table cell without
    // text gets an empty body first, since the empty paragraph it stands for
    // has the default size and sets the least height of its row.
    static std::vector<pugi::xml_node> freeTextBodies(pugi::xml_node root);

    // Gives each shape that takes its line from the theme (a style's lnRef)
    // and sets no width of its own the width that line style has, scaled, as
    // an explicit width on its own line. Explicit widths are scaled with the
    // shape (scalePart), while the theme's are not: without this, a fitted
    // shape would keep the full width of its themed outline. `lineStyles` is
    // the a:lnStyleLst of the theme the part is shown with. Call after scalePart.
    static void pinStyleLineWidths(pugi::xml_node root, pugi::xml_node lineStyles, const SlideTransform& transform);

    // Writes the borders a table style gives the cells of each table below
    // `root` onto the cells, scaled, where a cell sets no line of its own for
    // that edge. The style (in `tableStyles`, an a:tblStyleLst) is shared by
    // every table of the presentation and is not scaled, so without this a
    // fitted table keeps the full width of its styled borders. A line the
    // style takes from the theme (lnRef) is written out from `lineStyles`, the
    // a:lnStyleLst of the theme the part is shown with, in the colour the
    // reference gives; without it such lines are left to the theme. Call
    // after scalePart.
    static void pinTableStyleBorders(pugi::xml_node root, pugi::xml_node tableStyles, const SlideTransform& transform,
                                     pugi::xml_node lineStyles = {});

    // Gives a chart (root c:chartSpace) the size its text has when nothing
    // in the chart sets one, 10 pt, scaled, as the chart-wide text size.
    // Sizes the chart sets are scaled with it (scalePart); the implicit one is
    // the reader's and would stay as it was in a scaled chart.
    static void pinChartTextSize(pugi::xml_node chartSpace, const SlideTransform& transform);

    // Reads a DrawingML length given as a number of `unitsPerPoint`-sized units
    // or as a universal measure ("2.5cm", "-1in", "12pt", "3mm", "1pc", "1pi").
    static std::optional<double> parseLength(std::string_view text, double unitsPerPoint);
};

} // namespace tavisk
