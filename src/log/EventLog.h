#pragma once
// The event log: one plain-text file, Eventlog.txt, that only ever grows. Every
// line is written with its own open, append and close, so everything written so
// far is on disk even when the process ends abruptly.
//
// One EventLog serves the whole process: the window, the merge worker and the
// command-line program all write through the same instance. Its lock keeps every
// line whole and each thread's lines in the order they were written.

#include "log/Clock.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace tavisk {

inline constexpr std::string_view kEventLogFileName = "Eventlog.txt";

class EventLog {
public:
    // Writes `folder`/Eventlog.txt with time stamps from the system clock.
    explicit EventLog(std::filesystem::path folder);
    EventLog(std::filesystem::path folder, std::shared_ptr<const Clock> clock);
    // Writes the file `file` (a log the user named) with time stamps from the system clock.
    static std::unique_ptr<EventLog> ToFile(const std::filesystem::path& file);

    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    const std::filesystem::path& Folder() const noexcept { return m_folder; }
    const std::filesystem::path& FilePath() const noexcept { return m_file; }

    // Creates the folder (one level) and the empty file when they are missing.
    void CreateIfMissing();

    // date, time, "->", message
    void SaveLog(std::string_view message);
    // two blanks, message
    void Savesysteminfo(std::string_view message);
    // date, time, "-", message: the lines of the merge engine's own log
    void LibraryLog(std::string_view message);

    // Each writer throws IoError when the line cannot be written; the line is lost.

private:
    enum class Form { TimeStamped, Indented, Library };

    void Write(Form form, std::string_view message);
    void CreateIfMissingLocked();

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::shared_ptr<const Clock> m_clock;
    std::mutex m_mutex;
};

} // namespace tavisk
