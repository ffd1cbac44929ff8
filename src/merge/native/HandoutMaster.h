#pragma once

#include <optional>
#include <string>

namespace tavisk {

class PresentationDocument;

// A presentation has at most one handout master (the layout of printed
// handouts). The output takes the one of the first source that has one, with
// its theme, the way it takes the first notes master.
struct HandoutMaster {
    // Copies the handout master of `source` into `output` unless the output has
    // one already. A handout master that cannot be read, or has no theme, is
    // left behind: it costs no slide. Returns the output's handout master, if any.
    static std::optional<std::string> carry(PresentationDocument& output, PresentationDocument& source);
};

} // namespace tavisk
