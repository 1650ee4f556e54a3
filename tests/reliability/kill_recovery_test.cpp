/*
** wgserver killed with SIGKILL at random moments of a busy evening, then
** started again on the same data directory. quellans.dat must pass
** SQLite's integrity check, and every bump whose hang-up reached the
** transcript before the kill must still delay its caller.
**
** The moments come from a seed, printed with the test; set
** QUELLAN_KILL_SEED to run the same evening and the same kill delays again.
*/
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "quellans_board.h"

extern char** environ;

namespace wgs::testing {
namespace {

constexpr int rounds = 20;
constexpr int regulars = 5;   /* categories 1..5: never the victim while a DEMO user is on */
constexpr int kills = 10;

std::string accounts_and_options() {
    std::string s = "channels 1-6\n";
    for (int r = 1; r <= rounds; r++) s += fmt::format("account D{} keys DEMO\n", r);
    const char* keys[regulars] = {"GUEST", "NEWUSER", "VISITOR", "TRIAL", "BASIC"};
    for (int i = 0; i < regulars; i++) s += fmt::format("account R{} keys {}\n", i + 1, keys[i]);
    return s + "option 15 0\noption 16 20\noption 17 1\noption 18 6\noption 19 10\nload QUELLANS\n";
}

/* Each round fills the six guarded lines. Every weight is 0 within the
** first minute, so the victim is the first key holder in channel order: the
** DEMO user on channel 1. The next poll warns him and the bump follows
** within 30 s. The regulars then leave, and now and then the last round's
** victim calls back and is delayed. */
std::string busy_evening(std::mt19937& rng) {
    std::string s = "clock 2024-01-15 18:00:00\n" + accounts_and_options();
    std::vector<int> channels{2, 3, 4, 5, 6}, order{1, 2, 3, 4, 5};
    for (int r = 1; r <= rounds; r++) {
        std::shuffle(channels.begin(), channels.end(), rng);
        std::shuffle(order.begin(), order.end(), rng);
        s += fmt::format("logon D{} 1\n", r);
        for (int i = 0; i < regulars; i++) s += fmt::format("logon R{} {}\n", order[i], channels[i]);
        s += "wait 35\n";
        std::shuffle(order.begin(), order.end(), rng);
        for (int u : order) s += fmt::format("logoff R{}\n", u);
        if (r > 1 && rng() % 2) s += fmt::format("logon D{} {}\n", r - 1, 1 + rng() % 6);
        s += fmt::format("wait {}\n", 1 + rng() % 5);
    }
    return s;
}

pid_t spawn_run(const std::filesystem::path& scenario, const std::filesystem::path& data,
                const std::filesystem::path& transcript) {
    std::vector<std::string> words{WGSERVER_BINARY, "run", scenario.string(), "--data", data.string(),
                                   "--modules", QUELLAN_MODULES_DIR, "--json"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start wgserver");
    return pid;
}

/* The whole lines of a transcript; a line the kill cut short is dropped. */
std::vector<nlohmann::json> events_of(const std::string& transcript) {
    std::vector<nlohmann::json> events;
    std::istringstream lines(transcript);
    for (std::string line; std::getline(lines, line);) {
        if (lines.eof()) break;   /* no newline after it */
        events.push_back(nlohmann::json::parse(line));
    }
    return events;
}

std::string integrity_of(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        verdict.clear();
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
                return 0;
            },
            &verdict, nullptr);
    }
    sqlite3_close(db);
    return verdict;
}

/* "01/15/24" "18:05:10" to a clock line's date and time. */
std::string clock_line(const nlohmann::json& e) {
    const std::string d = e.at("date"), t = e.at("time");
    return fmt::format("clock 20{}-{}-{} {}\n", d.substr(6, 2), d.substr(0, 2), d.substr(3, 2), t);
}

