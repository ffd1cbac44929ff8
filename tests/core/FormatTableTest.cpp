/*
 * Checks how a string of format codes becomes a table of output formats, input extensions and a
 * file-dialog filter, and how that filter splits back into dialog entries. The cases expect codes
 * matched without regard to case, read in the order of the text with any other characters between
 * them ignored, repeats kept and unknown or cut-off codes dropped. BuildFileFilter fills all three
 * parts of the table, while BuildFormatTable fills only the two lists. The filter starts with an
 * "All supported formats" entry joining every input pattern with ';', then one caption and pattern
 * pair per input.
 */
#include "profile/FormatTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavisk {

// gtest calls a PrintTo overload found beside the argument's type to show values in failure
// messages, so mismatched entries print as text rather than raw bytes.
void PrintTo(const OutputFormatEntry& entry, std::ostream* os)
{
    *os << "{" << entry.Title << ", " << entry.Caption << "}";
}

// The patterns field is printed as it stands, so a ';'-joined list shows whole.
void PrintTo(const FileFilterEntry& entry, std::ostream* os)
{
    *os << "{" << entry.shownText << ", " << entry.patterns << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The product's own codes, grouped by blanks and tabs.
constexpr const char* kProductCodes = "opt opx\topm ops osx osm ipt ipx\tipm ips\tisx ism";

// One row per output code in kProductCodes, in the order the text gives them; titles are the
// upper-case extension.
const std::vector<OutputFormatEntry> kProductOutputs = {
    {".PPT", "MS Office PowerPoint 97-2003 Presentation (*.ppt)"},
    {".PPTX", "MS Office PowerPoint Presentation (*.pptx)"},
    {".PPTM", "MS Office PowerPoint Macro-Enabled Presentation (*.pptm)"},
    {".PPS", "MS Office PowerPoint 97-2003 Slide Show (*.pps)"},
    {".PPSX", "MS Office PowerPoint Slide Show (*.ppsx)"},
    {".PPSM", "MS Office PowerPoint Macro-Enabled Slide Show (*.ppsm)"},
};

// Input extensions come out in lower case, one per input code, in text order.
const std::vector<std::string> kProductExtensions = {".ppt", ".pptx", ".pptm", ".pps", ".ppsx", ".ppsm"};

// Seven '|'-separated pairs: the joined all-formats entry, then one per input with a caption
// different from the output captions above.
const std::string kProductFilter =
    "All supported formats|*.ppt;*.pptx;*.pptm;*.pps;*.ppsx;*.ppsm"
    "|MS PowerPoint 97-2003 Presentation (*.ppt)|*.ppt"
    "|MS PowerPoint Presentation (*.pptx)|*.pptx"
    "|MS PowerPoint Macro-Enabled Presentation (*.pptm)|*.pptm"
    "|MS PowerPoint 97-2003 Show (*.pps)|*.pps"
    "|MS PowerPoint Show (*.ppsx)|*.ppsx"
    "|MS PowerPoint Macro-Enabled Show (*.ppsm)|*.ppsm";

// The filter built when no input code is found: the all-formats title, then four blanks where the
// joined patterns would go.
const std::string kNoInputFilter = "All supported formats|    ";

TEST(FormatTableTest, ProductCodesGiveThePresentationFormats)
{
    const FormatTable table = BuildFileFilter(kProductCodes);
    EXPECT_EQ(table.outputFormats, kProductOutputs);
    EXPECT_EQ(table.inputExtensions, kProductExtensions);
    EXPECT_EQ(table.fileFilter, kProductFilter);
}

TEST(FormatTableTest, ProductFilterSplitsIntoSevenDialogEntries)
{
    // SplitFileFilter pairs the fields alternately as text and patterns, so the 14 fields of
    // kProductFilter give 7 entries.
    EXPECT_THAT(SplitFileFilter(BuildFileFilter(kProductCodes).fileFilter),
                ElementsAre(FileFilterEntry{"All supported formats", "*.ppt;*.pptx;*.pptm;*.pps;*.ppsx;*.ppsm"},
                            FileFilterEntry{"MS PowerPoint 97-2003 Presentation (*.ppt)", "*.ppt"},
                            FileFilterEntry{"MS PowerPoint Presentation (*.pptx)", "*.pptx"},
                            FileFilterEntry{"MS PowerPoint Macro-Enabled Presentation (*.pptm)", "*.pptm"},
                            FileFilterEntry{"MS PowerPoint 97-2003 Show (*.pps)", "*.pps"},
                            FileFilterEntry{"MS PowerPoint Show (*.ppsx)", "*.ppsx"},
                            FileFilterEntry{"MS PowerPoint Macro-Enabled Show (*.ppsm)", "*.ppsm"}));
}

TEST(FormatTableTest, FilterWithoutInputsSplitsIntoOneBlankEntry)
{
    // The four blanks stay as the pattern: they are neither trimmed nor treated as a missing
    // entry.
    EXPECT_THAT(SplitFileFilter(kNoInputFilter), ElementsAre(FileFilterEntry{"All supported formats", "    "}));
}

TEST(FormatTableTest, BuildFormatTableLeavesTheFilterToBuildFileFilter)
{
    // Same lists as BuildFileFilter gives for these codes, but no filter is built.
    const FormatTable table = BuildFormatTable(kProductCodes);
    EXPECT_EQ(table.outputFormats, kProductOutputs);
    EXPECT_EQ(table.inputExtensions, kProductExtensions);
    EXPECT_THAT(table.fileFilter, IsEmpty());
}

// One parameterised case; name becomes the test's suffix, and only output titles are compared, not
// captions.
struct CodeCase {
    const char* name;
    std::string codes;
    std::vector<std::string> outputTitles;
    std::vector<std::string> inputExtensions;
    std::string filter;
};

class FormatCodesTest : public ::testing::TestWithParam<CodeCase> {
};

TEST_P(FormatCodesTest, BuildsTable)
{
    const CodeCase& c = GetParam();
    const FormatTable table = BuildFileFilter(c.codes);
    std::vector<std::string> titles;
    for (const OutputFormatEntry& entry : table.outputFormats)
        titles.push_back(entry.Title);
    EXPECT_EQ(titles, c.outputTitles);
    EXPECT_EQ(table.inputExtensions, c.inputExtensions);
    EXPECT_EQ(table.fileFilter, c.filter);
}

const std::vector<std::string> kProductTitles = {".PPT", ".PPTX", ".PPTM", ".PPS", ".PPSX", ".PPSM"};

// NoSeparators and OtherSeparators expect codes found back to back or between any characters;
// CodeTwiceGivesTwoRows expects repeats kept; OneInputHasNoPerFormatEntry expects a single input
// to give only the all-formats entry; UnknownCodes expects "pptx" and "ppt" to match nothing;
// CutCodeAtEnd drops the trailing "op"; OtherFamilies expects titles of the "XLS File" form and
// both lists in text order.
const CodeCase kCodeCases[] = {
    {"UpperCase", "OPT OPX\tOPM OPS OSX OSM IPT IPX\tIPM IPS\tISX ISM", kProductTitles, kProductExtensions,
     kProductFilter},
    {"MixedCase", "oPt OpX\tOpM oPs OsX oSm iPt IpX\tIpM iPs\tIsX iSm", kProductTitles, kProductExtensions,
     kProductFilter},
    {"NoSeparators", "optopxopmopsosxosmiptipxipmipsisxism", kProductTitles, kProductExtensions, kProductFilter},
    {"OtherSeparators", "opt,opx;opm\nops-osx/osm ipt|ipx\r\nipm.ips isx(ism)", kProductTitles,
     kProductExtensions, kProductFilter},
    {"TwoOutputsBackToBack", "optopx", {".PPT", ".PPTX"}, {}, kNoInputFilter},
    {"OrderOfTheText", "osm opt ism ipt", {".PPSM", ".PPT"}, {".ppsm", ".ppt"},
     "All supported formats|*.ppsm;*.ppt"
     "|MS PowerPoint Macro-Enabled Show (*.ppsm)|*.ppsm"
     "|MS PowerPoint 97-2003 Presentation (*.ppt)|*.ppt"},
    {"CodeTwiceGivesTwoRows", "opx ipx opx ipx", {".PPTX", ".PPTX"}, {".pptx", ".pptx"},
     "All supported formats|*.pptx;*.pptx"
     "|MS PowerPoint Presentation (*.pptx)|*.pptx"
     "|MS PowerPoint Presentation (*.pptx)|*.pptx"},
    {"OneInputHasNoPerFormatEntry", "ipx", {}, {".pptx"}, "All supported formats|*.pptx"},
    {"OutputsWithoutInputs", "opt opx", {".PPT", ".PPTX"}, {}, kNoInputFilter},
    {"Empty", "", {}, {}, kNoInputFilter},
    {"UnknownCodes", "abc pptx ppt xyz", {}, {}, kNoInputFilter},
    {"CutCodeAtEnd", "ipx op", {}, {".pptx"}, "All supported formats|*.pptx"},
    {"CodeAtVeryEnd", "   ism", {}, {".ppsm"}, "All supported formats|*.ppsm"},
    {"OtherFamilies", "idc idx idm ixl ixx ixm irf oxl oxx oxm odc odx odm ort",
     {"XLS File", "XLSX File", "XLSM File", "DOC File", "DOCX File", "DOCM File", "RTF File"},
     {".doc", ".docx", ".docm", ".xls", ".xlsx", ".xlsm", ".rtf"},
     "All supported formats|*.doc;*.docx;*.docm;*.xls;*.xlsx;*.xlsm;*.rtf"
     "|MS Word 97-2003 Document (*.doc)|*.doc"
     "|MS Word Document (*.docx)|*.docx"
     "|MS Word Macro-Enabled Document (*.docm)|*.docm"
     "|MS Excel 97-2003 Workbook (*.xls)|*.xls"
     "|MS Excel Workbook (*.xlsx)|*.xlsx"
     "|MS Excel Macro-Enabled Workbook (*.xlsm)|*.xlsm"
     "|Rich Text Format (*.rtf)|*.rtf"},
};
// The name lambda turns each case's name into its test name, so names must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Codes, FormatCodesTest, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatTableTest, OtherFamiliesCarryTheirCaptions)
{
    // These output captions differ from the input captions in the filter of the OtherFamilies
    // case, such as "Worksheet" here against "Workbook" there.
    EXPECT_EQ(BuildFormatTable("oxl oxx oxm odc odx odm ort").outputFormats,
              (std::vector<OutputFormatEntry>{
                  {"XLS File", "MS Office Excel 97-2003 Worksheet (*.xls)"},
                  {"XLSX File", "MS Office Excel Worksheet (*.xlsx)"},
                  {"XLSM File", "MS Office Excel Macro-Enabled Worksheet (*.xlsm)"},
                  {"DOC File", "MS Office Word 97 - 2003 Document (*.doc)"},
                  {"DOCX File", "MS Office Word Document (*.docx)"},
                  {"DOCM File", "MS Office Word Macro-Enabled Document (*.docm)"},
                  {"RTF File", "Rich Text Format (*.rtf)"},
              }));
}

} // namespace
} // namespace tavisk
