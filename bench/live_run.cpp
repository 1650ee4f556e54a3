#include "bench/live_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/bench_board.h"
#include "serve/accounts/account_store.h"
#include "serve/accounts/password_hash.h"

namespace qbench {

namespace {

#if defined(QUELLAN_WGSERVER)
const char* const wgserver = QUELLAN_WGSERVER;
#else
const char* const wgserver = "";
#endif

const char* const password = "bench-password";
constexpr int logon_samples = 100;
constexpr int round_trip_samples = 2000;
constexpr int wave = 16;
constexpr int busy_wave = 64;
constexpr int guarded_lines = 256;
/* Lines 0 to 255, all a guard can name. Board seconds per wall second: the module's poll, every 60 board seconds,
** comes ten times a wall second. */
constexpr int board_rate = 600;
constexpr int poll_seconds = 60;
constexpr double cpu_window_s = 3;

using wall = std::chrono::steady_clock;

double ns_since(wall::time_point t) {
    return std::chrono::duration<double, std::nano>(wall::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

/* A blocking loopback connection, read up to an awaited text. */
class line {
public:
    explicit line(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(uint16_t(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            throw std::runtime_error("cannot call the live host");
    }
    explicit line(int fd, bool) : fd_(fd) {}
    ~line() {
        if (fd_ >= 0) close(fd_);
    }
    line(line&& o) noexcept : fd_(o.fd_), seen_(std::move(o.seen_)) { o.fd_ = -1; }

    void say(std::string_view text) {
        if (send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size()))
            throw std::runtime_error("the live host hung up");
    }
    /* Everything up to and including `text`. */
    std::string await(std::string_view text) {
        char buf[4096];
        for (;;) {
            if (const size_t at = seen_.find(text); at != std::string::npos) {
                std::string got = seen_.substr(0, at + text.size());
                seen_.erase(0, at + text.size());
                return got;
            }
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                throw std::runtime_error(fmt::format("the live host did not send \"{}\" after \"{}\"", text,
                                                     seen_.substr(seen_.size() - std::min<size_t>(seen_.size(), 60))));
            seen_.append(buf, size_t(n));
        }
    }
    /* Which of the two came first; what came before it is dropped. */
    std::string_view await_either(std::string_view a, std::string_view b) {
        char buf[4096];
        for (;;) {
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

std::string user(int n) { return fmt::format("U{:04}", n); }

/* A figure of /proc/PID/status, in kB; 0 when it cannot be read. */
long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string name;
    long value = 0;
    while (in >> name) {
        if (name == field + ":" && in >> value) return value;
        in.ignore(4096, '\n');
    }
    return 0;
}

/* The CPU time the host's own thread, its main one, has had, in ns. */
double host_thread_cpu_ns(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/task/{}/schedstat", pid, pid));
    double ns = -1;
    if (!(in >> ns)) throw std::runtime_error("cannot read the host thread's CPU time");
    return ns;
}

/* Calls made while every line is taken: each must be told so. */
int busy_calls_told(int port, int count) {
    int told = 0;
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

/* Every caller's account, all with one password, hashed once. */
void make_accounts(const std::filesystem::path& data, int count) {
    std::filesystem::path file;
    {
        wgs::account_store store(data);
        for (int n = 0; n <= count; n++) store.add({n == count ? "TIMED" : user(n), {"EXEMPT"}, 0, false});
        store.set_password("TIMED", wgs::secret_text(password));
        file = store.path();
    }
    sqlite3* db = nullptr;
    const bool copied =
        sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "UPDATE account SET password_hash = (SELECT password_hash FROM account WHERE user_id = 'TIMED')",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!copied) throw std::runtime_error("cannot give the callers their password");
}

struct server {
    pid_t pid = -1;
    FILE* transcript = nullptr;
    int port = 0;
};

server start_server(const std::filesystem::path& board, const std::filesystem::path& data) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start a process");
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(wgserver, wgserver, "serve", board.c_str(), "--data", data.c_str(), "--modules", QUELLAN_MODULES_DIR,
              "--json", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    server s{child, fdopen(out[0], "r"), 0};
    char buf[65536];
    while (s.port == 0 && std::fgets(buf, sizeof buf, s.transcript)) {
        const auto e = nlohmann::json::parse(buf, nullptr, false);
        if (e.is_object() && e.value("event", "") == "listen") {
            const std::string address = e["address"];
            s.port = std::stoi(address.substr(address.rfind(':') + 1));
        }
    }
    if (s.port == 0) throw std::runtime_error("the live host did not start");
    /* The transcript is read to its end, so the host never waits on it. */
    std::thread([f = s.transcript] {
        char sink[65536];
        while (std::fgets(sink, sizeof sink, f)) {
        }
    }).detach();
    return s;
}

/* The bare floor: an echo of the same sizes on a loopback socket. */
double bare_round_trip(size_t ask, size_t answer) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    std::thread echo([&] {
        line peer(accept(listener, nullptr, nullptr), true);
        const int one = 1;
        setsockopt(peer.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const std::string reply(answer, 'x');
        std::vector<char> in(ask);
        for (int i = 0; i < round_trip_samples; i++) {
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
    echo.join();
    close(listener);
    return times.empty() ? 0 : median(times);
}

}  // namespace

live_figures run_live(int busy_lines, int busy_calls) {
    live_figures f;
    f.busy_lines = busy_lines;
    std::error_code ec;
    if (!std::filesystem::exists(wgserver, ec)) {
        f.why_not = "no wgserver in this tree";
        return f;
    }
    const std::filesystem::path data = fresh_data_dir("live");
    const std::filesystem::path board = data.parent_path() / "live-board.toml";
    /* The flood limit is lifted: the prompt's round trips come back to back. */
    std::ofstream(board) << fmt::format(
        "channels = [\"0-{0}\"]\nclock = \"1997-06-14 19:00:00\"\nrate = {1}\n"
        "[options]\n16 = {2}\n17 = 0\n18 = {3}\n"
        "[limits]\nmost_logging_on = 64\nflood_bytes = 1048576\n"
        "[[listen]]\naddress = \"127.0.0.1:0\"\nchannels = [\"0-{0}\"]\n",
        busy_lines, board_rate, poll_seconds, guarded_lines - 1);
    server s;
    try {
        make_accounts(data, busy_lines);
        const auto hash = wgs::account_store(data).password_hash("TIMED");

        s = start_server(board, data);
        const long rss_before_kb = status_kb(s.pid, "VmRSS");
        std::vector<line> callers;
        for (int first = 0; first < busy_lines; first += wave) {
            const int last = std::min(busy_lines, first + wave);
            for (int n = first; n < last; n++) callers.emplace_back(s.port);
            for (int n = first; n < last; n++) {
                callers[size_t(n)].await("User-ID: ");
                callers[size_t(n)].say(user(n) + "\r\n");
                callers[size_t(n)].await("Password: ");
                callers[size_t(n)].say(std::string(password) + "\r\n");
            }
            for (int n = first; n < last; n++) callers[size_t(n)].await("> ");
        }
        f.bytes_per_line = double(status_kb(s.pid, "VmRSS") - rss_before_kb) * 1024 / busy_lines;

        const double cpu_before = host_thread_cpu_ns(s.pid);
        const auto window = wall::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(cpu_window_s));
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
            if (tries == 100) throw std::runtime_error("the last line was not freed");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        /* Each log-on beside a verification alone, taken in turn, so that
        ** both meet the same machine. */
        std::vector<double> logons, verify;
        for (int i = 0; i < logon_samples; i++) {
            const auto v = wall::now();
            if (!wgs::password_matches(*hash, wgs::secret_text(password))) throw std::runtime_error("verify failed");
            verify.push_back(ns_since(v));
            line l(s.port);
            l.await("User-ID: ");
            l.say("TIMED\r\n");
            l.await("Password: ");
            const auto t = wall::now();
            l.say(std::string(password) + "\r\n");
            l.await("> ");
            logons.push_back(ns_since(t));
            l.say("bye\r\n");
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
        f.bare_round_trip_ns = bare_round_trip(6, answer);
        /* No line was lost: every caller still answers on his own. */
        for (auto& c : callers) c.say("time\r\n");
        for (auto& c : callers) c.await("> ");
        f.ran = true;
    } catch (const std::exception& e) {
        f.why_not = e.what();
    }
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        int status = 0;
        waitpid(s.pid, &status, 0);
        if (f.ran && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            f.ran = false;
            f.why_not = "the live host did not end cleanly";
        }
    }
    return f;
}

}  // namespace qbench
