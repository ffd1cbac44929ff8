/*
 * Decides where a merge writes and moves the result into place afterwards. ReserveOutputTarget
 * fills an OutputTarget: without a name, a reserved Combined file whose PDF name is also free;
 * with a name, that exact file, or, when it exists and replacing is allowed, a reserved free name
 * beside it. PutOutputInPlace later renames such side files over the originals, and
 * DiscardReplacement removes them after a failed merge. Existence checks look at entries
 * themselves (symlink_status), so a dangling link counts as present and a link is never judged by
 * its target.
 */
#include "output/OutputTarget.h"

#include "log/FileAccess.h"
#include "output/OwnedFiles.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(PathFromUtf8(path), ec));
}

// False for any link, even one to a regular file, so a link under the output's name is never
// replaced.
bool IsPlainFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(PathFromUtf8(path), ec));
}

} // namespace

// replace_extension swaps the last extension: "out/Week12.pptx" becomes "out/Week12.pdf", and a
// name without one gets ".pdf" appended.
std::string PdfBeside(const std::string& output)
{
    return Utf8Path(PathFromUtf8(output).replace_extension(".pdf"));
}

// The name is only tested free, not created, so the caller still reserves it; a hundred taken
// candidates in a row throw.
fs::path FreeNameBeside(const fs::path& target)
{
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = target.parent_path()
                                   / PathFromUtf8("." + Utf8Path(target.stem()) + "." + std::to_string(device() % 1000000)
                                                  + Utf8Path(target.extension()));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
    throw OutputFolderError("no free name beside " + target.string());
}

// Spaces and tabs are trimmed at both ends. The extension is kept only when the name is longer
// than it and ends in it in any case: "Week12.PPTX" stays, "Week12" becomes "Week12.pptx", and
// ".pptx" alone becomes ".pptx.pptx".
std::string OutputFileName(const std::string& typed, const std::string& extension)
{
    const std::size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::string name = typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
    const bool control = std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (name == "." || name == ".." || control || name.find_first_of("/\\") != std::string::npos)
        throw std::invalid_argument("\"" + name + "\" cannot be a file name");
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    if (name.size() > extension.size() && lower(name).ends_with(lower(extension)))
        return name;
    return name + extension;
}

bool NamedOutputExists(PathFlavour flavour, const std::string& folder, const std::string& name, bool pdf)
{
    const std::string path = JoinOutputPath(flavour, folder, name);
    return Exists(path) || (pdf && Exists(PdfBeside(path)));
}

OutputTarget ReserveOutputTarget(PathFlavour flavour, const std::string& folder, const std::string& name,
                                 const std::string& extension, bool pdf, bool replace)
{
    OwnedFiles& owned = OwnedFiles::Instance();
    OutputTarget target;
    // Each Combined name whose PDF is taken stays reserved during the loop, so the next
    // ReserveOutputFile call moves on: Combined.pptx is reserved, Combined.pdf exists, so
    // Combined1.pptx is tried next. The passed-over files are removed only after the loop or on
    // failure.
    if (name.empty()) {
        // The PDF's name must be free too: a Combined name whose PDF is taken is passed over.
        std::vector<std::string> passedOver;
        try {
            while (true) {
                target.written = ReserveOutputFile(flavour, JoinOutputPath(flavour, folder, "Combined" + extension));
                if (!pdf || !Exists(PdfBeside(target.written)))
                    break;
                passedOver.push_back(target.written);
            }
        } catch (...) {
            for (const std::string& path : passedOver)
                owned.RemoveIfOurs(PathFromUtf8(path));
            throw;
        }
        for (const std::string& path : passedOver)
            owned.RemoveIfOurs(PathFromUtf8(path));
        target.final = target.written;
        if (pdf)
            target.pdfWritten = target.pdfFinal = PdfBeside(target.final);
        return target;
    }

    // The PDF is checked before the main file is reserved, so a refused PDF leaves no reserved
    // file behind.
    target.final = JoinOutputPath(flavour, folder, name);
    if (pdf) {
        target.pdfFinal = PdfBeside(target.final);
        if (Exists(target.pdfFinal) && !replace)
            throw OutputFolderError(target.pdfFinal + " is there already");
        if (Exists(target.pdfFinal) && !IsPlainFile(target.pdfFinal))
            throw OutputFolderError(target.pdfFinal + " is not a regular file and is not replaced");
    }
    // True means the name was free and the merge writes there directly; otherwise the entry is
    // replaced only with `replace` set and only when it is a plain file, through a reserved name
    // beside it.
    if (ReserveExactFile(PathFromUtf8(target.final))) {
        target.written = target.final;
    } else if (!replace) {
        throw OutputFolderError(target.final + " is there already");
    } else if (!IsPlainFile(target.final)) {
        throw OutputFolderError(target.final + " is not a regular file and is not replaced");
    } else {
        target.written = Utf8Path(FreeNameBeside(PathFromUtf8(target.final)));
        if (!ReserveExactFile(PathFromUtf8(target.written)))
            throw OutputFolderError("the name " + target.written + " was taken meanwhile");
    }
    if (pdf) {
        // The PDF side name is chosen but not created; when the PDF name is free the PDF is
        // written under its final name directly.
        target.pdfWritten = Exists(target.pdfFinal) ? Utf8Path(FreeNameBeside(PathFromUtf8(target.pdfFinal))) : target.pdfFinal;
    }
    return target;
}

void PutOutputInPlace(const OutputTarget& target)
{
    OwnedFiles& owned = OwnedFiles::Instance();
    std::error_code ec;
    // True only when a side name was reserved; a directly reserved file is already in place.
    if (target.Replaces()) {
        owned.PutInPlace(PathFromUtf8(target.written), PathFromUtf8(target.final), ec);
        if (ec) {
            DiscardReplacement(target);
            throw OutputFolderError(target.final + " could not be replaced: " + ec.message());
        }
    }
    // Reported as finished whether it was renamed or written in place.
    owned.Finished(PathFromUtf8(target.final));
    // The PDF is moved only when a side name was used and a plain file was actually written there;
    // on failure the side copy is removed and the old PDF stays, while the main output is already
    // in place.
    if (target.pdfWritten != target.pdfFinal && IsPlainFile(target.pdfWritten)) {
        fs::rename(PathFromUtf8(target.pdfWritten), PathFromUtf8(target.pdfFinal), ec);
        if (ec) {
            const std::string reason = ec.message();
            fs::remove(PathFromUtf8(target.pdfWritten), ec);
            throw OutputFolderError(target.pdfFinal + " could not be replaced: " + reason);
        }
    }
}

// Only side files are removed: a file reserved under the final name, and a PDF written under its
// final name, stay.
void DiscardReplacement(const OutputTarget& target)
{
    OwnedFiles& owned = OwnedFiles::Instance();
    if (target.Replaces())
        owned.RemoveIfOurs(PathFromUtf8(target.written));
    if (target.pdfWritten != target.pdfFinal) {
        std::error_code ec;
        fs::remove(PathFromUtf8(target.pdfWritten), ec);
    }
}

} // namespace tavisk
