#pragma once
// How one job opens its sources protected with a password to open: the job's
// own passwords are tried first, then the user is asked through the front end,
// until one opens the source or the user passes it over.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

class MergeHost;

// The causes a protected source fails with.
inline constexpr std::string_view kProtectedNoPassword =
    "the presentation is protected with a password (encrypted) and cannot be opened without it";
inline constexpr std::string_view kProtectedWrongPassword =
    "the password is wrong: none of the passwords given opens the presentation";
inline constexpr std::string_view kProtectedSkipped =
    "skipped: the presentation is protected with a password and none was given";
inline constexpr std::string_view kProtectedDamaged =
    "the presentation's encrypted data is damaged (its integrity check failed)";
inline constexpr std::string_view kProtectedUnreadable = "the presentation is encrypted in a way this program cannot read";

class SourcePasswords {
public:
    // Opens a protected source with one password: its bytes when the password
    // is right, nothing when it is wrong. May throw AutomationError (damaged data).
    using Attempt = std::function<std::optional<std::string>(std::string_view password)>;

    // `passwords` are the job's (JobState::passwords): tried on every protected
    // source, and a password the user gives that opens one is added to them.
    // `host` asks the user; null, or a host that cannot ask: nobody is asked.
    SourcePasswords(std::vector<std::string>& passwords, MergeHost* host);

    // The list row of the source opened next (-1: the base deck), under which
    // the user is asked.
    void SetRow(int row) { m_row = row; }

    // Whether anyone can be given a password for a source: the job has some,
    // or the user can be asked.
    bool HasAny() const;

    // The bytes `attempt` gives for the source at `path` with the first password
    // that opens it. Throws AutomationError naming the file with the cause when
    // none does, when the user passes it over, or when `attempt` throws. A source
    // that failed once in this job fails again with the same cause, without
    // trying or asking again.
    std::string Unlock(const std::string& path, const Attempt& attempt);

private:
    std::string TryAll(const std::string& path, const Attempt& attempt);

    std::vector<std::string>& m_passwords;
    MergeHost* m_host;
    int m_row = -1;
    // "Skip all": nobody is asked again in this job.
    bool m_skipAll = false;
    // Why a source failed, by its path.
    std::map<std::string, std::string> m_failed;
};

} // namespace tavisk
