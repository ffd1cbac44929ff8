#pragma once

#include <pugixml.hpp>

namespace tavisk {

class Package;

// Charts written by Office 2007 leave many values implicit, and Office 2007
// fills them in its own way: a boolean element without @val (<c:smooth/>) is
// false, where later readers take the standard's true; an axis without
// <c:delete> is shown, a type group without <c:varyColors> keeps one colour
// per series, data labels show only what they name, tick marks are "out" and
// "none", and so on. Readers decide which reading to use from the package's
// docProps/app.xml, which in a merged presentation is the output's, not the
// source's: a chart copied out of a 2007 package would change its look. The
// copy therefore gets those values written out, so it means the same to any
// reader.
struct ChartDefaults {
    // True when the package's extended properties name a Microsoft application
    // of version 12 (Office 2007); false when they cannot be read.
    static bool writtenByOffice2007(const Package& package);

    // Writes into a chart part (root c:chartSpace) the values Office 2007 gives
    // to what the part leaves implicit. Returns true when anything was added.
    static bool spellOutOffice2007(pugi::xml_node chartSpace);
};

} // namespace tavisk
