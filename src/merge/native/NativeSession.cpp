/*
 * Holds the state one native backend's objects share, and manages the background conversion batch
 * for legacy sources. prepareSources replaces any earlier batch, takeConverted hands out its
 * results, and endBatch and releaseSources are called when an application quits or is destroyed.
 */
#include "merge/native/NativeSession.h"

#include "log/FileAccess.h"
#include "merge/native/LegacyBatch.h"
#include "merge/native/PresentationDocument.h"
#include "merge/native/PresentationFiles.h"

#include <chrono>

namespace tavisk {

NativeSession::NativeSession(NativeOptions options)
    : m_options(std::move(options))
    , m_cache(std::make_shared<ArchiveCache>(m_options.limits, m_options.openArchives))
    , m_ids(m_options.deterministic)
{
}

NativeSession::~NativeSession() = default;

void NativeSession::prepareSources(const std::vector<std::string>& paths, std::function<bool()> stopped)
{
    // Any earlier job's batch is ended first.
    endBatch();
    std::vector<std::filesystem::path> legacy;
    for (const std::string& path : paths) {
        if (const std::filesystem::path file = PathFromUtf8(path); PresentationFiles::needsLibreOffice(file))
            legacy.push_back(file);
    }
    // Without a process runner, no batch starts even when legacy files are listed.
    if (!legacy.empty() && m_options.processRunner)
        m_batch = std::make_unique<LegacyBatch>(m_options, legacy, std::move(stopped));
}

std::optional<ConvertedFile> NativeSession::takeConverted(const std::filesystem::path& path)
{
    if (!m_batch || !m_batch->covers(path))
        return std::nullopt;
    return m_batch->take(path);
}

void NativeSession::endBatch()
{
    m_batch.reset();
}

void NativeSession::releaseSources()
{
    // Resetting the clipboard drops its document reference along with the cached archives.
    m_clipboard = {};
    m_cache->clear();
}

std::time_t NativeSession::now() const
{
    // A configured clock wins over the system clock.
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

} // namespace tavisk
