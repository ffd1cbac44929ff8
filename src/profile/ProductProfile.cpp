/*
 * Builds the product's setup from its profile file. The version and year text come from the file's
 * [data] section, and every other field comes from fixed values. The format table is built from a
 * fixed code text. LoadProductProfileOrBuiltIn uses the copy built into the program only when
 * nothing at all exists at the profile path. Any other path goes through LoadProductProfile, which
 * accepts only a regular file.
 */
#include "profile/ProductProfile.h"

#include "profile/BuiltInFiles.h"
#include "profile/IniFile32.h"

#include <optional>
#include <system_error>

namespace tavisk {

namespace {

constexpr std::string_view kProductName = "Quarvel Tavisk";
constexpr std::string_view kMakerSiteUrl = "https://quarvel-tavisk.example.org/";
constexpr std::string_view kSupportEmail = "support@quarvel-tavisk.example.org";
constexpr std::string_view kEditionName = "Standard Edition";
constexpr std::string_view kHelpFileName = "Help.html";
// Returned for the version and year whenever the key is missing or its value is empty.
constexpr std::string_view kMissingValue = "1";

// The six presentation output formats and the six presentation input formats.
// Tabs and blanks only group the codes for the reader.
constexpr std::string_view kFormatCodes = "opt opx\topm ops osx osm ipt ipx\tipm ips\tisx ism";

std::string helpFileSuffix()
{
    // The separator is that of the platform, for example "\Help.html" on Windows.
    std::string suffix(1, static_cast<char>(std::filesystem::path::preferred_separator));
    suffix += kHelpFileName;
    return suffix;
}

ProductSetup SetupFrom(const TIniFile32& ini)
{
    ProductSetup setup;
    ProductProfile& profile = setup.profile;

    profile.versionText = ini.readString("data", "version", kMissingValue);
    profile.yearText = ini.readString("data", "cryear", kMissingValue);

    profile.supportEmail = kSupportEmail;
    profile.editionName = kEditionName;
    profile.helpFileSuffix = helpFileSuffix();
    profile.productName = kProductName;
    profile.formatCodes = kFormatCodes;
    LoadMakerAddresses(profile);

    setup.formats = BuildFileFilter(profile.formatCodes);
    return setup;
}

} // namespace

ProfileFileMissing::ProfileFileMissing(const std::filesystem::path& path)
    : std::runtime_error(std::string(kProfileMissingMessage)), m_path(path)
{
}

void LoadMakerAddresses(ProductProfile& profile)
{
    profile.makerSiteUrl = kMakerSiteUrl;
    profile.supportEmail = kSupportEmail;
}

ProductSetup LoadProductProfile(const std::filesystem::path& profileFile)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(profileFile, ec))
        throw ProfileFileMissing(profileFile);
    return SetupFrom(TIniFile32(profileFile));
}

ProductSetup LoadProductProfileOrBuiltIn(const std::filesystem::path& profileFile)
{
    std::error_code ec;
    // symlink_status does not follow links. A broken link or a directory is therefore not "not
    // found" and goes to LoadProductProfile, which throws ProfileFileMissing for it.
    const auto status = std::filesystem::symlink_status(profileFile, ec);
    const std::optional<std::string_view> builtIn = BuiltInFile(kBuiltInProfileFile);
    if (status.type() == std::filesystem::file_type::not_found && builtIn)
        return SetupFrom(TIniFile32::FromText(*builtIn));
    return LoadProductProfile(profileFile);
}

} // namespace tavisk
