/*
 * Runs the wgserver program as a child process for the live benchmarks and reads its figures from
 * /proc. open_live_board writes the board file, fills the account store and only then starts the
 * child, which is given both paths. The child's standard output comes back through a pipe, where
 * its listen event tells the port. close_live_board ends the child, and a pid of -1 marks a host
 * that is not running.
 */
#include "bench/live_host_process.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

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

}  // namespace

double ns_since(wall::time_point t) { return std::chrono::duration<double, std::nano>(wall::now() - t).count(); }

// Sorts its own copy, so the caller's sample keeps its order. An even count takes the upper of the
// two middle values, 3 for 1, 2, 3, 4; an empty sample is not allowed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Of 200 values this takes index 198, the second largest; of 50, index 49, the largest. The sample
// must not be empty.
double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

std::string caller_id(int n) { return fmt::format("U{:04}", n); }

void write_live_board(const std::filesystem::path& file, int busy_lines, const char* protocol) {
    constexpr int guarded_lines = 256;
    /* The flood limit is lifted: the prompt's round trips come back to back. */
    std::ofstream(file) << fmt::format(
        "channels = [\"0-{0}\"]\nclock = \"1997-06-14 19:00:00\"\nrate = {1}\n"
        "[options]\n16 = {2}\n17 = 0\n18 = {3}\n"
        "[limits]\nmost_logging_on = 64\nflood_bytes = 1048576\n"
        "[[listen]]\naddress = \"127.0.0.1:0\"\nchannels = [\"0-{0}\"]\nprotocol = \"{4}\"\n",
        busy_lines, board_rate, poll_seconds, guarded_lines - 1, protocol);
}

void make_accounts(const std::filesystem::path& data, int count) {
    std::filesystem::path file;
    {
        // The store's scope ends before the file is opened directly below, so the two connections
        // never overlap.
        wgs::account_store store(data);
        // The round at n == count adds the timed caller: a count of 2 makes U0000, U0001 and
        // TIMED.
        for (int n = 0; n <= count; n++) store.add({n == count ? timed_caller : caller_id(n), {"EXEMPT"}, 0, false});
        store.set_password(timed_caller, wgs::secret_text(caller_password));
        file = store.path();
    }
    sqlite3* db = nullptr;
    // Copies the one hash into every row. The SQL spells the user-ID out, so it must change
    // together with timed_caller.
    const bool copied =
        sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "UPDATE account SET password_hash = (SELECT password_hash FROM account WHERE user_id = 'TIMED')",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!copied) throw std::runtime_error("cannot give the callers their password");
}

live_host_process start_live_host(const std::filesystem::path& board, const std::filesystem::path& data) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start a process");
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(wgserver, wgserver, "serve", board.c_str(), "--data", data.c_str(), "--modules", QUELLAN_MODULES_DIR,
              "--json", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output copied
        // from the parent, which sees just the end of the pipe.
        _exit(127);
    }
    // With the parent's write end still open, the read loop would never see the end of the pipe if
    // the child died early.
    close(out[1]);
    live_host_process host{child, 0};
    FILE* transcript = fdopen(out[0], "r");
    char buf[65536];
    while (host.port == 0 && std::fgets(buf, sizeof buf, transcript)) {
        // With exceptions off, a line that is not JSON gives a discarded value, which is no object
        // and is passed over.
        const auto e = nlohmann::json::parse(buf, nullptr, false);
        if (e.is_object() && e.value("event", "") == "listen") {
            const std::string address = e["address"];
            host.port = std::stoi(address.substr(address.rfind(':') + 1));
        }
    }
    // Started before the port is checked, so this thread closes the transcript on the failure path
    // too.
    std::thread([transcript] {
        char sink[65536];
        while (std::fgets(sink, sizeof sink, transcript)) {
        }
        std::fclose(transcript);
    }).detach();
    if (host.port == 0) {
        stop_live_host(host);
        throw std::runtime_error("the live host did not start");
    }
    return host;
}

void open_live_board(live_board_run& run, const std::string& name, int busy_lines, const char* protocol) {
    std::error_code ec;
    if (!std::filesystem::exists(wgserver, ec)) throw std::runtime_error("no wgserver in this tree");
    run.data = fresh_data_dir(name);
    const std::filesystem::path board = run.data.parent_path() / (name + "-board.toml");
    write_live_board(board, busy_lines, protocol);
    make_accounts(run.data, busy_lines);
    run.timed_hash = wgs::account_store(run.data).password_hash(timed_caller).value();
    // Set last: if an earlier step throws, the pid is still -1 and close_live_board has nothing to
    // stop.
    run.host = start_live_host(board, run.data);
}

void close_live_board(live_board_run& run, bool& ran, std::string& why_not) {
    // The stop is tested before ran, so the host is ended even after a failed run, whose own
    // reason is then kept.
    if (run.host.pid > 0 && !stop_live_host(run.host) && ran) {
        ran = false;
        why_not = "the live host did not end cleanly";
    }
}

std::string tail_of(const std::string& seen) { return seen.substr(seen.size() - std::min<size_t>(seen.size(), 60)); }

bool stop_live_host(live_host_process& host) {
    // kill takes 0 and negative numbers as groups of processes, -1 as every one it may signal, so
    // such a pid must not get through.
    if (host.pid <= 0) return false;
    kill(host.pid, SIGTERM);
    int status = 0;
    waitpid(host.pid, &status, 0);
    host.pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    std::string name;
    long value = 0;
    while (in >> name) {
        // The colon makes the match exact; on any other name the rest of the line is dropped.
        if (name == field + ":" && in >> value) return value;
        in.ignore(4096, '\n');
    }
    return 0;
}

// The main thread's id equals the process id, hence the pid twice in the path; the first number in
// schedstat is the time spent running, in nanoseconds.
double host_thread_cpu_ns(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/task/{}/schedstat", pid, pid));
    double ns = -1;
    if (!(in >> ns)) throw std::runtime_error("cannot read the host thread's CPU time");
    return ns;
}

}  // namespace qbench
