#pragma once

#include "merge/native/SlideScaler.h"

#include <string>
#include <string_view>

namespace tavisk {

// Fits a legacy VML drawing part (the drawing behind ActiveX controls and
// OLE objects of a slide) with the slide it belongs to. Its shapes are placed
// by CSS in their style attribute ("position:absolute;left:309pt;top:...;
// width:...;height:..."), which DrawingML scaling does not see.
//
// The part is handled as text: VML written by Office is not always well-formed
// XML (downlevel-revealed conditional comments such as <![if gte mso 9]>), and
// everything but the rewritten lengths must stay as it is.
struct VmlFitting {
    // Moves and scales the CSS position (left, top, margin-left, margin-top)
    // and size (width, height) of every shape on the slide itself. Shapes in a
    // v:group are placed in the group's coordinate space and follow their
    // group. Lengths keep their unit (pt, in, px, emu, cm, mm, pc; a bare
    // number is in pixels); values that cannot be read are left alone.
    static std::string fit(std::string_view vml, const SlideTransform& transform);
};

} // namespace tavisk
