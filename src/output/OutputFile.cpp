/*
 * Creates output files without ever taking over an existing entry: each name is claimed by an
 * exclusive ("x") create, so EEXIST means the name is taken and any other failure becomes an
 * OutputFolderError with the system's reason. ReserveOutputFile lets UniqueFileName drive the
 * search, with a predicate that creates the file as a side effect, while ReserveExactFile tries
 * one name only. FileBeside writes into an exclusively created hidden temporary beside its target
 * and renames it over the target on commit or replace; until then its destructor removes the
 * temporary. The files these functions create, move or drop are reported to OwnedFiles.
 */
#include "output/OutputFile.h"

#include "log/FileAccess.h"
#include "output/OwnedFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace tavisk {

std::string ReserveOutputFile(PathFlavour flavour, std::string_view path)
{
    // The predicate answers "taken", so UniqueFileName moves to the next counter only on EEXIST; a
    // successful create ends the search with the file already there, so no other run can claim the
    // name between the check and its use.
    return UniqueFileName(flavour, path, [](const std::string& candidate) {
        // Cleared so that a failure which sets no errno is reported as EIO, not with a stale
        // reason.
        errno = 0;
        // "x": created here or not at all; an existing entry, a link included, is never opened.
        const std::filesystem::path named = PathFromUtf8(candidate);
        std::FILE* file = OpenFile(named, "wbx");
        if (file == nullptr) {
            // Copied at once, because the calls that build the message below may change errno.
            const int error = errno;
            if (error == EEXIST)
                return true;
            const std::string folder = Utf8Path(named.parent_path());
            throw OutputFolderError("cannot create a file in " + folder + ": "
                                    + std::strerror(error != 0 ? error : EIO));
        }
        // Only the name is wanted, so the empty file is closed straight away.
        std::fclose(file);
        OwnedFiles::Instance().Made(named);
        return false;
    });
}

bool ReserveExactFile(const std::filesystem::path& path)
{
    errno = 0;
    std::FILE* file = OpenFile(path, "wbx");
    if (file == nullptr) {
        const int error = errno;
        if (error == EEXIST)
            return false;
        throw OutputFolderError("cannot create a file in " + path.parent_path().string() + ": "
                                + std::strerror(error != 0 ? error : EIO));
    }
    std::fclose(file);
    OwnedFiles::Instance().Made(path);
    return true;
}

// If the write throws, the destructor of `out` removes the temporary and `file` stays as it was.
void ReplaceWithText(const std::filesystem::path& file, std::string_view text)
{
    FileBeside out{file};
    if (std::fwrite(text.data(), 1, text.size(), out.file()) != text.size())
        throw OutputFolderError("could not be written");
    out.replace();
}

// Up to 100 random 24-bit suffixes are drawn; EEXIST draws the next one, and any other error
// throws at once. Example: target "Combined.pptx" with draw 0x3fa9c1 gives
// ".Combined.pptx.3fa9c1.tmp".
FileBeside::FileBeside(std::filesystem::path target)
    : m_target(std::move(target))
{
    std::random_device device;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", digits(device));
        m_temporary = m_target.parent_path() / PathFromUtf8("." + Utf8Path(m_target.filename()) + "." + suffix + ".tmp");
        errno = 0;
        m_file = OpenFile(m_temporary, "wbx");
        if (!m_file && errno != EEXIST)
            throw OutputFolderError(std::string("cannot create a file in its folder: ") + std::strerror(errno != 0 ? errno : EIO));
    }
    if (!m_file)
        throw OutputFolderError("no free temporary file name in its folder");
    OwnedFiles::Instance().MadeTemporary(m_temporary);
}

// After a commit the temporary name no longer exists (it was renamed or already removed), so only
// an uncommitted one is removed and forgotten.
FileBeside::~FileBeside()
{
    close();
    if (!m_committed) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
        OwnedFiles::Instance().Forgotten(m_temporary);
    }
}

// Copies in 1 MiB chunks until fread returns 0; a short fwrite stops the loop. A read error is
// reported in preference to a write error.
void FileBeside::writeCopyOf(const std::filesystem::path& source)
{
    std::FILE* in = OpenFile(source, "rb");
    if (!in)
        throw OutputFolderError("cannot read " + source.string() + ": " + std::strerror(errno != 0 ? errno : EIO));
    std::vector<char> buffer(1 << 20);
    bool failed = false;
    std::size_t got = 0;
    while (!failed && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        failed = std::fwrite(buffer.data(), 1, got, m_file) != got;
    const int error = errno;
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed)
        throw OutputFolderError("cannot read " + source.string() + ": " + std::strerror(error != 0 ? error : EIO));
    if (failed)
        throw OutputFolderError(std::string("could not be written: ") + std::strerror(error != 0 ? error : EIO));
}

// Success needs both a clean flush and a successful fclose; m_file is nulled even when fclose
// fails, so a second call returns true.
bool FileBeside::close()
{
    if (!m_file)
        return true;
    const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return written && closed;
}

void FileBeside::commit()
{
    commitOver(false);
}

void FileBeside::replace()
{
    commitOver(true);
}

// anyFile is true for replace() and false for commit().
void FileBeside::commitOver(bool anyFile)
{
    // Sets m_committed so the destructor does not remove and forget the temporary a second time,
    // then throws.
    auto refuse = [&](const std::string& why) {
        std::error_code ec;
        std::filesystem::remove(m_temporary, ec);
        OwnedFiles::Instance().Forgotten(m_temporary);
        m_committed = true;
        throw OutputFolderError(why);
    };
    errno = 0;
    if (!close())
        refuse(std::string("could not be written: ") + std::strerror(errno != 0 ? errno : EIO));
    std::error_code ec;
    // symlink_status judges the entry itself: a link at the target counts as a link, not as what
    // it points to, so a link to a folder is renamed over rather than refused.
    const auto status = std::filesystem::symlink_status(m_target, ec);
    if (anyFile && std::filesystem::is_directory(status))
        refuse("a folder has that name");
    // commit accepts only a missing target or one OwnedFiles reports as this run's, such as the
    // empty file ReserveOutputFile made.
    if (!anyFile && std::filesystem::exists(status) && !OwnedFiles::Instance().IsOurs(m_target))
        refuse("another program put a file under this name while it was being written; that file was not replaced");
    // rename puts the complete file in place of any file under the target's name.
    std::filesystem::rename(m_temporary, m_target, ec);
    if (ec)
        refuse("could not be written: " + ec.message());
    m_committed = true;
    OwnedFiles::Instance().Forgotten(m_temporary);
    OwnedFiles::Instance().Made(m_target);
    // A file written over one the user had is done; an interruption must not remove it.
    if (anyFile)
        OwnedFiles::Instance().Finished(m_target);
}

} // namespace tavisk
