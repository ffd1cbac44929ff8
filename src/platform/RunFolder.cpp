// What a run folder is on every system; starting, locking and removing it are
// the system's own (platform/linux, platform/windows).

#include "platform/RunFolder.h"

#include "output/TempFolder.h"

namespace tavisk::platform {

RunFolder::RunFolder(std::filesystem::path folder, int lock)
    : m_folder(std::move(folder))
    , m_work(m_folder / kWorkName)
    , m_lock(lock)
{
}

RunFolder::~RunFolder()
{
    Remove();
}

std::filesystem::path RunFolder::journal() const
{
    return m_folder / kJournalName;
}

void RunFolder::Reset()
{
    if (m_lock >= 0)
        ResetPrivateFolder(m_work);
}

} // namespace tavisk::platform
