#pragma once
// Where a merge from the window writes: a Combined name in the output folder,
// or the name the user gave. A named file that is there already is replaced
// only when the user agreed, and only once the merge has succeeded: the merge
// writes beside it under a free name, which is renamed over it afterwards.

#include "output/OutputFile.h"

#include <filesystem>
#include <string>

namespace tavisk {

// The PDF copy's name beside an output (same name, .pdf).
std::string PdfBeside(const std::string& output);

// A name beside `target` that nothing has (".Week12.123456.pptx"), for a file
// written there and renamed over the target. Throws OutputFolderError.
std::filesystem::path FreeNameBeside(const std::filesystem::path& target);

// The file name for a name the user typed: the name as it stands when it ends
// in `extension` (".pptx", any letter case), else with the extension added;
// "" for a blank name (the Combined name applies). Throws std::invalid_argument
// for a name that cannot be a file name in the folder (a separator in it, "."
// or "..", a control character).
std::string OutputFileName(const std::string& typed, const std::string& extension);

struct OutputTarget {
    // Where the merge writes, and where the result ends up (the same unless an
    // existing file is being replaced).
    std::string written;
    std::string final;
    // The same for the PDF copy; empty without one.
    std::string pdfWritten;
    std::string pdfFinal;

    bool Replaces() const { return written != final; }
};

// Whether the output named `name` in `folder` (or its PDF copy, with `pdf`)
// is there already: the question to ask before replacing it.
bool NamedOutputExists(PathFlavour flavour, const std::string& folder, const std::string& name, bool pdf);

// Reserves the output's name. Without `name`: the first free Combined name
// with `extension` (".pptx") whose PDF name is free too, as ReserveOutputFile
// gives it. With `name`: exactly that file in the folder; when it (or its PDF)
// is there and `replace` is set, free names beside them. Throws
// OutputFolderError when nothing can be reserved, or when the named file is
// there (or is not a regular file) and may not be replaced.
OutputTarget ReserveOutputTarget(PathFlavour flavour, const std::string& folder, const std::string& name,
                                 const std::string& extension, bool pdf, bool replace);

// The merge succeeded: renames what was written beside over the files it
// replaces. Throws OutputFolderError with the reason; the written file is then
// removed and the old one stays.
void PutOutputInPlace(const OutputTarget& target);

// The merge did not succeed: removes what was written beside a file it was to
// replace (the replaced files stay as they were).
void DiscardReplacement(const OutputTarget& target);

} // namespace tavisk
