#pragma once
// The format table: what the product reads and writes, derived once at start-up
// from the profile's format codes.
//
// Every format is named by a three-letter code. The code text is searched at
// every character position, letter case ignored, so separators between codes
// are only for the eye, codes written back to back are both found, and a code
// written twice gives two rows. Rows appear in the order of their codes in the
// text. Unknown text is skipped.

#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

// One line of the add-file dialog's filter for one input format.
struct InputFilterPair {
    std::string description; // "MS PowerPoint Presentation"
    std::string pattern;     // "*.pptx"

    bool operator==(const InputFilterPair&) const = default;
};

// One entry of the output format box. The box shows the caption; the selected
// entry's title is the output extension (".PPTX") for the presentation formats.
struct OutputFormatEntry {
    std::string Title;
    std::string Caption;

    bool operator==(const OutputFormatEntry&) const = default;
};

struct FormatTable {
    // One pair per input code.
    std::vector<InputFilterPair> inputPairs;
    // Accepted source extensions, lower case with the dot (".pptx").
    std::vector<std::string> inputExtensions;
    // Entries of the output format box, in order.
    std::vector<OutputFormatEntry> outputFormats;
    // Filter text of the add-file dialog in "shown text|patterns|..." form, with
    // patterns separated by ';'. Set by BuildFileFilter only.
    std::string fileFilter;
};

// Fills inputPairs, inputExtensions and outputFormats from the code text.
FormatTable BuildFormatTable(std::string_view codeText);

// BuildFormatTable plus the dialog filter: first "All supported formats" with
// every input pattern, then, when there are two input formats or more, one entry
// per format. Without any input format the filter is "All supported formats|"
// followed by four blanks.
FormatTable BuildFileFilter(std::string_view formatCodes);

// One entry of a filter text: what the dialog shows and the patterns it applies.
struct FileFilterEntry {
    std::string shownText;
    std::string patterns; // separated by ';'

    bool operator==(const FileFilterEntry&) const = default;
};

// Splits a filter text made by BuildFileFilter into its entries, for dialogs
// that take the entries one by one.
std::vector<FileFilterEntry> SplitFileFilter(std::string_view filter);

} // namespace tavisk
