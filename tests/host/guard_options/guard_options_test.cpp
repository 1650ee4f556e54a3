/*
 * Checks that the options reader and the module agree on what the option file means. Changes come
 * as pairs of option number and raw value text, laid over the shipped file, and take one of two
 * paths: straight to the reader, or through a host that loads the module. Either path can end in a
 * fault text, so the two are compared as plain strings. The remaining tests look at the values
 * read and at how keys are matched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/civil_clock.h"
#include "common/guard_options.h"
#include "runtime/host_runtime.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using overrides = std::vector<std::pair<int, std::string>>;

const std::filesystem::path shipped_options = std::filesystem::path(QUELLAN_MODULES_DIR) / "quellans.mcv";

// Only bad_input becomes text; another exception passes through and fails the calling test.
std::string fault_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const wgs::bad_input& e) {
        return e.what();
    }
    return "(no fault)";
}

wgs::guard_options read_shipped(const overrides& changes) {
    auto options = wgs::option_file::load(shipped_options);
    for (const auto& [n, v] : changes) options->override_option(n, v);
    return wgs::read_guard_options(*options);
}

/* The module started on the shipped file with the same changes. */
std::string module_fault(const overrides& changes) {
    const qtest::scratch_dir dir;
    wgs::board_setup setup;
    setup.channel_numbers = {1, 2};
    setup.start = *wgs::clock_of({2024, 6, 14, 19, 0, 0});
    setup.data_dir = dir.path();
    setup.modules_dir = QUELLAN_MODULES_DIR;
    for (const auto& [n, v] : changes) setup.option_overrides.emplace_back(n, v);
    wgs::host_start(setup, [](const wgs::event&) {});
    const std::string fault = fault_of([] { wgs::host_load("QUELLANS"); });
    // Reached after a failed load too, since fault_of has already caught the fault; the next case
    // starts a host of its own.
    wgs::host_shutdown();
    return fault;
}

/* Of two faults, the reader tells the one the module tells at start-up. */
TEST(GuardOptions, TellsTheFaultTheModuleTells) {
    const std::vector<overrides> cases = {
        {{15, "256"}, {3, "5"}},      /* the keys come before the reserve */
        {{17, "300"}, {15, "\"x\""}}, /* the reserve before the range */
        {{4, "7"}, {18, "-1"}},       /* the range before the categories */
        {{6, "true"}, {2, "2"}},
    };
    for (const overrides& c : cases) {
        const std::string expected = module_fault(c);
        // Without this, two sides that both found no fault would compare equal and the case would
        // prove nothing.
        EXPECT_NE(expected, "(no fault)");
        EXPECT_EQ(fault_of([&] { read_shipped(c); }), expected);
    }
}

TEST(GuardOptions, RangeThresholdAndKeys) {
    const auto g = read_shipped({{17, "9"}, {18, "3"}, {15, "2"}, {2, "\"Sysop\""}, {4, "\"\""}, {5, "\"demo\""}});
    EXPECT_EQ(g.first, 3);
    EXPECT_EQ(g.last, 9);
    EXPECT_EQ(g.reserve, 2);
    // Channels 3 to 9 are seven; less the reserve of 2 that leaves 5.
    EXPECT_EQ(g.threshold, 5);
    EXPECT_TRUE(g.watching());
    EXPECT_TRUE(g.guarded(3) && g.guarded(9));
    EXPECT_FALSE(g.guarded(2) || g.guarded(10));
    EXPECT_EQ(g.exempt_key, "Sysop");
    EXPECT_EQ(g.category_number({"x", "DEMO"}), 1);   /* an empty category key names no one */
    // A key matches whole or not at all: neither a shorter nor a longer one will do.
    EXPECT_EQ(g.category_number({"DEM", "DEMOS"}), -1);
    // By the same sum, 1 to 4 is four channels and a reserve of 4 leaves 0.
    EXPECT_FALSE(read_shipped({{17, "1"}, {18, "4"}, {15, "4"}}).watching());
}

TEST(GuardOptions, KeysCompareWithoutCase) {
    const struct {
        std::vector<std::string> held;
        std::string key;
        bool holds;
    } cases[] = {
        {{"member", "Demo"}, "DEMO", true},
        {{"DEMO"}, "demo", true},
        {{"DEMO"}, "DEMOS", false},
        {{"DEMOS"}, "DEMO", false},
        {{""}, "", false},
        {{}, "DEMO", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wgs::holds_key(c.held, c.key), c.holds) << c.key;
}

}  // namespace
