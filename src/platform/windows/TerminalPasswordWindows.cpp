// The password prompt on Windows: the console (CONIN$, CONOUT$), its echo
// switched off through the console mode while the line is read.

#include "platform/TerminalPassword.h"

#include "platform/windows/WideText.h"

#include <windows.h>

namespace tavisk::platform {
namespace {

// Owns a handle to a console device opened by name, so the console is reached even when the
// standard handles are redirected. The handle is closed on destruction and is never copied.
class ConsoleHandle {
public:
    explicit ConsoleHandle(const wchar_t* name)
        : m_handle(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr))
    {
    }
    ~ConsoleHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    ConsoleHandle(const ConsoleHandle&) = delete;
    ConsoleHandle& operator=(const ConsoleHandle&) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

void Write(HANDLE out, const std::string& text)
{
    const std::wstring wide = Widen(text);
    DWORD written = 0;
    ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

} // namespace

bool HasTerminal()
{
    const ConsoleHandle in(L"CONIN$");
    DWORD mode = 0;
    // A terminal counts only when the device opens and also answers a console-mode query.
    return in.valid() && ::GetConsoleMode(in.get(), &mode) != 0;
}

std::optional<std::string> AskOnTerminal(const std::string& prompt, const std::function<bool()>& stopped)
{
    const ConsoleHandle in(L"CONIN$");
    const ConsoleHandle out(L"CONOUT$");
    DWORD saved = 0;
    if (!in.valid() || !out.valid() || ::GetConsoleMode(in.get(), &saved) == 0)
        return std::nullopt;
    ::SetConsoleMode(in.get(), (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    Write(out.get(), prompt);
    std::wstring line;
    bool complete = false;
    while (!(stopped && stopped())) {
        // Waits a quarter of a second at a time for keys, so that a stop is seen.
        if (::WaitForSingleObject(in.get(), 250) != WAIT_OBJECT_0)
            continue;
        wchar_t buffer[256];
        DWORD got = 0;
        // A read error or an empty read ends the loop with the answer incomplete. Each chunk is
        // wiped from the stack buffer once it has been appended.
        if (::ReadConsoleW(in.get(), buffer, 256, &got, nullptr) == 0 || got == 0)
            break;
        line.append(buffer, got);
        SecureZeroMemory(buffer, sizeof buffer);
        if (!line.empty() && line.back() == L'\n') {
            complete = true;
            break;
        }
    }
    ::SetConsoleMode(in.get(), saved);
    // With echo off the user's Enter was not shown, so a line end moves the cursor past the
    // prompt.
    Write(out.get(), "\r\n");
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    std::optional<std::string> answer;
    // A stop, a failed read or input without a final newline gives no answer. In every case the
    // collected text is wiped before returning.
    if (complete)
        answer = Narrow(line);
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return answer;
}

} // namespace tavisk::platform
