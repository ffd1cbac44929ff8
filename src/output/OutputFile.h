#pragma once
// Taking the output's name in the output folder.

#include "output/OutputRules.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tavisk {

// The output folder cannot take a new file; what() names the folder and the
// system's reason ("Permission denied", "Read-only file system", "No space left
// on device").
class OutputFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reserves the output's name: the first name UniqueFileName gives (Combined.pptx,
// Combined1.pptx ...) under which an empty file can be created exclusively. The
// creation itself is the test, so two runs writing into one folder at the same
// time never get the same name, and no entry of any kind that is there already (a
// file, a folder, a link, even a dangling one) is taken over. The new file is
// recorded as this run's own (OwnedFiles). Throws OutputFolderError when a file
// cannot be created for another reason than the name being taken.
std::string ReserveOutputFile(PathFlavour flavour, std::string_view path);

// Reserves exactly `path` the same way: false when an entry of any kind is there
// already. Throws OutputFolderError when the file cannot be created for another reason.
bool ReserveExactFile(const std::filesystem::path& path);

// Writes `text` as the whole of `file`, beside it first and then over what was
// there (FileBeside::replace). Throws OutputFolderError with the reason.
void ReplaceWithText(const std::filesystem::path& file, std::string_view text);

// A file written beside its target under a temporary name of its own (".Combined.pptx.
// 3fa9c1.tmp", created exclusively, so never an existing file or a planted link)
// and put in the target's place only when it is complete. Nothing is ever written
// under the target's name itself, so a failed write leaves what was there.
class FileBeside {
public:
    // Throws OutputFolderError when the folder takes no new file. The errors of
    // this class give the reason alone, without the target's name.
    explicit FileBeside(std::filesystem::path target);
    // Removes the temporary file unless it was committed.
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    // The temporary file, open for writing; null once closed.
    std::FILE* file() const { return m_file; }
    const std::filesystem::path& temporary() const { return m_temporary; }
    const std::filesystem::path& target() const { return m_target; }
    // Writes the bytes of the file `source` into the temporary file. Throws
    // OutputFolderError when it cannot be read whole or written.
    void writeCopyOf(const std::filesystem::path& source);
    // Hands the open file over to a caller that closes it itself.
    std::FILE* release() { return std::exchange(m_file, nullptr); }
    // Closes the temporary file; false when its last bytes could not be written.
    bool close();
    // Closes it and renames it over the target. The target may be missing or a
    // file this run made (its reservation, an earlier save); anything else under
    // the name was put there by someone else and is not replaced. Throws
    // OutputFolderError with the reason; the temporary file is then removed.
    void commit();
    // Closes it and renames it over the target, whatever file is there (a link
    // is replaced, not followed): for a file the user named to be written again,
    // such as a report or a job file. A folder of that name is not replaced.
    void replace();

private:
    void commitOver(bool anyFile);
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE* m_file = nullptr;
    bool m_committed = false;
};

} // namespace tavisk
