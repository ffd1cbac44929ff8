#pragma once
// Where the event log gets its time stamps. A line's date and time are read one
// after the other, date first, each already formatted for the user.

#include <locale>
#include <mutex>
#include <string>

namespace tavisk {

class Clock {
public:
    virtual ~Clock() = default;
    // The current local date in the user's short date format.
    virtual std::string DateText() const = 0;
    // The current local time in the user's long time format.
    virtual std::string TimeText() const = 0;
};

// The locale whose time formats the user has chosen (LC_ALL, LC_TIME, LANG); the
// classic "C" locale when the environment names a locale that is not installed.
std::locale UserTimeLocale();

// The locale called `name`, or the classic locale when there is none by that name.
std::locale TimeLocaleNamed(const std::string& name);

// Reads the system clock and formats it with the locale's date ("%x") and time
// ("%X") formats.
class SystemClock final : public Clock {
public:
    SystemClock();
    explicit SystemClock(std::locale timeLocale);

    std::string DateText() const override;
    std::string TimeText() const override;

private:
    std::string FormatNow(const char* pattern) const;

    std::locale m_locale;
};

// A clock that always tells the texts it was last given.
class FixedClock final : public Clock {
public:
    FixedClock(std::string dateText, std::string timeText);

    void Set(std::string dateText, std::string timeText);

    std::string DateText() const override;
    std::string TimeText() const override;

private:
    mutable std::mutex m_mutex;
    std::string m_date;
    std::string m_time;
};

} // namespace tavisk
