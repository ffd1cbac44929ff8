/*
 * Makes a randomly named folder that only its owner can reach, under `parent` or the system temp
 * folder, and deletes it with its whole tree when the last shared_ptr to it goes.
 */
#include "merge/native/ScratchFolder.h"

#include "merge/automation/AutomationError.h"
#include "output/FolderTree.h"

#include <random>

namespace tavisk {

std::shared_ptr<ScratchFolder> ScratchFolder::create(const std::filesystem::path& parent)
{
    std::error_code ec;
    const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path(ec) : parent;
    std::filesystem::create_directories(base, ec);
    std::random_device device;
    // create_directory returns false for a name already taken, so a clash just tries new random
    // numbers; after 100 failures an error is thrown.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("tavisk-" + std::to_string(device()) + std::to_string(device()));
        if (std::filesystem::create_directory(candidate, ec)) {
            // `replace` sets the bits to exactly owner read, write and execute.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
            return std::shared_ptr<ScratchFolder>(new ScratchFolder(candidate));
        }
    }
    throw AutomationError("cannot create a private work folder in " + base.string());
}

ScratchFolder::~ScratchFolder()
{
    DeleteFolderTree(m_path);
}

} // namespace tavisk
