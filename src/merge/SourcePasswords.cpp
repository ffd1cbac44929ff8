/*
 * Opens password-protected sources for one job by running a caller's attempt with each known
 * password, then asking the host. Unlock records each path's failure cause, so a later call for
 * that path throws at once. TryAll appends any password the user gives that works to the job's
 * shared list, so later sources try it before anyone is asked.
 */
#include "merge/SourcePasswords.h"

#include "merge/MergeHost.h"
#include "merge/automation/AutomationError.h"
#include "merge/package/EncryptedPackage.h"

namespace tavisk {

SourcePasswords::SourcePasswords(std::vector<std::string>& passwords, MergeHost* host)
    : m_passwords(passwords), m_host(host)
{
}

bool SourcePasswords::HasAny() const
{
    return !m_passwords.empty() || (m_host != nullptr && m_host->CanAskPassword());
}

std::string SourcePasswords::Unlock(const std::string& path, const Attempt& attempt)
{
    if (const auto failed = m_failed.find(path); failed != m_failed.end())
        throw AutomationError(failed->second, path);
    try {
        return TryAll(path, attempt);
    } catch (const AutomationError& e) {
        m_failed[path] = e.detail();
        // The rethrow keeps the caught error's detail and part and names this path.
        throw AutomationError(e.detail(), path, e.part());
    }
}

std::string SourcePasswords::TryAll(const std::string& path, const Attempt& attempt)
{
    // Each password the job has, in the order given.
    for (const std::string& password : m_passwords) {
        if (std::optional<std::string> bytes = attempt(password))
            return std::move(*bytes);
    }
    const bool canAsk = m_host != nullptr && m_host->CanAskPassword();
    // Without a host that can ask, the cause depends on whether the job had passwords; after Skip
    // all, every later source is reported as skipped.
    if (!canAsk || m_skipAll) {
        if (m_skipAll)
            throw AutomationError(std::string(kProtectedSkipped), path);
        throw AutomationError(std::string(m_passwords.empty() ? kProtectedNoPassword : kProtectedWrongPassword), path);
    }
    bool wrongBefore = false;
    while (true) {
        // wrongBefore tells the host that its last answer failed; the loop repeats until a
        // password works or the user declines.
        PasswordAnswer answer = m_host->AskPassword(m_row, path, wrongBefore);
        if (answer.kind != PasswordAnswer::Kind::Given) {
            // The answer is wiped on every way out, including when attempt throws.
            WipeSecret(answer.password);
            if (answer.kind == PasswordAnswer::Kind::SkipAll)
                m_skipAll = true;
            throw AutomationError(std::string(kProtectedSkipped), path);
        }
        std::optional<std::string> bytes;
        try {
            bytes = attempt(answer.password);
        } catch (...) {
            WipeSecret(answer.password);
            throw;
        }
        if (bytes) {
            // Tried first on the sources that follow.
            m_passwords.push_back(answer.password);
            WipeSecret(answer.password);
            return std::move(*bytes);
        }
        WipeSecret(answer.password);
        wrongBefore = true;
    }
}

} // namespace tavisk
