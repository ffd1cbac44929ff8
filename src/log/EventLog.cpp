#include "log/EventLog.h"

#include "log/TextFile.h"
#include "log/VisibleText.h"

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tavisk {

EventLog::EventLog(std::filesystem::path folder)
    : EventLog(std::move(folder), std::make_shared<SystemClock>())
{
}

EventLog::EventLog(std::filesystem::path folder, std::shared_ptr<const Clock> clock)
    : m_folder(std::move(folder))
    , m_file(m_folder / kEventLogFileName)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        throw std::invalid_argument("EventLog needs a clock");
}

std::unique_ptr<EventLog> EventLog::ToFile(const std::filesystem::path& file)
{
    auto log = std::make_unique<EventLog>(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    log->m_file = file;
    return log;
}

void EventLog::CreateIfMissing()
{
    std::lock_guard lock(m_mutex);
    CreateIfMissingLocked();
}

void EventLog::SaveLog(std::string_view message)
{
    Write(Form::TimeStamped, message);
}

void EventLog::Savesysteminfo(std::string_view message)
{
    Write(Form::Indented, message);
}

void EventLog::LibraryLog(std::string_view message)
{
    Write(Form::Library, message);
}

void EventLog::CreateIfMissingLocked()
{
    std::error_code ignored;
    // One level only, and the outcome is left to the file creation below: a
    // folder that could not be made shows up as the file's I/O error.
    if (!std::filesystem::is_directory(m_folder, ignored))
        std::filesystem::create_directory(m_folder, ignored);
    if (!std::filesystem::exists(m_file, ignored))
        NewTxt(m_file);
}

void EventLog::Write(Form form, std::string_view message)
{
    std::lock_guard lock(m_mutex);
    CreateIfMissingLocked();

    // The clock is read under the lock as well, so the time stamps in the file
    // never go backwards between the threads.
    std::string line;
    switch (form) {
    case Form::TimeStamped:
    case Form::Library:
        line = m_clock->DateText();
        line += m_clock->TimeText();
        line += form == Form::TimeStamped ? "->" : "-";
        break;
    case Form::Indented:
        line = "  ";
        break;
    }
    // Messages quote file names: a control character in one would break the line
    // or act on the terminal that shows the log.
    line += VisibleText(message);
    AppendTxt(m_file, line);
}

} // namespace tavisk
