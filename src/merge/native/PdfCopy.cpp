#include "merge/native/PdfCopy.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/LibreOfficeConverter.h"
#include "output/OutputFile.h"
#include "output/OwnedFiles.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavisk {

namespace {

bool nameTaken(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

AutomationError taken(const std::filesystem::path& target)
{
    return AutomationError("a file of this name is there already; it is not replaced", target.string());
}

} // namespace

void PdfCopy::write(const NativeOptions& options, const std::filesystem::path& saved, const std::filesystem::path& target)
{
    if (nameTaken(target))
        throw taken(target);
    const ConvertedFile converted = LibreOfficeConverter(options).convert(saved, "pdf", target.string());
    try {
        FileBeside beside(target);
        beside.writeCopyOf(converted.path);
        errno = 0;
        if (!beside.close())
            throw OutputFolderError(std::string("could not be written: ") + std::strerror(errno != 0 ? errno : EIO));
        // A second name for the finished file is made only where none exists,
        // so a file that appeared meanwhile is kept; the temporary name goes
        // with `beside`.
        std::error_code ec;
        std::filesystem::create_hard_link(beside.temporary(), target, ec);
        if (ec == std::errc::file_exists)
            throw taken(target);
        if (ec) {
            // A file system without hard links: renamed, after one more look.
            if (nameTaken(target))
                throw taken(target);
            beside.commit();
            return;
        }
        OwnedFiles::Instance().Made(target);
    } catch (const OutputFolderError& e) {
        throw AutomationError(e.what(), target.string());
    }
}

} // namespace tavisk
