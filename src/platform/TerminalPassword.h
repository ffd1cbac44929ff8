#pragma once
// Asking for a password on the terminal the program was started from, with
// what is typed not shown.

#include <functional>
#include <optional>
#include <string>

namespace tavisk::platform {

// Whether there is a terminal (a console on Windows) to ask on.
bool HasTerminal();

// Writes `prompt` to the terminal and reads one line from it without showing
// what is typed; the line end is not part of the answer. Nothing when there is
// no terminal, its input ended, or `stopped` turned true while waiting (it is
// looked at a few times a second). The terminal is left as it was found.
std::optional<std::string> AskOnTerminal(const std::string& prompt, const std::function<bool()>& stopped);

} // namespace tavisk::platform
