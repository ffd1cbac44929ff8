/*
 * Checks how LoadProductProfile turns a VerInfo.ini file into a ProductSetup. The maker addresses,
 * product name and edition are set by the code. Version and year are read from the [data] section,
 * with "1" when a value is not found. The format table comes from the product codes.
 * ProfileFilesTest gives each test a temp folder where writeFile places the input. Further tests
 * cover what counts as missing or unreadable, LoadProductProfileOrBuiltIn using the built-in copy
 * only when nothing is at the path, and the shipped resource file and its built-in copy.
 */
#include "profile/ProductProfile.h"

#include "profile/BuiltInFiles.h"
#include "profile/IniFile32.h"

#include "ProfileTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {
namespace {

using ProductProfileTest = test::ProfileFilesTest;

// Blanks and tabs are mixed as separators; formatCodes must keep this text exactly, and it is also
// the input for the expected format table.
const std::string kProductCodes = "opt opx\topm ops osx osm ipt ipx\tipm ips\tisx ism";

// The two address fields are the only fields written; the preset name and version must come
// through unchanged.
TEST(LoadMakerAddressesTest, SetsOnlyTheAddresses)
{
    ProductProfile profile;
    profile.productName = "kept";
    profile.versionText = "kept";
    LoadMakerAddresses(profile);
    EXPECT_EQ(profile.makerSiteUrl, "https://quarvel-tavisk.example.org/");
    EXPECT_EQ(profile.supportEmail, "support@quarvel-tavisk.example.org");
    EXPECT_EQ(profile.productName, "kept");
    EXPECT_EQ(profile.versionText, "kept");
}

TEST_F(ProductProfileTest, FillsEveryField)
{
    const ProductSetup setup =
        LoadProductProfile(writeFile("VerInfo.ini", "[data]\r\nversion=2.3\r\ncryear=2031\r\n"));
    const ProductProfile& profile = setup.profile;
    EXPECT_EQ(profile.productName, "Quarvel Tavisk");
    EXPECT_EQ(profile.makerSiteUrl, "https://quarvel-tavisk.example.org/");
    EXPECT_EQ(profile.supportEmail, "support@quarvel-tavisk.example.org");
    EXPECT_EQ(profile.versionText, "2.3");
    EXPECT_EQ(profile.yearText, "2031");
    EXPECT_EQ(profile.editionName, "Standard Edition");
    EXPECT_EQ(profile.formatCodes, kProductCodes);
}

TEST_F(ProductProfileTest, HelpSuffixNamesTheHelpPageInTheProgramFolder)
{
    const ProductSetup setup = LoadProductProfile(writeFile("VerInfo.ini", ""));
    writeFile("Help.html", "<html></html>");
    // The suffix is appended to the folder as text, the folder given without
    // its trailing separator as well as with it.
    const std::string folderText = folder().string();
    EXPECT_TRUE(std::filesystem::is_regular_file(folderText + setup.profile.helpFileSuffix));
    EXPECT_TRUE(std::filesystem::is_regular_file((folder() / "").string() + setup.profile.helpFileSuffix));
    // Whatever separators the suffix starts with, the path it makes must end in Help.html.
    EXPECT_EQ(std::filesystem::path(folderText + setup.profile.helpFileSuffix).filename(), "Help.html");
}

TEST_F(ProductProfileTest, BuildsTheFormatTableFromTheProductCodes)
{
    const ProductSetup setup = LoadProductProfile(writeFile("VerInfo.ini", ""));
    // Output formats and the filter are compared with BuildFileFilter's own result for the same
    // codes, so this checks that the setup uses it; only the input extensions are spelled out.
    const FormatTable expected = BuildFileFilter(kProductCodes);
    EXPECT_EQ(setup.formats.outputFormats, expected.outputFormats);
    EXPECT_EQ(setup.formats.inputExtensions,
              (std::vector<std::string>{".ppt", ".pptx", ".pptm", ".pps", ".ppsx", ".ppsm"}));
    EXPECT_EQ(setup.formats.fileFilter, expected.fileFilter);
}

struct VersionCase {
    const char* name;
    std::string content;
    const char* version;
    const char* year;
};

class ProductProfileVersionTest : public test::ProfileFilesTest,
                                  public ::testing::WithParamInterface<VersionCase> {
};

// Each row gives the file text and the version and year expected; "1" is what comes back when a
// value is not found.
TEST_P(ProductProfileVersionTest, ReadsVersionAndYear)
{
    const VersionCase& c = GetParam();
    const ProductSetup setup = LoadProductProfile(writeFile("VerInfo.ini", c.content));
    EXPECT_EQ(setup.profile.versionText, c.version);
    EXPECT_EQ(setup.profile.yearText, c.year);
}

// Rules shown by the rows: the header's name ignores case but must begin its line; key names are
// matched with case; blanks around key and value are dropped; only the first version line counts,
// and an empty first value gives "1"; the search stops at the next header.
const VersionCase kVersionCases[] = {
    {"EmptyFile", "", "1", "1"},
    {"BothKeys", "[data]\nversion=1.0\ncryear=2026\n", "1.0", "2026"},
    {"OnlyVersion", "[data]\nversion=3.1\n", "3.1", "1"},
    {"TextTakenAsIs", "[data]\nversion=v2 beta\ncryear=2020-2026\n", "v2 beta", "2020-2026"},
    {"BlanksAroundKeyAndValue", "[data]\nversion = 2.3 \n", "2.3", "1"},
    {"HeaderInCapitals", "[DATA]\nversion=2.3\ncryear=2030\n", "2.3", "2030"},
    {"IndentedHeader", " [DATA]\nversion=2.3\ncryear=2030\n", "1", "1"},
    {"KeyInCapitals", "[data]\nVersion=2.3\n", "1", "1"},
    {"FirstVersionLineEmpty", "[data]\nversion=\nversion=2.3\n", "1", "1"},
    {"FirstVersionLineWins", "[data]\nversion=2.3\nversion=4.0\n", "2.3", "1"},
    {"VersionAfterNextHeader", "[data]\ncryear=2030\n[other]\nversion=2.3\n", "1", "2030"},
    {"NoDataSection", "[info]\nversion=2.3\n", "1", "1"},
};
INSTANTIATE_TEST_SUITE_P(VerInfo, ProductProfileVersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductProfileTest, MissingFileIsReportedWithTheUserMessage)
{
    const std::filesystem::path path = folder() / "VerInfo.ini";
    // A missing file throws ProfileFileMissing carrying the user message and the path asked for.
    try {
        LoadProductProfile(path);
        FAIL() << "a missing profile file was accepted";
    } catch (const ProfileFileMissing& error) {
        EXPECT_STREQ(error.what(), "Configuration file not found, please re-install the software.");
        EXPECT_EQ(error.path(), path);
    }
    EXPECT_EQ(kProfileMissingCaption, "Error");
}

TEST_F(ProductProfileTest, FolderInPlaceOfTheFileCountsAsMissing)
{
    // A folder at the file's path is treated like no file at all.
    std::filesystem::create_directory(folder() / "VerInfo.ini");
    EXPECT_THROW(LoadProductProfile(folder() / "VerInfo.ini"), ProfileFileMissing);
}

TEST_F(ProductProfileTest, UnreadableFileRaisesFileError)
{
    const auto path = lockedFile("[data]\nversion=2.3\n");
    // An empty path from lockedFile means permissions cannot stop this user, so the test is
    // skipped.
    if (path.empty())
        GTEST_SKIP() << "file permissions do not apply to this user";
    EXPECT_THROW(LoadProductProfile(path), IniFileError);
    // A file that is there is never passed over for the built-in copy.
    EXPECT_THROW(LoadProductProfileOrBuiltIn(path), IniFileError);
}

// The command line copied alone: the built-in copy stands in for a missing
// VerInfo.ini only; whatever is at the path is read or refused as before.
TEST_F(ProductProfileTest, BuiltInCopyStandsInOnlyWhereNothingIsThere)
{
    // The shipped resource file is loaded as the reference for the built-in copy's values.
    const ProductSetup shipped =
        LoadProductProfile(std::filesystem::path(TAVISK_RESOURCES_DIR) / kProfileFileName);
    const std::filesystem::path path = folder() / "VerInfo.ini";

    // Nothing at the path: the built-in copy gives the shipped values, while LoadProductProfile
    // still throws, so only the OrBuiltIn form falls back.
    const ProductSetup alone = LoadProductProfileOrBuiltIn(path);
    EXPECT_EQ(alone.profile.versionText, shipped.profile.versionText);
    EXPECT_EQ(alone.profile.yearText, shipped.profile.yearText);
    EXPECT_EQ(alone.profile.formatCodes, kProductCodes);
    EXPECT_EQ(alone.formats.inputExtensions, shipped.formats.inputExtensions);
    EXPECT_THROW(LoadProductProfile(path), ProfileFileMissing);

    // A real file wins even when it lacks cryear: the year falls back to "1", not to the built-in
    // year.
    writeFile("VerInfo.ini", "[data]\nversion=7.1\n");
    const ProductSetup beside = LoadProductProfileOrBuiltIn(path);
    EXPECT_EQ(beside.profile.versionText, "7.1");
    EXPECT_EQ(beside.profile.yearText, "1");
    std::filesystem::remove(path);

    // A folder at the path counts as something there, so the built-in copy is not used and the
    // file is reported missing.
    std::filesystem::create_directory(path);
    EXPECT_THROW(LoadProductProfileOrBuiltIn(path), ProfileFileMissing) << "a folder in its place";
    std::filesystem::remove(path);

    // A link that leads nowhere is something at the path too (where links can be made).
    std::error_code ec;
    // The error_code overload fails quietly where links cannot be made, and the check is then
    // skipped.
    std::filesystem::create_symlink(folder() / "gone.ini", path, ec);
    if (!ec)
        EXPECT_THROW(LoadProductProfileOrBuiltIn(path), ProfileFileMissing) << "a broken link in its place";
}

// The profile file shipped with the program.
TEST(ShippedProfileTest, ResourceFileGivesVersionAndYear)
{
    const ProductSetup setup =
        LoadProductProfile(std::filesystem::path(TAVISK_RESOURCES_DIR) / kProfileFileName);
    EXPECT_EQ(setup.profile.versionText, "1.0");
    EXPECT_EQ(setup.profile.yearText, "2026");
}

// The copies built into the programs are the files of resources/, byte for byte.
TEST(ShippedProfileTest, BuiltInCopiesAreTheResourceFiles)
{
    // Each built-in copy must equal its resource file byte for byte; the non-empty check keeps two
    // empty strings from passing.
    for (const std::string_view name : {kBuiltInProfileFile, kBuiltInLanguageFile}) {
        const std::optional<std::string_view> copy = BuiltInFile(name);
        ASSERT_TRUE(copy) << name;
        std::ifstream in(std::filesystem::path(TAVISK_RESOURCES_DIR) / name, std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(file.empty()) << name;
        EXPECT_EQ(*copy, file) << name;
    }
    // Files other than the two built in give no copy.
    EXPECT_FALSE(BuiltInFile("Help.html"));
    EXPECT_FALSE(BuiltInFile("Language/Deutsch.Ini"));
}

TEST(ShippedProfileTest, ProgramsInTheBuildTreeFindTheirProfile)
{
    // The build tree holds its own copy of the profile beside the programs, carrying the shipped
    // version.
    const ProductSetup setup = LoadProductProfile(std::filesystem::path(TAVISK_BIN_DIR) / kProfileFileName);
    EXPECT_EQ(setup.profile.versionText, "1.0");
}

} // namespace
} // namespace tavisk
