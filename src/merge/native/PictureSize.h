#pragma once

#include "merge/native/BlankTemplate.h"

#include <optional>
#include <string_view>

namespace tavisk {

// The size a picture has of its own, in EMU: its pixels at the resolution its
// file states, 96 dpi when it states none, as a presentation program sizes a
// picture (or a tile of it) at 100 %. Read from the file's header; PNG and
// JPEG only, nothing for other formats or a header that cannot be read.
std::optional<SlideSize> pictureSize(std::string_view bytes);

} // namespace tavisk
