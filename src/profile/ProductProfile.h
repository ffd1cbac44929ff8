#pragma once
// The product's identity as the rest of the program sees it: name, the maker's
// addresses, version and copyright year, edition, help page and format codes.
// Only the version and the year come from VerInfo.ini beside the program; the
// rest is fixed here. The profile is loaded once at start-up and only read
// afterwards.

#include "profile/FormatTable.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavisk {

struct ProductProfile {
    std::string productName;
    // The maker's home page, a web address.
    std::string makerSiteUrl;
    // The address the report command writes to.
    std::string supportEmail;
    // [data] version of VerInfo.ini, "1" when absent.
    std::string versionText;
    // [data] cryear of VerInfo.ini, "1" when absent.
    std::string yearText;
    std::string editionName;
    // Appended to the program folder to name the help page; begins with a separator.
    std::string helpFileSuffix;
    // Three-letter codes of the formats read and written (see FormatTable.h).
    std::string formatCodes;
};

// The file the profile is read from, in the program folder.
inline constexpr std::string_view kProfileFileName = "VerInfo.ini";

// What the user is told when the profile file is missing, and the box's caption.
inline constexpr std::string_view kProfileMissingMessage =
    "Configuration file not found, please re-install the software.";
inline constexpr std::string_view kProfileMissingCaption = "Error";

// Raised by LoadProductProfile when the profile file does not exist. The program
// cannot start without it: the caller shows what() in an error box captioned
// kProfileMissingCaption and ends the process.
class ProfileFileMissing : public std::runtime_error {
public:
    explicit ProfileFileMissing(const std::filesystem::path& path);
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// The loaded profile together with the format table built from its codes.
struct ProductSetup {
    ProductProfile profile;
    FormatTable formats; // with the add-file dialog filter
};

// Sets makerSiteUrl and supportEmail; leaves every other field as it is.
void LoadMakerAddresses(ProductProfile& profile);

// Reads the profile file (normally the program folder + kProfileFileName), fills
// every field of the profile and builds the format table and the dialog filter.
// Throws ProfileFileMissing when no file exists at the path and IniFileError
// when it exists but cannot be read. Missing sections, keys or values are not
// errors: the defaults are used.
ProductSetup LoadProductProfile(const std::filesystem::path& profileFile);

// As LoadProductProfile, for a program that may run without its files beside it
// (the command line copied alone): when nothing at all is at the path, the copy
// of VerInfo.ini built into the program is read instead. Whatever is at the
// path wins: a file is read, and something that is no readable file (a folder,
// a broken link, a file that cannot be read) raises ProfileFileMissing or
// IniFileError as LoadProductProfile does.
ProductSetup LoadProductProfileOrBuiltIn(const std::filesystem::path& profileFile);

} // namespace tavisk
