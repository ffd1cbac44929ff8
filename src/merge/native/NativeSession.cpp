#include "merge/native/NativeSession.h"

#include "merge/native/PresentationDocument.h"

#include <chrono>

namespace tavisk {

NativeSession::NativeSession(NativeOptions options)
    : m_options(std::move(options))
    , m_cache(std::make_shared<ArchiveCache>(m_options.limits, m_options.openArchives))
    , m_ids(m_options.deterministic)
{
}

std::time_t NativeSession::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

} // namespace tavisk
