/*
 * Gives wgserver input it has to refuse and checks the exit status, the error line, the printed
 * events and the files left behind. The cases fall into two groups: those refused before any event
 * is printed, and commands that fail midway, after which earlier events and their records remain.
 * Scenario tests go through the shared fixture and its data folder, while the usage test calls the
 * program directly with bare arguments.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "transcript_terse.h"
#include "fixture_scenario_test.h"

namespace wgs::testing {
namespace {

using WgserverBadInput = fixture_scenario_test;

// The empty check comes first because back() on an empty string is undefined. Text such as
// "a\nb\n" fails on its count of two.
bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

TEST_F(WgserverBadInput, MalformedLineRunsNothingAndLeavesTheDataDirectoryAsItWas) {
    ASSERT_EQ(run("logon_paths.scn").status, 0);   /* a data directory with files in it */
    const auto before = snapshot(data_);
    // Guards the comparison at the end: an empty folder would match itself and say nothing about
    // existing files being left alone.
    ASSERT_TRUE(before.contains("fixture.dat") && before.contains("accounts.dat") && before.contains("audit.log"));

    const auto done = run("malformed.scn");
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, scenario_path("malformed.scn").string() +
                            ":9: expected a channel number that the channels line declares, found \"9\"\n");
    EXPECT_EQ(snapshot(data_), before);
}

TEST_F(WgserverBadInput, CommandThatCannotBeCarriedOutStopsAtItsLineKeepingWhatRan) {
    struct stop_case {
        const char* scenario;
        const char* where;       /* the line and the command, as the message starts */
        const char* last_event;  /* the last one printed before the stop */
    };
    // Each scenario fails for its own reason at the named line: CAROL asks for channel 1 while
    // ALICE is on it, or ALICE is logged off from channel 2 though she is on 1.
    const stop_case cases[] = {
        {"stop_busy.scn", ":7: logon CAROL 1: ", "01/15/24 18:00:00 logon 1 ALICE"},
        {"stop_not_online.scn", ":7: logoff ALICE: ",
         "01/15/24 18:00:00 audit FIXTURE DEPART | log-off hook: ALICE at 1"},
        {"stop_logoff_elsewhere.scn", ":8: logoff ALICE 2: ", "01/15/24 18:00:00 logon 1 ALICE"},
        {"stop_status_free.scn", ":7: status 2 6: ", "01/15/24 18:00:00 logon 1 ALICE"},
        {"stop_weight_free.scn", ":6: weight 2 100: ", "01/15/24 18:00:00 load FIXTURE | Fixture Module"},
        {"stop_after_shutdown.scn", ":6: logon ALICE 1: ", "01/15/24 18:00:00 audit FIXTURE SHUTDOWN | slot 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto done = run(c.scenario);
        EXPECT_EQ(done.status, 2);
        const auto prefix = scenario_path(c.scenario).string() + c.where;
        // The extra 1 is the closing newline, so the size test demands at least one character of
        // explanation after the prefix.
        EXPECT_TRUE(done.err.starts_with(prefix) && done.err.size() > prefix.size() + 1) << done.err;
        EXPECT_TRUE(one_line(done.err)) << done.err;
        const auto events = done.events();
        // Must be fatal, since back() on an empty list is undefined. It ends the whole test, so
        // later cases don't run after it.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(terse(events.back()), c.last_event);
        /* a stopped run is no shutdown: slot 9 ran only where the scenario asked */
        const auto shutdowns = std::count_if(events.begin(), events.end(),
                                             [](const auto& e) { return e.at("event") == "shutdown"; });
        // The std::string makes this compare characters; == on two char pointers would compare
        // addresses.
        EXPECT_EQ(shutdowns, std::string(c.scenario) == "stop_after_shutdown.scn" ? 1 : 0);
    }
}

TEST_F(WgserverBadInput, WhatRanBeforeTheStopStaysOnDisk) {
    ASSERT_EQ(run("stop_not_online.scn").status, 2);
    // A second run reads the file back, so the record must have reached the disk and not just the
    // memory of the run that stopped.
    const auto listing = run_wgserver({"dat", (data_ / "fixture.dat").string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, "ALICE 01/15/24 18:00:00\n");
}

TEST_F(WgserverBadInput, BadOptionStopsTheHostDuringTheLoad) {
    // The bad value surfaces while the module loads, yet no load event may be printed: the output
    // has to be empty.
    const auto done = run("bad_option.scn");
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.out, "");
    /* the value came from the scenario's option line, not from the option file */
    EXPECT_EQ(done.err, scenario_path("bad_option.scn").string() +
                            ":4: option 1: expected a whole number from 0 to 86400, found a text \"ten\"\n");
    EXPECT_TRUE(one_line(done.err)) << done.err;
}

TEST_F(WgserverBadInput, MissingModuleIsFoundBeforeAnythingRuns) {
    // The module folder is pointed at the data folder, which has no FIXTURE.DLL, so the lookup
    // fails at the scenario line that names the module.
    const auto done = run_wgserver({"run", scenario_path("logon_paths.scn").string(), "--data", data_.string(),
                                    "--modules", data_.string(), "--json"});
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, scenario_path("logon_paths.scn").string() + ":8: expected a module library, found no " +
                            (data_ / "FIXTURE.DLL").string() + "\n");
    // Holds only if the folder starts out empty; it then shows that the failed run created no
    // file.
    EXPECT_TRUE(snapshot(data_).empty());
}

TEST_F(WgserverBadInput, MissingScenarioIsOneLineAndStatus2) {
    const auto missing = (data_ / "no.scn").string();
    const auto done = run_wgserver({"run", missing, "--data", data_.string()});
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.err, missing + ": cannot read: No such file or directory\n");
}

// Usage errors start with the program's name, as there is no scenario line to point at. They leave
// standard output empty, whereas help is printed there with status 0.
TEST(WgserverUsage, UsageErrorsExit2WithOneLineAndHelpExits0) {
    struct usage_case {
        std::vector<std::string> args;
        int status;
    };
    const usage_case cases[] = {
        {{}, 2},
        {{"frob"}, 2},
        {{"run"}, 2},
        {{"run", "a.scn", "--bogus"}, 2},
        {{"run", "a.scn", "--data"}, 2},
        {{"dat"}, 2},
        {{"dat", "a", "b"}, 2},
        {{"--help"}, 0},
        {{"run", "--help"}, 0},
    };
    for (const auto& c : cases) {
        const auto done = run_wgserver(c.args);
        const auto shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(done.status, c.status) << shown;
        if (c.status == 0) {
            EXPECT_NE(done.out.find("Usage"), std::string::npos) << shown;
        } else {
            EXPECT_TRUE(done.err.starts_with("wgserver: ") && one_line(done.err)) << shown << done.err;
            EXPECT_EQ(done.out, "") << shown;
        }
    }
}

}  // namespace
}  // namespace wgs::testing
