/*
 * Measures a live host whose lines are filled with SSH callers, and takes the matching floors in
 * the same run. run_ssh_live opens the board, logs on the busy callers and keeps them connected
 * while it times further log-ons and then commands. Memory and thread counts are read from
 * outside, through /proc, at points between those phases, so moving a phase changes what the
 * differences mean. Any exception ends the measuring and becomes why_not, and the board is closed
 * either way.
 */
#include "bench/ssh_live_run.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bare_ssh_server.h"
#include "bench/live_host_process.h"
#include "bench/ssh_caller.h"
#include "serve/accounts/password_hash.h"
#include "serve/ssh/host_keys.h"

namespace qbench {

namespace {

constexpr int logon_samples = 100;
constexpr int round_trip_samples = 2000;
constexpr int calling_threads = 16;   /* log-ons under way at once while the lines fill */

// One entry in the task folder is one thread. An error ends the count, so a process that has gone
// gives 0 rather than an exception.
int thread_count(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(fmt::format("/proc/{}/task", pid), ec), end; !ec && it != end;
         it.increment(ec))
        n++;
    return n;
}

/* Every busy line's caller, calling_threads at a time. */
std::vector<std::unique_ptr<ssh_caller>> fill_lines(int port, int lines) {
    // Sized beforehand so that each thread writes only its own slots; these need no lock, and the
    // mutex guards just the failure text.
    std::vector<std::unique_ptr<ssh_caller>> callers(static_cast<size_t>(lines));
    std::mutex mutex;
    std::string failed;
    std::vector<std::thread> threads;
    for (int t = 0; t < calling_threads; t++)
        threads.emplace_back([&, t] {
            try {
                // Threads take every sixteenth line: with 40 lines, thread 3 logs on 3, 19 and 35.
                // No line is taken twice.
                for (int n = t; n < lines; n += calling_threads) {
                    auto c = std::make_unique<ssh_caller>(port, caller_id(n), caller_password);
                    c->await("> ");
                    callers[size_t(n)] = std::move(c);
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                failed = e.what();
            }
        });
    // Joining first makes failed readable without the lock. An exception must not leave a thread,
    // so it is carried over as text and thrown again here.
    for (auto& t : threads) t.join();
    if (!failed.empty()) throw std::runtime_error(failed);
    return callers;
}

/* From the call to the prompt. The live host's caller then says bye and
** is hung up on; the bare server's just goes. */
double timed_logon(int port, bool says_bye) {
    // The clock starts before the constructor, so connecting, key exchange, password, terminal and
    // shell all count. It stops at the prompt, before any bye.
    const auto t = wall::now();
    ssh_caller c(port, timed_caller, caller_password);
    c.await("> ");
    const double ns = ns_since(t);
    if (says_bye) {
        c.say("bye\r");
        if (!c.hung_up()) throw std::runtime_error("the SSH line stayed open after bye");
    }
    return ns;
}

// Stores through answer, when given, the size of the last reply up to and including the prompt,
// which the bare server is later told to match.
std::vector<double> round_trips(ssh_caller& c, size_t* answer) {
    std::vector<double> trips;
    for (int i = 0; i < round_trip_samples; i++) {
        const auto t = wall::now();
        c.say("time\r");
        const size_t got = c.await("> ").size();
        trips.push_back(ns_since(t));
        if (answer) *answer = got;
    }
    return trips;
}

}  // namespace

// busy_lines must be at least 1: it is a divisor, and the first caller is used for the command
// timings.
ssh_live_figures run_ssh_live(int busy_lines) {
    ssh_live_figures f;
    f.busy_lines = busy_lines;
    live_board_run run;
    live_host_process& s = run.host;
    try {
        open_live_board(run, "live-ssh", busy_lines, "ssh");
        const long rss_before_kb = status_kb(s.pid, "VmRSS");
        const int threads_before = thread_count(s.pid);
        auto callers = fill_lines(s.port, busy_lines);
        // Growth in KiB turned into bytes per caller: 12800 KiB over 64 lines is 204800 bytes
        // each.
        f.bytes_per_line = double(status_kb(s.pid, "VmRSS") - rss_before_kb) * 1024 / busy_lines;
        const int threads_on = thread_count(s.pid);
        f.threads_per_line = double(threads_on - threads_before) / busy_lines;

        /* Each log-on beside a bare handshake and a verification alone,
        ** taken in turn, so that all three meet the same machine. */
        bare_ssh_server bare(wgs::default_host_key_files(run.data));
        // The baseline for what log-ons leave behind, taken with the busy callers already on.
        const long rss_on_kb = status_kb(s.pid, "VmRSS");
        std::vector<double> logons, handshakes, verify;
        for (int i = 0; i < logon_samples; i++) {
            const auto v = wall::now();
            if (!wgs::password_matches(run.timed_hash, wgs::secret_text(caller_password)))
                throw std::runtime_error("verify failed");
            verify.push_back(ns_since(v));
            handshakes.push_back(timed_logon(bare.port(), false));
            logons.push_back(timed_logon(s.port, true));
        }
        f.logon_p99_ns = p99(logons);
        f.handshake_ns = median(handshakes);
        f.handshake_p99_ns = p99(handshakes);
        f.verify_ns = median(verify);
        f.verify_p99_ns = p99(verify);
        /* The host frees a thread once its connection is over. */
        for (int tries = 0; thread_count(s.pid) > threads_on && tries < 100; tries++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.threads_left = thread_count(s.pid) - threads_on;
        f.bytes_kept_per_logon = double(status_kb(s.pid, "VmRSS") - rss_on_kb) * 1024 / logon_samples;

        size_t answer = 0;
        const auto trips = round_trips(*callers.front(), &answer);
        f.command_ns = median(trips);
        f.command_p99_ns = p99(trips);
        // Set from the host's measured reply before the floor caller connects, so both round trips
        // carry the same amount back.
        bare.answer_with(answer);
        {
            ssh_caller floor(bare.port(), timed_caller, caller_password);
            floor.await("> ");
            f.bare_channel_ns = median(round_trips(floor, nullptr));
        }
        /* No line was lost: every caller still answers on his own. */
        for (auto& c : callers) c->say("time\r");
        for (auto& c : callers) c->await("> ");
        f.ran = true;
    } catch (const std::exception& e) {
        f.why_not = e.what();
    }
    // The callers and the bare server were local to the try block, so they are already gone when
    // the board closes.
    close_live_board(run, f.ran, f.why_not);
    return f;
}

}  // namespace qbench
