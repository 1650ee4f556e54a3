/*
** A board for the runtime's own tests: a scratch data directory and modules
** directory, every event collected, and a scripted module whose routines do
** whatever the test sets before it loads it.
*/
#ifndef WGS_TEST_RUNTIME_FIXTURE_H
#define WGS_TEST_RUNTIME_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_services.h"
#include "runtime/host_runtime.h"

namespace rtest {

/* What the scripted module does in each of its routines. Unset: nothing. */
struct script {
    std::function<void()> init;
    std::function<int16_t()> slot1;
    std::function<void()> slot6, slot7, slot9;
    std::function<void()> logon_hook, logoff_hook;   /* registered only when set */
    std::function<int16_t(int16_t, int16_t)> vector; /* chained only when set */
};

/* The routines the scripted module has been called in, with the user
** served then: "slot1 ALICE", "logoff_hook ALICE", "timer -". */
extern std::vector<std::string> called;
void note(const std::string& routine);

/* Timer routines: timer_routine<N> notes "timerN" and runs timer_action[N]. */
extern std::function<void()> timer_action[4];
template <int N>
void timer_routine() {
    note("timer" + std::to_string(N));
    if (timer_action[N]) timer_action[N]();
}

wgs::clock_seconds at(int year, int month, int day, int hour, int minute, int second);

class runtime_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Starts the host with setup as the test left it, then loads the module. */
    void start();
    void load(script s);
    void start_and_load(script s) {
        start();
        load(std::move(s));
    }

    void write_file(const std::filesystem::path& path, const std::string& text);
    std::string read_file(const std::filesystem::path& path);
    /* The test's option file: a data-directory quellans.mcv. */
    void write_options(const std::string& toml) { write_file(data_dir / "quellans.mcv", toml); }

    /* Events in a short form that shows a fault at a glance:
    ** "logon 1 ALICE", "output 1 ALICE hello", "audit title | detail". */
    std::vector<std::string> transcript() const;
    std::vector<wgs::event> events_of(wgs::event_type type) const;

    std::filesystem::path root, data_dir, modules_dir;
    wgs::board_setup setup;
    std::vector<wgs::event> events;

private:
    std::filesystem::path home_;
};

}  // namespace rtest

#endif
