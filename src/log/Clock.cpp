#include "log/Clock.h"

#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tavisk {

std::locale TimeLocaleNamed(const std::string& name)
{
    try {
        return std::locale(name.c_str());
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

std::locale UserTimeLocale()
{
    // The empty name asks for the environment's choice, category by category.
    return TimeLocaleNamed("");
}

SystemClock::SystemClock()
    : m_locale(UserTimeLocale())
{
}

SystemClock::SystemClock(std::locale timeLocale)
    : m_locale(std::move(timeLocale))
{
}

std::string SystemClock::DateText() const
{
    return FormatNow("%x");
}

std::string SystemClock::TimeText() const
{
    return FormatNow("%X");
}

std::string SystemClock::FormatNow(const char* pattern) const
{
    // std::localtime hands out one shared buffer; copy it out under a lock so the
    // two threads that write the log cannot overwrite each other's result.
    static std::mutex localtimeMutex;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    {
        std::lock_guard lock(localtimeMutex);
        const std::tm* shared = std::localtime(&now);
        if (shared == nullptr)
            return {};
        local = *shared;
    }
    std::ostringstream text;
    text.imbue(m_locale);
    text << std::put_time(&local, pattern);
    return text.str();
}

FixedClock::FixedClock(std::string dateText, std::string timeText)
    : m_date(std::move(dateText))
    , m_time(std::move(timeText))
{
}

void FixedClock::Set(std::string dateText, std::string timeText)
{
    std::lock_guard lock(m_mutex);
    m_date = std::move(dateText);
    m_time = std::move(timeText);
}

std::string FixedClock::DateText() const
{
    std::lock_guard lock(m_mutex);
    return m_date;
}

std::string FixedClock::TimeText() const
{
    std::lock_guard lock(m_mutex);
    return m_time;
}

} // namespace tavisk
