/*
 * Builds the text of the Windows system facts from plain numbers: an OS line from the platform id
 * and the version numbers, whether Windows is 64-bit, and a dotted program version.
 */
#include "platform/windows/WindowsVersionText.h"

namespace tavisk::platform {
namespace {

// Win32s (0) and 9x (1) names depend on the version alone; an NT (2) version missing from the
// table gives an empty name.
std::string NameOf(unsigned long platformId, const std::string& version)
{
    switch (platformId) {
    case 0:
        return "32";
    case 1:
        if (version == "4.0")
            return "95";
        if (version == "4.1")
            return "98";
        if (version == "4.9")
            return "Me";
        return "9x";
    case 2: {
        struct Release {
            const char* version;
            const char* name;
        };
        static constexpr Release kReleases[] = {{"3.51", "NT 3.51"}, {"4.0", "NT 4.0"}, {"5.0", "2000"},
                                                {"5.1", "XP"},       {"5.2", "2003"},   {"6.0", "Vista"},
                                                {"6.1", "7"},        {"6.2", "8"}};
        for (const Release& release : kReleases)
            if (version == release.version)
                return release.name;
        return {};
    }
    default:
        return "??";
    }
}

} // namespace

std::string WindowsOsText(unsigned long platformId, unsigned long major, unsigned long minor, unsigned long build,
                          std::string_view servicePack)
{
    const std::string version = std::to_string(major) + "." + std::to_string(minor);
    // Two spaces follow the name, so WindowsOsText(2, 6, 1, 7601, "SP1") gives "Windows 7
    // 6.1.7601.2 [SP1]"; an empty name leaves three spaces after "Windows".
    return "Windows " + NameOf(platformId, version) + "  " + version + "." + std::to_string(build) + "." +
           std::to_string(platformId) + " [" + std::string(servicePack) + "]";
}

bool Is64BitWindows(bool programIs64Bit, bool runsUnderWow64, std::uint16_t nativeArchitecture)
{
    if (programIs64Bit)
        return true;
    return runsUnderWow64 && (nativeArchitecture == 9 || nativeArchitecture == 6);
}

std::string FileVersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant)
{
    // Each 32-bit word holds two 16-bit numbers, high half first: 0x00010000 and 0x00010020 give
    // "1.0.1.32.".
    return std::to_string(mostSignificant >> 16) + "." + std::to_string(mostSignificant & 0xFFFF) + "." +
           std::to_string(leastSignificant >> 16) + "." + std::to_string(leastSignificant & 0xFFFF) + ".";
}

} // namespace tavisk::platform
