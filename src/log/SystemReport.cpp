/*
 * Writes the start-up block of indented system lines to the event log and builds the Windows OS
 * text that fills its first fact. WriteSystemReport sends each line through Savesysteminfo in a
 * fixed order: heading, OS, language id, optional build version, name, version with edition,
 * website, executable path, then the caller's hook and the closing dashes. WindowsOsText derives
 * "major.minor" from the version numbers, looks up a release name for it by platform in a private
 * table, and appends the numeric detail.
 */
#include "log/SystemReport.h"

#include <string_view>

namespace tavisk {

void WriteSystemReport(EventLog& log, const SystemReportFacts& facts,
                       const std::function<void()>& beforeClosingLine)
{
    log.Savesysteminfo("--------------------------System information Report--------------------");

    std::string osLine = "OS Version: " + facts.osText;
    if (facts.is64Bit)
        osLine += " 64bit";
    log.Savesysteminfo(osLine);

    log.Savesysteminfo("OS LanguageID:" + std::to_string(facts.languageId));
    if (facts.buildVersion)
        log.Savesysteminfo("Build version: " + *facts.buildVersion);
    log.Savesysteminfo("Software Name: " + facts.productName);
    log.Savesysteminfo("Version: " + facts.versionText + " [" + facts.editionName + "]");
    log.Savesysteminfo("Website: " + facts.website);
    log.Savesysteminfo("Software Path: " + facts.executablePath);

    // The hook runs before the closing dashes, so any line it writes to the log lands inside the
    // block.
    if (beforeClosingLine)
        beforeClosingLine();

    log.Savesysteminfo(std::string(71, '-'));
}

namespace {

std::string_view WindowsReleaseName(std::uint32_t platformId, const std::string& majorMinor)
{
    struct Release {
        std::string_view version;
        std::string_view name;
    };
    static constexpr Release kWindows9x[] = {
        {"4.0", "95"},
        {"4.1", "98"},
        {"4.9", "Me"},
    };
    static constexpr Release kWindowsNt[] = {
        {"3.51", "NT 3.51"}, {"4.0", "NT 4.0"}, {"5.0", "2000"}, {"5.1", "XP"},
        {"5.2", "2003"},     {"6.0", "Vista"},  {"6.1", "7"},    {"6.2", "8"},
    };
    // Returns `otherwise` when no entry of the table matches "major.minor".
    const auto find = [&majorMinor](const auto& table, std::string_view otherwise) {
        for (const Release& release : table) {
            if (release.version == majorMinor)
                return release.name;
        }
        return otherwise;
    };

    // Example: platform 2 with "5.1" gives "XP". An NT version absent from the table, such as
    // "10.0", gives "", so the text reads "Windows " and then the two blanks.
    switch (platformId) {
    case 0:
        return "32";
    case 1:
        return find(kWindows9x, "9x");
    case 2:
        return find(kWindowsNt, "");
    default:
        return "??";
    }
}

} // namespace

std::string WindowsOsText(const WindowsVersion& version, bool detailRead)
{
    const std::string majorMinor =
        std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);

    std::string text = "Windows ";
    text += WindowsReleaseName(version.platformId, majorMinor);
    // The two blanks are added even when the detail is skipped, so the text then ends in them.
    text += "  ";
    if (detailRead) {
        // {2, 5, 1, 2600, "Service Pack 3"} gives "Windows XP  5.1.2600.2 [Service Pack 3]".
        text += majorMinor + "." + std::to_string(version.buildNumber) + "."
            + std::to_string(version.platformId) + " [" + version.servicePack + "]";
    }
    return text;
}

} // namespace tavisk
