#pragma once
// Text from outside (file names, messages that quote them) as it may be shown on
// a terminal or written to a line of the event log.

#include <string>
#include <string_view>

namespace tavisk {

// `text` with every control character written out as text, so that a terminal
// shows it instead of acting on it and a line stays one line: C0 controls other
// than tab (line ends too) and DEL as \x1b, C1 controls as \u009b, and each byte
// that is no part of well-formed UTF-8 as \xe4. Everything else stays as it is.
std::string VisibleText(std::string_view text);

} // namespace tavisk
