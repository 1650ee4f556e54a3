/*
 * Runs a real host on a scratch directory and lets a test script the one module loaded into it.
 * load() stores the script in a file-level variable and has the host run scripted_init, which
 * registers a descriptor whose routines note their call and then pass control to the script. What
 * the host reports comes back through the callback given in start() and gathers in events, which
 * transcript() turns into short lines. Set up options and files before start(), and start before
 * loading. The script, the call list and the timer actions are shared by all tests in the process.
 */
#include "tests/host/runtime/runtime_fixture.h"

#include <unistd.h>

#include <cstring>

#include <fmt/format.h>

#include "tests/module/support/scratch_dir.h"

namespace rtest {

std::vector<std::string> called;
std::function<void()> timer_action[4];

namespace {

script the_script;
// What logon_vector held before run_vector took its place; set only when the script has a vector.
vector_routine previous_vector;
module_descriptor descriptor;

// Outside any user's service, as in a timer routine, there is no current account and the note ends
// in "-".
std::string served() { return current_account ? current_account->user_id : "-"; }

int16_t run_slot1() {
    note("slot1");
    return the_script.slot1 ? the_script.slot1() : 0;
}
void run_slot6() {
    note("slot6");
    if (the_script.slot6) the_script.slot6();
}
void run_slot7() {
    note("slot7");
    if (the_script.slot7) the_script.slot7();
}
void run_slot9() {
    note("slot9");
    if (the_script.slot9) the_script.slot9();
}
// Neither hook tests for an empty function, because scripted_init adds it only when the script
// sets it.
void run_logon_hook() {
    note("logon_hook");
    the_script.logon_hook();
}
void run_logoff_hook() {
    note("logoff_hook");
    the_script.logoff_hook();
}
// The earlier vector is asked first, and a zero from it is the answer without the script being
// called; otherwise the script's own result stands.
int16_t run_vector(int16_t index, int16_t number) {
    note("vector");
    return previous_vector(index, number) ? the_script.vector(index, number) : 0;
}

void scripted_init() {
    descriptor = module_descriptor{};
    std::strcpy(descriptor.display_name, "Scripted Module");
    descriptor.slot1 = run_slot1;
    descriptor.slot3 = host_default_routine;
    descriptor.slot6 = run_slot6;
    descriptor.slot7 = run_slot7;
    descriptor.slot9 = run_slot9;
    host_register(&descriptor);
    if (the_script.logon_hook) add_logon_hook(run_logon_hook);
    if (the_script.logoff_hook) add_logoff_hook(run_logoff_hook);
    if (the_script.vector) {
        // The old vector must be saved before it is replaced, or run_vector would call itself
        // without end.
        previous_vector = logon_vector;
        logon_vector = run_vector;
    }
    // The script's own start-up runs last, with the module registered and its hooks in place.
    if (the_script.init) the_script.init();
}

std::string shown(const wgs::event& e) {
    using wgs::event_type;
    switch (e.type) {
    case event_type::load: return fmt::format("load {} {}", e.module, e.name);
    case event_type::logon: return fmt::format("logon {} {}", e.channel, e.user);
    case event_type::refused: return fmt::format("refused {} {} by {}", e.channel, e.user, e.by);
    case event_type::output: return fmt::format("output {} {} {}", e.channel, e.user, e.text);
    case event_type::hangup: return fmt::format("hangup {} {}", e.channel, e.user);
    case event_type::logoff: return fmt::format("logoff {} {}", e.channel, e.user);
    case event_type::audit: return fmt::format("audit {} | {}", e.title, e.detail);
    case event_type::daily: return "daily";
    case event_type::shutdown: return "shutdown";
    case event_type::lost: return fmt::format("lost {} {} {}", e.channel, e.user, e.why);
    // A type without a short form of its own shows its number, so it still appears in a
    // transcript.
    default: return fmt::format("{} {} {} {}", int(e.type), e.channel, e.user, e.address);
    }
    return "?";
}

}  // namespace

void note(const std::string& routine) { called.push_back(routine + " " + served()); }

wgs::clock_seconds at(int year, int month, int day, int hour, int minute, int second) {
    return wgs::from_civil({year, month, day, hour, minute, second});
}

void runtime_test::SetUp() {
    home_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's names keep tests that run side by side out of each other's
    // files; anything left under the same name is removed next.
    root = std::filesystem::temp_directory_path() /
           fmt::format("wgs-runtime-{}-{}-{}", getpid(), info->test_suite_name(), info->name());
    std::filesystem::remove_all(root);
    data_dir = root / "data";
    modules_dir = root / "modules";
    std::filesystem::create_directories(data_dir);
    std::filesystem::create_directories(modules_dir);
    setup = wgs::board_setup{};
    setup.channel_numbers = {1, 2, 3, 4};
    setup.start = at(1997, 6, 14, 20, 0, 0);
    setup.data_dir = data_dir;
    setup.modules_dir = modules_dir;
    setup.brackets = wgs::bracket_check::fail;
    setup.accounts = {{"ALICE", {"DEMO"}, 0, false}, {"BOB", {"SYSOP", "demo"}, 0, false}};
    events.clear();
    called.clear();
    // These globals outlast a test, so a timer action set by an earlier one would otherwise still
    // run.
    for (auto& a : timer_action) a = nullptr;
}

void runtime_test::TearDown() {
    wgs::host_trace(false);
    // Going back comes before the removal, so the process is not left standing in a deleted
    // directory.
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(root);
}

void runtime_test::start() {
    // The callback holds this fixture, so no event may come through it once the test object is
    // gone.
    wgs::host_start(setup, [this](const wgs::event& e) { events.push_back(e); });
}

void runtime_test::load(script s) {
    // The script must be in place first, as scripted_init reads it during the load.
    the_script = std::move(s);
    wgs::host_load_linked("SCRIPTED", scripted_init);
}

void runtime_test::write_file(const std::filesystem::path& path, const std::string& text) {
    qtest::write_file(path, text);
}

// A missing file reads as empty, so a check for "" does not prove that the file exists.
std::string runtime_test::read_file(const std::filesystem::path& path) { return qtest::read_file(path).value_or(""); }

std::vector<std::string> runtime_test::transcript() const {
    std::vector<std::string> lines;
    for (const auto& e : events) lines.push_back(shown(e));
    return lines;
}

std::vector<wgs::event> runtime_test::events_of(wgs::event_type type) const {
    std::vector<wgs::event> found;
    for (const auto& e : events)
        if (e.type == type) found.push_back(e);
    return found;
}

}  // namespace rtest
