#pragma once
// The pieces of the Windows system facts that work on numbers alone.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavisk::platform {

// "Windows <name>  <major>.<minor>.<build>.<platform> [<service pack>]": the name
// from the platform id and "<major>.<minor>" (Win32s "32"; 9x "95", "98", "Me" or
// "9x"; NT "NT 3.51", "NT 4.0", "2000", "XP", "2003", "Vista", "7", "8", none for
// later releases; "??" for an unknown platform).
std::string WindowsOsText(unsigned long platformId, unsigned long major, unsigned long minor,
                          unsigned long build, std::string_view servicePack);

// A 64-bit program runs on 64-bit Windows only; a 32-bit one when it runs under
// WOW64 on an x64 (9) or Itanium (6) processor architecture.
bool Is64BitWindows(bool programIs64Bit, bool runsUnderWow64, std::uint16_t nativeArchitecture);

// The program's version as four numbers each followed by a dot, from the
// fixed file version's most and least significant words ("1.0.1.32.").
std::string FileVersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant);

} // namespace tavisk::platform
