/* QUELLANS.DLL as the host loads it: found by its one export, and working. */
#include <gtest/gtest.h>

#include <vector>

#include "server/runtime/host_runtime.h"
#include "tests/module_support/scratch_dir.h"

using wgs::event_type;

TEST(Library, LoadsStartsAndGuardsLogons) {
    qtest::scratch_dir root;
    std::vector<wgs::event> events;
    wgs::board_setup setup;
    setup.channel_numbers = {1, 2};
    setup.start = wgs::from_civil({1997, 6, 14, 20, 0, 0});
    setup.data_dir = root.path();
    setup.modules_dir = QUELLAN_MODULES_DIR;
    setup.accounts = {{"Dora", {"DEMO"}, 0, false}};
    setup.brackets = wgs::bracket_check::fail;
    wgs::host_start(setup, [&](const wgs::event& e) { events.push_back(e); });
    wgs::host_load("QUELLANS");
    wgs::host_logon("Dora", 1);
    wgs::host_shutdown();

    std::vector<event_type> types;
    for (const wgs::event& e : events)
        types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<event_type>{event_type::audit, event_type::load,
                                              event_type::logon, event_type::shutdown}));
    EXPECT_EQ(events[0].title, "Orvimax Quellan 1.0D");
    EXPECT_EQ(events[1].name, "Orvimax Quellan");
    EXPECT_TRUE(qtest::read_file(root.path() / "quellans.dat"));
}
