#pragma once
// Handing a file, a folder or an address to the desktop, which opens it with
// the program the user chose for it (a folder in the file manager).

#include <string>

namespace tavisk::platform {

// Asks the desktop to open `target` (a path in UTF-8, a web address or a
// "mailto:" address) and does not wait. Never through a shell command line.
// False when the request could not be handed over; what the opened program
// then does is not reported.
bool OpenWithShell(const std::string& target);

} // namespace tavisk::platform
