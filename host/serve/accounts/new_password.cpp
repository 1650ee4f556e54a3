/*
 * Reads a password byte by byte into a secret_text. On a terminal, echo_off changes the settings
 * for as long as it lives and two entries are compared; from a pipe or file one line is enough.
 * Refusals are thrown as bad_input, so a password that is returned is not empty and fits.
 */
#include "serve/accounts/new_password.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include "runtime/host_runtime.h"

namespace wgs {

namespace {

/* One line, byte by byte, so that no stdio buffer keeps a copy. The line
** end (LF, with a CR before it) is not part of it. False at the end of the
** input before any byte. */
bool read_line(int fd, secret_text& line) {
    // Tells an empty line, which check_taken() refuses, from no line at all, which line_of()
    // refuses.
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw bad_input(fmt::format("standard input: cannot read a password ({})", std::strerror(errno)));
        if (n == 0)
            break;
        any = true;
        if (c == '\n')
            break;
        // Past the capacity the byte is dropped and the line marked as not fitting, but reading
        // goes on to the line end.
        line.push_back(c);
        c = 0;
    }
    if (line.fits() && !line.empty() && line.view().back() == '\r')
        line.pop_back();
    return any;
}

void check_taken(const secret_text& password) {
    if (!password.fits())
        throw bad_input(fmt::format("standard input: expected a password of at most {} bytes, found a longer one",
                                    secret_text::capacity));
    if (password.empty())
        throw bad_input("standard input: an empty password is refused");
}

/* The terminal's settings while echo is off, put back on a signal too. */
struct termios saved_terminal;
// Outside echo_off because a signal handler is handed just the signal number; so one echo_off at a
// time may live.
int saved_fd = -1;

extern "C" void put_terminal_back(int sig) {
    ::tcsetattr(saved_fd, TCSAFLUSH, &saved_terminal);
    // With the default action back, raising the signal again ends the program by that signal, as
    // its parent expects to see.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class echo_off {
public:
    explicit echo_off(int fd) {
        if (::tcgetattr(fd, &saved_terminal) != 0)
            throw bad_input(fmt::format("standard input: cannot set the terminal ({})", std::strerror(errno)));
        saved_fd = fd;
        old_int_ = std::signal(SIGINT, put_terminal_back);
        old_term_ = std::signal(SIGTERM, put_terminal_back);
        struct termios quiet = saved_terminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Enter still shows as a new line, so the next prompt starts on a line of its own.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~echo_off() {
        ::tcsetattr(saved_fd, TCSAFLUSH, &saved_terminal);
        std::signal(SIGINT, old_int_);
        std::signal(SIGTERM, old_term_);
    }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    void (*old_int_)(int);
    void (*old_term_)(int);
};

secret_text line_of(int fd) {
    secret_text line;
    if (!read_line(fd, line))
        throw bad_input("standard input: expected a password, found the end of the input");
    return line;
}

secret_text ask(int fd, const char* prompt) {
    fmt::print(stderr, "{}", prompt);
    std::fflush(stderr);
    return line_of(fd);
}

}  // namespace

secret_text read_new_password(int fd) {
    if (!::isatty(fd)) {
        secret_text line = line_of(fd);
        check_taken(line);
        return line;
    }
    // Lives to the end of the function, so a throw below puts the terminal back too.
    echo_off quiet(fd);
    secret_text first = ask(fd, "New password: ");
    check_taken(first);
    const secret_text again = ask(fd, "The same again: ");
    if (!same_secret(first, again))
        throw bad_input("standard input: the two passwords differ; nothing was changed");
    return first;
}

}  // namespace wgs
