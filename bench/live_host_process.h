/*
** `wgserver serve` run as a process of its own for the live rows, and what
** they share: the callers' accounts, the host's figures read from /proc,
** and the quantiles of a sample.
*/
#ifndef QUELLAN_BENCH_LIVE_HOST_PROCESS_H
#define QUELLAN_BENCH_LIVE_HOST_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qbench {

using wall = std::chrono::steady_clock;
double ns_since(wall::time_point t);
double median(std::vector<double> v);
double p99(std::vector<double> v);

/* Every caller's password; the timed caller's user-ID. */
inline const char* const caller_password = "bench-password";
inline const char* const timed_caller = "TIMED";
std::string caller_id(int n);

/* The live rows' board: lines 0 to `busy_lines`, every one on one
** listener of `protocol`, the module guarding the first 256 (all a guard
** can name) and polling every poll_seconds board seconds, board_rate
** board seconds a wall second: ten polls a wall second. */
inline constexpr int board_rate = 600;
inline constexpr int poll_seconds = 60;
void write_live_board(const std::filesystem::path& file, int busy_lines, const char* protocol);

/* Accounts caller_id(0) to caller_id(count - 1) and the timed caller, all
** with one password, hashed once. */
void make_accounts(const std::filesystem::path& data, int count);

struct live_host_process {
    pid_t pid = -1;
    int port = 0;   /* its first listener's */
};

/* A fresh data directory of the cache named `name`, the live board of
** `protocol` and the accounts in it, and the host started on them;
** throws when that cannot be, this tree's wgserver missing included. */
struct live_board_run {
    std::filesystem::path data;
    std::string timed_hash;   /* the timed caller's password hash, for the verifications alone */
    live_host_process host;
};
void open_live_board(live_board_run& run, const std::string& name, int busy_lines, const char* protocol);
/* Its host stopped: a run whose host did not end cleanly does not count. */
void close_live_board(live_board_run& run, bool& ran, std::string& why_not);

/* Started on `board`, once it listens; its transcript is read to its end
** on a thread of its own, so the host never waits on it. */
live_host_process start_live_host(const std::filesystem::path& board, const std::filesystem::path& data);
/* SIGTERM and waited for: whether it ended cleanly. */
bool stop_live_host(live_host_process& host);

/* Everything up to and including `text` of what read(buffer, size) gives,
** `seen` keeping what came after it; nothing when read ends first. */
template <class Read>
std::optional<std::string> read_through(std::string& seen, std::string_view text, Read read) {
    char buf[4096];
    for (;;) {
        if (const size_t at = seen.find(text); at != std::string::npos) {
            std::string got = seen.substr(0, at + text.size());
            seen.erase(0, at + text.size());
            return got;
        }
        const auto n = read(buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        seen.append(buf, size_t(n));
    }
}
/* The last bytes seen, for a message. */
std::string tail_of(const std::string& seen);

/* A figure of /proc/PID/status, in kB; 0 when it cannot be read. */
long status_kb(pid_t pid, const std::string& field);
/* The CPU time the host's main thread has had, in ns. */
double host_thread_cpu_ns(pid_t pid);

}  // namespace qbench

#endif
