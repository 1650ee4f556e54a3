/*
 * Logs scripted callers on to a live host over loopback and takes its figures in a fixed order.
 * Resident memory is read before the first caller and after the last, the CPU window runs while
 * they sit silent, the spare line is held for the busy calls and then freed, and last the log-ons
 * and prompt commands are timed. The callers stay connected in one vector throughout, so the later
 * figures are taken under their load. A host that hangs up or falls silent makes the socket
 * wrapper throw, which run_live turns into a result marked as not run, with the reason.
 */
#include "bench/live_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/live_host_process.h"
#include "serve/accounts/password_hash.h"

namespace qbench {

namespace {

constexpr int logon_samples = 100;
constexpr int round_trip_samples = 2000;
constexpr int wave = 16;
constexpr int busy_wave = 64;
constexpr double cpu_window_s = 3;

/* A blocking loopback connection, read up to an awaited text. */
class line {
public:
    explicit line(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(uint16_t(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        // Without TCP_NODELAY the kernel may hold back a small write until earlier data is
        // acknowledged, and that wait would be counted in the round trips.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit{30, 0};
        // A recv that gets nothing for 30 seconds fails, so a silent host ends the run with an
        // error and not a hang.
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            throw std::runtime_error("cannot call the live host");
    }
    // Takes over an accepted socket, which the destructor then closes; the bool does nothing but
    // tell this constructor from the one taking a port.
    explicit line(int fd, bool) : fd_(fd) {}
    ~line() {
        if (fd_ >= 0) close(fd_);
    }
    // The source is left with -1 so that its destructor does not close the moved socket; a growing
    // vector of lines moves them this way.
    line(line&& o) noexcept : fd_(o.fd_), seen_(std::move(o.seen_)) { o.fd_ = -1; }

    void say(std::string_view text) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error, which is thrown here,
        // where SIGPIPE would end the whole bench.
        if (send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size()))
            throw std::runtime_error("the live host hung up");
    }
    /* Everything up to and including `text`. */
    std::string await(std::string_view text) {
        auto got = read_through(seen_, text, [this](char* buf, size_t size) { return recv(fd_, buf, size, 0); });
        if (!got)
            throw std::runtime_error(fmt::format("the live host did not send \"{}\" after \"{}\"", text, tail_of(seen_)));
        return *got;
    }
    /* Which of the two came first; what came before it is dropped. */
    std::string_view await_either(std::string_view a, std::string_view b) {
        char buf[4096];
        for (;;) {
            // The buffer is searched before each recv, since the text may have arrived with an
            // earlier read; searching all of it also finds a text split across two reads.
            for (std::string_view t : {a, b})
                if (const size_t at = seen_.find(t); at != std::string::npos) {
                    seen_.erase(0, at + t.size());
                    return t;
                }
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) throw std::runtime_error(fmt::format("the live host sent neither \"{}\" nor \"{}\"", a, b));
            seen_.append(buf, size_t(n));
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
    std::string seen_;
};

/* Calls made while every line is taken: each must be told so. */
int busy_calls_told(int port, int count) {
    int told = 0;
    // Calls go out in waves of 64, each hung up before the next: 2000 calls make 31 full waves and
    // one of 16. A count of 0 makes none and returns 0.
    for (int first = 0; first < count; first += busy_wave) {
        std::vector<line> calls;
        for (int n = first; n < std::min(count, first + busy_wave); n++) calls.emplace_back(port);
        for (auto& c : calls) {
            c.await("All lines are busy");
            told++;
        }
    }
    return told;
}

/* The bare floor: an echo of the same sizes on a loopback socket. */
double bare_round_trip(size_t ask, size_t answer) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    // The port was left at 0, so the kernel picks a free one and getsockname reads it back.
    // Listening before the thread starts lets the connect below succeed even if accept has not run
    // yet.
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    std::thread echo([&] {
        line peer(accept(listener, nullptr, nullptr), true);
        const int one = 1;
        setsockopt(peer.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const std::string reply(answer, 'x');
        std::vector<char> in(ask);
        for (int i = 0; i < round_trip_samples; i++) {
            // MSG_WAITALL gathers the whole question before replying, so one pass is one full
            // exchange even if the bytes arrive in pieces.
            if (recv(peer.fd(), in.data(), ask, MSG_WAITALL) != ssize_t(ask)) return;
            peer.say(reply);
        }
    });
    line l(ntohs(at.sin_port));
    const std::string question(ask, 'q');
    std::vector<double> times;
    std::vector<char> back(answer);
    for (int i = 0; i < round_trip_samples; i++) {
        const auto t = wall::now();
        l.say(question);
        if (recv(l.fd(), back.data(), answer, MSG_WAITALL) != ssize_t(answer)) break;
        times.push_back(ns_since(t));
    }
    // The thread uses this function's locals by reference, so it must end before the listener is
    // closed and they go out of scope.
    echo.join();
    close(listener);
    return times.empty() ? 0 : median(times);
}

}  // namespace

// busy_lines must be at least 1: it divides the memory figure, and the prompt timing uses the
// first caller.
live_figures run_live(int busy_lines, int busy_calls) {
    live_figures f;
    f.busy_lines = busy_lines;
    live_board_run run;
    live_host_process& s = run.host;
    try {
        open_live_board(run, "live", busy_lines, "telnet");
        const long rss_before_kb = status_kb(s.pid, "VmRSS");
        std::vector<line> callers;
        for (int first = 0; first < busy_lines; first += wave) {
            const int last = std::min(busy_lines, first + wave);
            for (int n = first; n < last; n++) callers.emplace_back(s.port);
            // Each wave sends its passwords before any prompt is awaited, so up to 16
            // verifications are pending at once and filling the board takes less time.
            for (int n = first; n < last; n++) {
                callers[size_t(n)].await("User-ID: ");
                callers[size_t(n)].say(caller_id(n) + "\r\n");
                callers[size_t(n)].await("Password: ");
                callers[size_t(n)].say(std::string(caller_password) + "\r\n");
            }
            for (int n = first; n < last; n++) callers[size_t(n)].await("> ");
        }
        f.bytes_per_line = double(status_kb(s.pid, "VmRSS") - rss_before_kb) * 1024 / busy_lines;

        const double cpu_before = host_thread_cpu_ns(s.pid);
        const auto window = wall::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(cpu_window_s));
        // Polls are worked out from the measured wall time and not counted, so a sleep that
        // overruns its 3 seconds does not skew the CPU time per poll.
        const double polls = ns_since(window) / 1e9 * board_rate / poll_seconds;
        f.host_cpu_per_poll_ns = (host_thread_cpu_ns(s.pid) - cpu_before) / polls;

        {
            line holder(s.port);   /* the last line, taken while the busy calls come */
            holder.await("User-ID: ");
            f.busy_calls = busy_calls_told(s.port, busy_calls);
        }
        /* The host frees the holder's line once it sees him gone. */
        for (int tries = 0;; tries++) {
            line probe(s.port);
            if (probe.await_either("User-ID: ", "All lines are busy") == "User-ID: ") break;
            // Gives up after the 101st busy answer, with about two seconds of sleeping between the
            // tries.
            if (tries == 100) throw std::runtime_error("the last line was not freed");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        /* Each log-on beside a verification alone, taken in turn, so that
        ** both meet the same machine. */
        std::vector<double> logons, verify;
        for (int i = 0; i < logon_samples; i++) {
            const auto v = wall::now();
            if (!wgs::password_matches(run.timed_hash, wgs::secret_text(caller_password))) throw std::runtime_error("verify failed");
            verify.push_back(ns_since(v));
            line l(s.port);
            l.await("User-ID: ");
            l.say(std::string(timed_caller) + "\r\n");
            l.await("Password: ");
            // The clock starts once the password prompt is here, leaving out the connection and
            // the User-ID exchange.
            const auto t = wall::now();
            l.say(std::string(caller_password) + "\r\n");
            l.await("> ");
            logons.push_back(ns_since(t));
            l.say("bye\r\n");
            // The farewell is awaited outside the timed span, so the host has dealt with the
            // log-off before the next pass calls for the spare line.
            l.await("Goodbye.");
        }
        f.logon_p99_ns = p99(logons);
        f.verify_ns = median(verify);
        f.verify_p99_ns = p99(verify);

        line& on = callers.front();
        std::vector<double> trips;
        size_t answer = 0;
        for (int i = 0; i < round_trip_samples; i++) {
            const auto t = wall::now();
            on.say("time\r\n");
            answer = on.await("> ").size();
            trips.push_back(ns_since(t));
        }
        f.time_round_trip_ns = median(trips);
        f.time_round_trip_p99_ns = p99(trips);
        // 6 is the length of "time" with its CR LF; answer is the size of the last reply, prompt
        // included.
        f.bare_round_trip_ns = bare_round_trip(6, answer);
        /* No line was lost: every caller still answers on his own. */
        for (auto& c : callers) c.say("time\r\n");
        for (auto& c : callers) c.await("> ");
        // Set last, so an exception at an earlier step leaves it false and the table prints
        // why_not in place of the figures.
        f.ran = true;
    } catch (const std::exception& e) {
        f.why_not = e.what();
    }
    close_live_board(run, f.ran, f.why_not);
    return f;
}

}  // namespace qbench
