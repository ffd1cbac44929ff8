/*
 * Finds the known three-letter format codes anywhere in a code text and turns them into the lists
 * and filter text of the add-file dialog and the output format box. BuildFormatTable slides a
 * three-character window over a lower-cased copy of the text and looks each window up in two
 * constant tables, one of input formats and one of output formats. BuildFileFilter builds on that
 * result and joins the input patterns into a bar-separated filter text. SplitFileFilter cuts such
 * a text back into its shown-text and pattern pairs.
 */
#include "profile/FormatTable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tavisk {

namespace {

// One input row: the code, the text and wildcard pattern shown in the dialog filter, and the
// extension accepted as a source.
struct InputCode {
    std::string_view code;
    std::string_view description;
    std::string_view pattern;
    std::string_view extension;
};

// One output row: the code, then the title and caption copied into an OutputFormatEntry.
struct OutputCode {
    std::string_view code;
    std::string_view title;
    std::string_view caption;
};

// The table is shared by a family of conversion tools; only the rows whose codes
// appear in the product's format codes take effect.
constexpr InputCode kInputCodes[] = {
    {"idc", "MS Word 97-2003 Document", "*.doc", ".doc"},
    {"idx", "MS Word Document", "*.docx", ".docx"},
    {"idm", "MS Word Macro-Enabled Document", "*.docm", ".docm"},
    {"ixl", "MS Excel 97-2003 Workbook", "*.xls", ".xls"},
    {"ixx", "MS Excel Workbook", "*.xlsx", ".xlsx"},
    {"ixm", "MS Excel Macro-Enabled Workbook", "*.xlsm", ".xlsm"},
    {"ipt", "MS PowerPoint 97-2003 Presentation", "*.ppt", ".ppt"},
    {"ipx", "MS PowerPoint Presentation", "*.pptx", ".pptx"},
    {"ipm", "MS PowerPoint Macro-Enabled Presentation", "*.pptm", ".pptm"},
    {"ips", "MS PowerPoint 97-2003 Show", "*.pps", ".pps"},
    {"isx", "MS PowerPoint Show", "*.ppsx", ".ppsx"},
    {"ism", "MS PowerPoint Macro-Enabled Show", "*.ppsm", ".ppsm"},
    {"irf", "Rich Text Format", "*.rtf", ".rtf"},
};

// Output codes all begin with 'o' and input codes with 'i', so a code matches a row in at most one
// of the two tables.
constexpr OutputCode kOutputCodes[] = {
    {"oxl", "XLS File", "MS Office Excel 97-2003 Worksheet (*.xls)"},
    {"oxx", "XLSX File", "MS Office Excel Worksheet (*.xlsx)"},
    {"oxm", "XLSM File", "MS Office Excel Macro-Enabled Worksheet (*.xlsm)"},
    {"odc", "DOC File", "MS Office Word 97 - 2003 Document (*.doc)"},
    {"odx", "DOCX File", "MS Office Word Document (*.docx)"},
    {"odm", "DOCM File", "MS Office Word Macro-Enabled Document (*.docm)"},
    {"opt", ".PPT", "MS Office PowerPoint 97-2003 Presentation (*.ppt)"},
    {"opx", ".PPTX", "MS Office PowerPoint Presentation (*.pptx)"},
    {"opm", ".PPTM", "MS Office PowerPoint Macro-Enabled Presentation (*.pptm)"},
    {"ops", ".PPS", "MS Office PowerPoint 97-2003 Slide Show (*.pps)"},
    {"osx", ".PPSX", "MS Office PowerPoint Slide Show (*.ppsx)"},
    {"osm", ".PPSM", "MS Office PowerPoint Macro-Enabled Slide Show (*.ppsm)"},
    {"ort", "RTF File", "Rich Text Format (*.rtf)"},
};

// The trailing bar is part of the shown text's field separator, so the patterns can be appended
// straight after it.
constexpr std::string_view kAllFormatsText = "All supported formats|";

// Lowers only 'A' to 'Z', so bytes outside ASCII pass through unchanged and codes are matched
// without any locale.
std::string asciiLowerCopy(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Turns a comma-separated pattern list into the ';'-separated form the filter text uses.
std::string commasToSemicolons(std::string text)
{
    std::replace(text.begin(), text.end(), ',', ';');
    return text;
}

} // namespace

FormatTable BuildFormatTable(std::string_view codeText)
{
    FormatTable table;
    // Lower-casing once up front lets "IPX" or "Ipx" match the lower-case codes in the tables.
    const std::string codes = asciiLowerCopy(codeText);
    for (std::size_t position = 0; position < codes.size(); ++position) {
        // Near the end the window is shorter than three characters and matches no code. For
        // "ipxipt" the windows are "ipx", "pxi", "xip", "ipt", so both codes are found.
        const std::string_view candidate = std::string_view(codes).substr(position, 3);
        for (const InputCode& row : kInputCodes) {
            if (row.code == candidate) {
                table.inputPairs.push_back({std::string(row.description), std::string(row.pattern)});
                table.inputExtensions.emplace_back(row.extension);
            }
        }
        for (const OutputCode& row : kOutputCodes) {
            if (row.code == candidate)
                table.outputFormats.push_back({std::string(row.title), std::string(row.caption)});
        }
    }
    return table;
}

FormatTable BuildFileFilter(std::string_view formatCodes)
{
    // With "ipt ipx" the filter becomes "All supported formats|*.ppt;*.pptx|MS PowerPoint 97-2003
    // Presentation (*.ppt)|*.ppt|MS PowerPoint Presentation (*.pptx)|*.pptx".
    FormatTable table = BuildFormatTable(formatCodes);
    if (table.inputPairs.empty()) {
        table.fileFilter = std::string(kAllFormatsText) + "    ";
        return table;
    }

    std::string allPatterns;
    for (std::size_t i = 0; i < table.inputPairs.size(); ++i) {
        InputFilterPair& pair = table.inputPairs[i];
        pair.pattern = commasToSemicolons(std::move(pair.pattern));
        if (i > 0)
            allPatterns += ';';
        allPatterns += pair.pattern;
    }

    std::string filter = std::string(kAllFormatsText) + allPatterns;
    // With a single input format the per-format entry would only repeat the "All supported
    // formats" entry, so it is left out.
    if (table.inputPairs.size() >= 2) {
        for (const InputFilterPair& pair : table.inputPairs) {
            filter.append("|").append(pair.description).append(" (").append(pair.pattern);
            filter.append(")|").append(pair.pattern);
        }
    }
    table.fileFilter = std::move(filter);
    return table;
}

// Every '|' ends a field, so "a|b|c" gives the three fields "a", "b" and "c", and an empty text
// gives one empty field.
std::vector<FileFilterEntry> SplitFileFilter(std::string_view filter)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = filter.find('|', start);
        fields.push_back(filter.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }

    std::vector<FileFilterEntry> entries;
    // Fields are paired as shown text and patterns. The four-blank filter of an empty table gives
    // one entry whose patterns are four blanks.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        entries.push_back({std::string(fields[i]), std::string(fields[i + 1])});
    // A trailing unpaired field becomes an entry with no patterns, unless it is empty.
    if (fields.size() % 2 == 1 && !fields.back().empty())
        entries.push_back({std::string(fields.back()), std::string()});
    return entries;
}

} // namespace tavisk
