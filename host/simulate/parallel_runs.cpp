/*
 * Runs each simulation in a forked child and gathers the tallies over pipes. The child writes one
 * kind byte and a body, then exits; the parent polls the read ends, appends what comes, and at end
 * of file reaps the child and decodes its reply. A reply that is not a good tally makes the parent
 * throw, and the runner's destructor then kills and reaps the children still running. Tallies are
 * stored by index, so the order in which runs end does not matter.
 */
#include "simulate/parallel_runs.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "common/scratch_folder.h"
#include "simulate/simulation.h"

namespace sim {

namespace {

/* What a run sends back: its first byte says which. */
enum reply : char { tally_reply = 'T', bad_input_reply = 'B', failure_reply = 'F' };

// A tally crosses the pipe as raw memory, which works because the child is a fork of the same
// program and shares its layout. A pointer or container in group_tally would not survive the trip.
static_assert(std::is_trivially_copyable_v<group_tally>);

template <typename T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool take(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

// The order of fields must match decoded(), which gets the bytes after finish() has taken off the
// kind byte.
std::string encoded(const run_tally& t) {
    std::string out(1, tally_reply);
    put(out, uint64_t(t.groups.size()));
    for (const group_tally& g : t.groups) put(out, g);
    put(out, t.slot_us);
    put(out, t.at_threshold_us);
    return out;
}

std::optional<run_tally> decoded(std::string_view in) {
    run_tally t;
    uint64_t groups = 0;
    // The count is checked by division before the resize, so a cut reply cannot ask for a huge
    // vector, and the takes in the loop below cannot run short.
    if (!take(in, groups) || groups > in.size() / sizeof(group_tally)) return std::nullopt;
    t.groups.resize(groups);
    for (group_tally& g : t.groups) take(in, g);
    if (!take(in, t.slot_us) || !take(in, t.at_threshold_us) || !in.empty()) return std::nullopt;
    return t;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(size_t(n));
    }
}

/* The child's whole life: it never returns into the caller's frames, and
** leaves by _exit so that nothing the parent set up is torn down twice. */
[[noreturn]] void be_the_run(const run_request& r, const parallel_settings& s, int fd) {
    std::string reply_bytes;
    try {
        // Inside the try, so that the folder's destructor has run before _exit, which runs none.
        const wgs::scratch_folder folder;
        run_settings rs;
        rs.modules_dir = s.modules_dir;
        rs.data_dir = folder.path();
        rs.files = s.files;
        reply_bytes = encoded(run_simulation(r.model, r.board, rs));
    } catch (const wgs::bad_input& e) {
        reply_bytes = std::string(1, bad_input_reply) + e.what();
    } catch (const std::exception& e) {
        reply_bytes = std::string(1, failure_reply) + e.what();
    }
    write_all(fd, reply_bytes);
    // Status 0 even after a caught exception: the kind byte carries the failure.
    _exit(0);
}

struct child {
    pid_t pid;
    int fd;
    size_t index;
    std::string bytes;
};

/* Waits for a child whose pipe has closed; how it ended, as a message, or
** nothing when it ended well. */
std::optional<std::string> reaped(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return fmt::format("lost a run's process: {}", std::strerror(errno));
    if (WIFSIGNALED(status)) return fmt::format("a run's process was killed by signal {}", WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return fmt::format("a run's process ended with status {}", WEXITSTATUS(status));
    return std::nullopt;
}

class runner {
public:
    runner(const std::vector<run_request>& runs, const parallel_settings& s) : runs_(runs), s_(s), out_(runs.size()) {}
    ~runner() { stop_all(); }
    runner(const runner&) = delete;
    runner& operator=(const runner&) = delete;

    std::vector<run_tally> all() {
        size_t next = 0;
        // With 5 runs and jobs at 2, runs 0 and 1 start, and run 2 waits until one of them has
        // finished. Zero jobs counts as 1, so poll has at least one child to wait for.
        const size_t at_once = std::max<size_t>(1, s_.jobs);
        while (next < runs_.size() || !running_.empty()) {
            while (running_.size() < at_once && next < runs_.size()) start(next++);
            wait_for_output();
        }
        std::vector<run_tally> tallies;
        // Each entry is filled by now: finish() either stored a tally or threw.
        for (auto& t : out_) tallies.push_back(std::move(*t));
        return tallies;
    }

private:
    void start(size_t index) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error(fmt::format("cannot make a pipe: {}", std::strerror(errno)));
        std::fflush(nullptr);   /* else the child would write the parent's buffered output again */
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            throw std::runtime_error(fmt::format("cannot start a run's process: {}", std::strerror(errno)));
        }
        if (pid == 0) {
            close(fds[0]);
            be_the_run(runs_[index], s_, fds[1]);
        }
        // The parent must not keep a write end open, or the child's exit would never show as end
        // of file.
        close(fds[1]);
        running_.push_back(child{pid, fds[0], index, {}});
    }

    void wait_for_output() {
        std::vector<pollfd> fds;
        for (const child& c : running_) fds.push_back(pollfd{c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) return;
            throw std::runtime_error(fmt::format("cannot wait for the runs: {}", std::strerror(errno)));
        }
        // Backwards, because an erase shifts the later children down: with three, dropping index 1
        // moves 2 to 1, while only 0 is left to visit and still matches fds.
        for (size_t i = fds.size(); i-- > 0;) {
            // A closed pipe may show as POLLHUP without POLLIN, so any event leads to a read.
            if (fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                running_[i].bytes.append(buffer, size_t(n));
                continue;
            }
            // Out of running_ before finish() reaps it: should finish() throw, stop_all() must not
            // signal a pid that is no longer ours.
            child done = std::move(running_[i]);
            running_.erase(running_.begin() + std::ptrdiff_t(i));
            close(done.fd);
            finish(done);
        }
    }

    void finish(const child& c) {
        const std::optional<std::string> ended_badly = reaped(c.pid);
        const std::string_view body = c.bytes.empty() ? std::string_view() : std::string_view(c.bytes).substr(1);
        const char kind = c.bytes.empty() ? '\0' : c.bytes.front();
        if (kind == bad_input_reply) throw wgs::bad_input(std::string(body));
        if (kind == failure_reply) throw std::runtime_error(std::string(body));
        if (ended_badly) throw std::runtime_error(*ended_badly);
        std::optional<run_tally> t = kind == tally_reply ? decoded(body) : std::nullopt;
        if (!t || t->groups.size() != runs_[c.index].model.groups.size())
            throw std::runtime_error("a run's process sent back no tally");
        out_[c.index] = std::move(t);
    }

    /* Ours to end: every one is a child this runner started. */
    void stop_all() {
        for (const child& c : running_) {
            kill(c.pid, SIGKILL);
            close(c.fd);
            int status;
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {}
        }
        running_.clear();
    }

    const std::vector<run_request>& runs_;
    const parallel_settings& s_;
    std::vector<child> running_;
    std::vector<std::optional<run_tally>> out_;
};

}  // namespace

unsigned usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts what this process may use: pinned to 2 cores of 8, it gives 2. The
    // number of cores on line serves only when this call fails.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(n) : 1;
}

std::vector<run_tally> run_in_parallel(const std::vector<run_request>& runs, const parallel_settings& s) {
    return runner(runs, s).all();
}

}  // namespace sim
