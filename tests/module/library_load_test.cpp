/* QUELLANS.DLL as the host loads it: found by its one export, and working. */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host_runtime.h"
#include "tests/module/support/scratch_dir.h"

using wgs::event_type;

namespace {

/* Two lines, Dora a DEMO; the library started from the modules directory
** of the build, every event collected into events. */
void load_library(std::vector<wgs::event>& events, const std::filesystem::path& data_dir,
                  std::vector<std::pair<int, std::string>> options) {
    wgs::board_setup setup;
    setup.channel_numbers = {1, 2};
    setup.start = wgs::from_civil({1997, 6, 14, 20, 0, 0});
    setup.data_dir = data_dir;
    setup.modules_dir = QUELLAN_MODULES_DIR;
    for (auto& [n, value] : options) setup.option_overrides.emplace_back(n, std::move(value));
    setup.accounts = {{"Dora", {"DEMO"}, 0, false}};
    setup.brackets = wgs::bracket_check::fail;
    wgs::host_start(setup, [&](const wgs::event& e) { events.push_back(e); });
    wgs::host_load("QUELLANS");
}

std::vector<event_type> types_of(const std::vector<wgs::event>& events) {
    std::vector<event_type> types;
    for (const wgs::event& e : events)
        types.push_back(e.type);
    return types;
}

}  // namespace

TEST(Library, LoadsStartsAndGuardsLogons) {
    qtest::scratch_dir root;
    std::vector<wgs::event> events;
    load_library(events, root.path(), {});
    wgs::host_logon("Dora", 1);
    wgs::host_shutdown();

    EXPECT_EQ(types_of(events), (std::vector<event_type>{event_type::audit, event_type::load,
                                              event_type::logon, event_type::shutdown}));
    EXPECT_EQ(events[0].title, "Orvimax Quellan 1.0D");
    EXPECT_EQ(events[1].name, "Orvimax Quellan");
    EXPECT_TRUE(qtest::read_file(root.path() / "quellans.dat"));
}

/* Reserve 2 of the two guarded lines: the library reports its configuration
** after its banner and its event log start, and from then on never polls,
** though both lines stay busy, one with a DEMO, for an hour. */
TEST(Library, AnInertLibraryNeverPolls) {
    qtest::scratch_dir root;
    std::vector<wgs::event> events;
    load_library(events, root.path(), {{17, "1"}, {18, "2"}, {15, "2"}, {16, "20"}, {27, "true"}});
    ASSERT_EQ(types_of(events),
              (std::vector<event_type>{event_type::audit, event_type::audit, event_type::load}));
    EXPECT_EQ(events[0].title, "Orvimax Quellan 1.0D");
    EXPECT_EQ(events[1].title, "Orvimax Quellan Config Error");
    EXPECT_EQ(events[1].detail, "Your settings will not allow DEMOs to be bumped");
    std::optional<std::string> log = qtest::read_file(root.path() / "quellans.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("Start of Orvimax Quellan log file"), std::string::npos);

    events.clear();
    wgs::host_logon("Dora", 1);
    wgs::host_logon("Dora2", 2);
    wgs::host_advance_to(wgs::host_clock() + 3600);
    wgs::host_shutdown();
    EXPECT_EQ(types_of(events),
              (std::vector<event_type>{event_type::logon, event_type::logon, event_type::shutdown}));
}
