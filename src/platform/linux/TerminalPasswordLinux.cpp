// The password prompt on Linux: the controlling terminal (/dev/tty), its echo
// switched off with termios while the line is read.

#include "platform/TerminalPassword.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tavisk::platform {
namespace {

class Terminal {
public:
    Terminal() : m_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Echo off (the line end still shown) for as long as it lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : m_fd(fd)
    {
        if (::tcgetattr(fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        quiet.c_lflag |= ECHONL | ICANON;
        m_changed = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_changed)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_changed = false;
};

void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

bool HasTerminal()
{
    const Terminal terminal;
    return terminal.fd() >= 0 && ::isatty(terminal.fd()) == 1;
}

std::optional<std::string> AskOnTerminal(const std::string& prompt, const std::function<bool()>& stopped)
{
    const Terminal terminal;
    if (terminal.fd() < 0)
        return std::nullopt;
    const EchoOff echoOff(terminal.fd());
    WriteAll(terminal.fd(), prompt);
    std::string line;
    // Room for any answer typed, so that no copy of it is left where a longer one moved out.
    line.reserve(1024);
    while (true) {
        if (stopped && stopped())
            break;
        pollfd ready{terminal.fd(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, 250);
        if (polled < 0 && errno != EINTR)
            break;
        if (polled <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(terminal.fd(), &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        line += c;
    }
    // Nothing of a half-typed answer stays behind.
    for (char& c : line)
        *static_cast<volatile char*>(&c) = 0;
    WriteAll(terminal.fd(), "\n");
    return std::nullopt;
}

} // namespace tavisk::platform
