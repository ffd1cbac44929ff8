#pragma once

#include "merge/package/Package.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavisk {

struct SlideSize {
    std::int64_t cx = 0;
    std::int64_t cy = 0;
};

// The name p:sldSz gives a size that is exactly one of its kinds, lying on
// its side, or null for any other size (a turned one included, whose name
// would say another shape). 10 x 7.5 in is also letter paper and overhead:
// it is named as the on-screen show.
const char* slideSizeTypeName(SlideSize size);

// The blank presentation Presentations.Add starts from: our own theme and one
// master with the usual layouts. Geometry and font sizes follow the slide size,
// so the design can be rebuilt when the output adopts another size.
class BlankTemplate {
public:
    static constexpr SlideSize defaultSize{12192000, 6858000}; // 16:9, 13.333 x 7.5 in
    static constexpr SlideSize defaultNotesSize{6858000, 9144000};

    static constexpr const char* masterPart = "/ppt/slideMasters/slideMaster1.xml";
    static constexpr const char* themePart = "/ppt/theme/theme1.xml";

    // A new package holding the blank presentation.
    static std::shared_ptr<Package> create(std::shared_ptr<ArchiveCache> cache, SlideSize size = defaultSize);

    // The template's layout part names, in master order.
    static std::vector<std::string> layoutParts();
    // Rewrites the template's master and layouts in `package` for another slide size.
    static void resize(Package& package, SlideSize size);
};

} // namespace tavisk