unsigned seed() {
    if (const char* s = std::getenv("QUELLAN_KILL_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
}

TEST(KillRecovery, EveryBumpInTheTranscriptStillDelaysItsCallerAfterAKill) {
    const unsigned s = seed();
    std::cout << "QUELLAN_KILL_SEED=" << s << "\n";
    ::testing::Test::RecordProperty("seed", std::to_string(s));
    std::mt19937 rng(s);
    const auto folder = fresh_folder("kill");
    const auto evening = write_scenario(folder, "evening.scn", busy_evening(rng));

    /* A whole evening first: it must run, bump every round, and tell how long it takes. */
    const auto whole_started = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(spawn_run(evening, folder / "whole", folder / "whole.jsonl"), &status, 0);
    const auto whole = std::chrono::steady_clock::now() - whole_started;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file_bytes(folder / "whole.jsonl");
    const auto whole_events = events_of(file_bytes(folder / "whole.jsonl"));
    ASSERT_EQ(std::count_if(whole_events.begin(), whole_events.end(),
                            [](const auto& e) { return e.at("event") == "hangup"; }),
              rounds);

    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    for (int k = 0; k < kills; k++) {
        const auto delay = std::chrono::microseconds(rng() % (span + 1));
        SCOPED_TRACE(fmt::format("kill {} after {} us of {}", k, delay.count(), span));
        const auto data = folder / fmt::format("data{}", k);
        const auto transcript = folder / fmt::format("killed{}.jsonl", k);
        const pid_t pid = spawn_run(evening, data, transcript);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);

        const auto events = events_of(file_bytes(transcript));
        std::set<std::string> bumped;
        for (const auto& e : events)
            if (e.at("event") == "hangup") bumped.insert(e.at("user"));
        if (std::filesystem::exists(data / "quellans.dat")) {
            EXPECT_EQ(integrity_of(data / "quellans.dat"), "ok");
        }

        /* Started again where the transcript stopped, each bumped user calls back. */
        std::string again = (events.empty() ? std::string("clock 2024-01-15 18:00:00\n") : clock_line(events.back())) +
                            accounts_and_options();
        for (const auto& u : bumped) again += fmt::format("logon {} 1\n", u);
        const auto restart = write_scenario(folder, fmt::format("again{}.scn", k), again);
        const auto done = run_wgserver(
            {"run", restart.string(), "--data", data.string(), "--modules", QUELLAN_MODULES_DIR, "--json"});
        ASSERT_EQ(done.status, 0) << done.err;
        std::set<std::string> delayed;
        for (const auto& e : done.events())
            if (e.at("event") == "refused" && e.at("by") == "vector") delayed.insert(e.at("user"));
        EXPECT_EQ(delayed, bumped) << done.out;
        std::cout << fmt::format("kill {} after {} us: {} bumps in the transcript\n", k, delay.count(), bumped.size());
    }
}

/* What a kill during the making of a keyed file leaves, each found by the
** test above: the journal mode set and the schema's transaction never
** committed; or the journal mode's own transaction cut short, its one page
** written with a hot journal beside it (kept in half_made/). */
void journal_mode_set(const std::filesystem::path& file) { make_database(file, "PRAGMA journal_mode = WAL;"); }

void journal_mode_cut_short(const std::filesystem::path& file) {
    const auto kept = std::filesystem::path(QUELLAN_SOURCE_DIR) / "tests/reliability/half_made";
    std::filesystem::copy_file(kept / "journal_mode_page.dat", file);
    std::filesystem::copy_file(kept / "journal_mode_page.dat-journal", file.string() + "-journal");
}

TEST(KillRecovery, AKeyedFileLeftHalfMadeIsMadeAnewAtTheNextStart) {
    const struct {
        const char* what;
        void (*leave)(const std::filesystem::path&);
    } cases[] = {
        {"journal mode set", journal_mode_set},
        {"journal mode cut short", journal_mode_cut_short},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = fresh_folder(std::string("half-made ") + c.what);
        const auto data = folder / "data";
        std::filesystem::create_directories(data);
        for (const char* name : {"accounts.dat", "quellans.dat"}) c.leave(data / name);
        const auto evening = write_scenario(folder, "evening.scn",
                                            std::string(board_header) + busy_options +
                                                "load QUELLANS\nlogon ALICE 1\nlogon BOB 2\nlogon CAROL 3\nwait 40\n");
        const auto done = run_quellans(evening, data);
        ASSERT_EQ(done.status, 0) << done.err;
        const auto listing = run_wgserver({"dat", (data / "quellans.dat").string()});
        EXPECT_EQ(listing.out, "ALICE 01/15/24 18:00:30\n") << listing.err;
    }
}

}  // namespace
}  // namespace wgs::testing
