/*
 * Starts the wgserver binary as a child process with its output streams redirected to files, waits
 * for it, and returns the exit status with the captured text. The capture files and the folders
 * that tests ask for lie in one scratch directory per test process. Each run reuses the same
 * capture file names, so runs within one process must follow one another and not overlap.
 */
#include "wgserver_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/module/support/scratch_dir.h"

extern char** environ;

namespace wgs::testing {

namespace {

// The static empties this folder on the first call only; after that, O_TRUNC at each spawn clears
// the previous run's output.
std::filesystem::path capture_dir() {
    static const auto dir = fresh_folder("wgserver-capture");
    return dir;
}

}  // namespace

// An unreadable file gives an empty string, so callers cannot tell it from an empty one.
std::string file_bytes(const std::filesystem::path& file) { return qtest::read_file(file).value_or(""); }

// Each line is parsed as a document of its own, and parse throws on a blank or malformed line, so
// this suits only runs made with --json.
std::vector<nlohmann::json> finished::events() const {
    std::vector<nlohmann::json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        events.push_back(nlohmann::json::parse(line));
    return events;
}

finished run_wgserver(const std::vector<std::string>& args, const std::optional<std::string>& input,
                      std::optional<std::chrono::seconds> limit) {
    const auto out = capture_dir() / "out", err = capture_dir() / "err", in = capture_dir() / "in";
    std::vector<std::string> words{WGSERVER_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must not grow or change once they are
    // taken.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        qtest::write_file(in, *input);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    // posix_spawn returns its error number directly, and argv[0] is used as a path without a
    // search of PATH.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    int wait_status = 0;
    if (limit) {
        const auto end = std::chrono::steady_clock::now() + *limit;
        // With WNOHANG, waitpid gives 0 while the child still runs, so the loop ends as soon as it
        // has been reaped.
        while (waitpid(pid, &wait_status, WNOHANG) == 0)
            if (std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                kill(pid, SIGTERM);
                waitpid(pid, &wait_status, 0);
                break;
            }
    } else {
        waitpid(pid, &wait_status, 0);
    }
    // Death by a signal gives -1, which includes a child that SIGTERM killed at the limit.
    return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, file_bytes(out), file_bytes(err)};
}

std::filesystem::path scenario_path(const std::string& name) {
    return std::filesystem::path(SCENARIO_DIR) / name;
}

std::filesystem::path fixture_modules_dir() {
    return FIXTURE_MODULES_DIR;
}

std::filesystem::path fresh_folder(const std::string& name) {
    /* ctest runs the tests of one program as several processes at once: each
    ** has a folder of its own, removed with everything in it at its exit */
    static const qtest::scratch_dir process_folder;
    const auto folder = process_folder.path() / name;
    // Asking twice for the same name empties the folder handed out the first time.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    // Only regular files are recorded, so an empty subfolder leaves no trace in the map.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = file_bytes(entry.path());
    return files;
}

}  // namespace wgs::testing
