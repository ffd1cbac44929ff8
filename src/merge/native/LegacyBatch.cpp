#include "merge/native/LegacyBatch.h"

#include "merge/automation/AutomationError.h"

namespace tavisk {

LegacyBatch::LegacyBatch(const NativeOptions& options, const std::vector<std::filesystem::path>& files,
                         std::function<bool()> stopped)
    : m_options(options)
    , m_stopped(std::move(stopped))
    , m_run(m_options)
{
    // Plain numbered names, as for a single conversion; the number keeps the
    // outputs of files of the same name apart. A file that cannot be copied is
    // left out and converted alone, which reports why.
    std::vector<std::filesystem::path> sources;
    for (const std::filesystem::path& file : files) {
        if (m_copies.count(file.string()))
            continue;
        std::filesystem::path name = "source" + std::to_string(m_copies.size() + 1);
        name += file.extension();
        const std::filesystem::path copy = m_run.in / name;
        std::error_code ec;
        std::filesystem::copy_file(file, copy, ec);
        if (ec)
            continue;
        m_copies.emplace(file.string(), copy);
        sources.push_back(copy);
    }
    if (sources.empty() || !m_options.processRunner) {
        m_done = true;
        return;
    }
    m_thread = std::thread([this, sources] {
        ProcessResult result;
        try {
            const auto limit = m_options.libreOfficeTimeLimit * static_cast<long>(sources.size());
            result = m_run.convert(m_options, sources, "pptx", limit, [this] {
                {
                    std::lock_guard lock(m_mutex);
                    if (m_cancel)
                        return true;
                }
                return m_stopped && m_stopped();
            });
        } catch (...) {
            // The profile could not be written: every file is converted alone.
        }
        std::lock_guard lock(m_mutex);
        m_result = result;
        m_done = true;
        m_over.notify_all();
    });
}

LegacyBatch::~LegacyBatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool LegacyBatch::covers(const std::filesystem::path& file) const
{
    return m_copies.count(file.string()) != 0;
}

std::optional<ConvertedFile> LegacyBatch::take(const std::filesystem::path& file)
{
    const auto copy = m_copies.find(file.string());
    if (copy == m_copies.end())
        return std::nullopt;
    ProcessResult result;
    {
        std::unique_lock lock(m_mutex);
        m_over.wait(lock, [this] { return m_done; });
        result = m_result;
    }
    // Only a LibreOffice that ended by itself has finished writing what it wrote.
    if (result.started && result.exitCode >= 0 && !result.timedOut && !result.stopped) {
        std::filesystem::path converted = m_run.out / copy->second.filename();
        converted.replace_extension(".pptx");
        std::error_code ec;
        if (std::filesystem::is_regular_file(converted, ec) && std::filesystem::file_size(converted, ec) > 0)
            return ConvertedFile{converted, m_run.folder};
    }
    if (result.stopped)
        throw AutomationError("the merge was stopped before LibreOffice had converted the file", file.string());
    return std::nullopt;
}

} // namespace tavisk
