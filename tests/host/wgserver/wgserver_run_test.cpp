/*
 * Plays scenario files through the wgserver program and compares what it reports with exact
 * expected lines. Most tests go through transcript(), which wants a successful, silent run and
 * shortens its JSON events to one line each, so that order, times and wording are all checked at
 * once. The rest read the events themselves: their field names, the outcome of replays under
 * changed options, and the plain output given without --json.
 */
#include <set>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "transcript_terse.h"
#include "fixture_scenario_test.h"

namespace wgs::testing {
namespace {

using lines = std::vector<std::string>;

class WgserverRun : public fixture_scenario_test {
protected:
    /* The transcript of a scenario that must run through. */
    lines transcript(const std::string& scenario) {
        // The checks are EXPECTs, so a failed run still returns its transcript and the caller's
        // comparison shows how far it got.
        const auto done = run(scenario);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(done.err, "");
        return terse(done.events());
    }
};

// The four numbers that follow this text are the delays of the timers named first, second, tie and
// late in the tests below, in that order.
const std::string fixture_start = "FIXTURE | started; timers at ";
const std::string fixture_loaded = " load FIXTURE | Fixture Module";

// ALICE is announced by the vector and then by slot 1, while GATE appears only in the log-on hook,
// yet both get a welcome and a logon event. Leaving makes no such difference: each logoff is
// followed by slot 6 and then the log-off hook.
TEST_F(WgserverRun, OrdinaryCallerPassesTheVectorThenSlot1AndGatewayCallerOnlyTheHooks) {
    const lines expected{
        "01/15/24 18:00:00 audit " + fixture_start + "600, 600, 600 and 3600 seconds",
        "01/15/24 18:00:00" + fixture_loaded,
        "01/15/24 18:00:00 audit FIXTURE VECTOR | ALICE at 1: previous said 1, admitted",
        "01/15/24 18:00:00 audit FIXTURE LOGON | slot 1: ALICE at 1",
        "01/15/24 18:00:00 output 1 ALICE | Welcome, ALICE.\n | 1(ALICE)",
        "01/15/24 18:00:00 logon 1 ALICE",
        "01/15/24 18:00:00 audit FIXTURE LOGON | log-on hook: GATE at 2",
        "01/15/24 18:00:00 output 2 GATE | Welcome, GATE.\n | 1(GATE)",
        "01/15/24 18:00:00 logon 2 GATE",
        /* departures: what slot 6 composes for the leaver is never sent */
        "01/15/24 18:00:31 logoff 1 ALICE",
        "01/15/24 18:00:31 audit FIXTURE DEPART | slot 6: ALICE at 1",
        "01/15/24 18:00:31 audit FIXTURE DEPART | log-off hook: ALICE at 1",
        "01/15/24 18:00:31 logoff 2 GATE",
        "01/15/24 18:00:31 audit FIXTURE DEPART | slot 6: GATE at 2",
        "01/15/24 18:00:31 audit FIXTURE DEPART | log-off hook: GATE at 2",
        "01/15/24 18:00:31 shutdown",
        "01/15/24 18:00:31 audit FIXTURE SHUTDOWN | slot 9",
    };
    EXPECT_EQ(transcript("logon_paths.scn"), expected);
}

// REFUSEBOB is refused by the module and ALICE's second log-on by the host. Neither refusal may be
// followed by a hangup or DEPART line, and the line concerned stays usable: CAROL gets on at
// channel 2 right after ALICE was refused there.
TEST_F(WgserverRun, RefusedLogOnsGetTheirTextFirstAndNoHangupOrDeparture) {
    const lines expected{
        "01/15/24 18:00:00 audit " + fixture_start + "10, 5, 10 and 3600 seconds",
        "01/15/24 18:00:00" + fixture_loaded,
        /* the buffer and the relayed message in one output, then the refusal;
        ** the module's hang_up of the refused caller is not acted on */
        "01/15/24 18:00:00 audit FIXTURE VECTOR | REFUSEBOB at 3: previous said 1, refused",
        "01/15/24 18:00:00 output 3 REFUSEBOB | Not today, REFUSEBOB.\nChannel 3 is closed to you.\n | "
        "2(REFUSEBOB) 3(3)",
        "01/15/24 18:00:00 refused 3 REFUSEBOB by vector",
        "01/15/24 18:00:00 audit FIXTURE VECTOR | ALICE at 1: previous said 1, admitted",
        "01/15/24 18:00:00 audit FIXTURE LOGON | slot 1: ALICE at 1",
        "01/15/24 18:00:00 output 1 ALICE | Welcome, ALICE.\n | 1(ALICE)",
        "01/15/24 18:00:00 logon 1 ALICE",
        /* on-line elsewhere: the host refuses without asking any module */
        "01/15/24 18:00:00 refused 2 ALICE by host",
        "01/15/24 18:00:00 audit FIXTURE VECTOR | CAROL at 2: previous said 1, admitted",
        "01/15/24 18:00:00 audit FIXTURE LOGON | slot 1: CAROL at 2",
        "01/15/24 18:00:00 output 2 CAROL | Welcome, CAROL.\n | 1(CAROL)",
        "01/15/24 18:00:00 logon 2 CAROL",
        "01/15/24 18:00:00 shutdown",
        "01/15/24 18:00:00 audit FIXTURE SHUTDOWN | slot 9",
    };
    EXPECT_EQ(transcript("refusals.scn"), expected);
    // The terse line for a refusal leaves out its reason, so the scenario is run again and the
    // full events are searched.
    const auto events = run("refusals.scn").events();
    // Events without a "by" field give the default "" here; at() would throw on the first of them.
    const auto by_host = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.value("by", "") == "host"; });
    // This has to stop the test, because the next line dereferences the iterator.
    ASSERT_NE(by_host, events.end());
    EXPECT_EQ(by_host->at("why"), "already on-line at channel 1");
    /* no departure routine ran: it would have recorded the leaver */
    const auto listing = run_wgserver({"dat", (data_ / "fixture.dat").string()});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, "");
}

// The module asks for the hang-up while its log-on routine is still running, as the HANGUP audit
// line shows, but the hangup event comes only after the output and the logon event. The departure
// routines follow it. HANGDAVE goes through slot 1 and HANGGATE through the log-on hook, with the
// same order afterwards. ALICE then gets on at channel 1 in the same second, which shows that the
// line was freed.
TEST_F(WgserverRun, HangupComesAfterAllTheRoutineDidThenSlot6ThenTheLogoffHooks) {
    const lines expected{
        "01/15/24 18:00:00 audit " + fixture_start + "600, 600, 600 and 3600 seconds",
        "01/15/24 18:00:00" + fixture_loaded,
        "01/15/24 18:00:00 audit FIXTURE VECTOR | HANGDAVE at 1: previous said 1, admitted",
        "01/15/24 18:00:00 audit FIXTURE LOGON | slot 1: HANGDAVE at 1",
        "01/15/24 18:00:00 audit FIXTURE HANGUP | slot 1: asked for HANGDAVE at 1",
        "01/15/24 18:00:00 output 1 HANGDAVE | Welcome, HANGDAVE.\n\aThis line closes now.\n | 1(HANGDAVE) 4()",
        "01/15/24 18:00:00 logon 1 HANGDAVE",
        "01/15/24 18:00:00 hangup 1 HANGDAVE",
        "01/15/24 18:00:00 audit FIXTURE DEPART | slot 6: HANGDAVE at 1",
        "01/15/24 18:00:00 audit FIXTURE DEPART | log-off hook: HANGDAVE at 1",
        "01/15/24 18:00:00 audit FIXTURE LOGON | log-on hook: HANGGATE at 2",
        "01/15/24 18:00:00 audit FIXTURE HANGUP | log-on hook: asked for HANGGATE at 2",
        "01/15/24 18:00:00 output 2 HANGGATE | Welcome, HANGGATE.\n\aThis line closes now.\n | 1(HANGGATE) 4()",
        "01/15/24 18:00:00 logon 2 HANGGATE",
        "01/15/24 18:00:00 hangup 2 HANGGATE",
        "01/15/24 18:00:00 audit FIXTURE DEPART | slot 6: HANGGATE at 2",
        "01/15/24 18:00:00 audit FIXTURE DEPART | log-off hook: HANGGATE at 2",
        "01/15/24 18:00:00 audit FIXTURE VECTOR | ALICE at 1: previous said 1, admitted",
        "01/15/24 18:00:00 audit FIXTURE LOGON | slot 1: ALICE at 1",
        "01/15/24 18:00:00 output 1 ALICE | Welcome, ALICE.\n | 1(ALICE)",
        "01/15/24 18:00:00 logon 1 ALICE",
        "01/15/24 18:00:00 shutdown",
        "01/15/24 18:00:00 audit FIXTURE SHUTDOWN | slot 9",
    };
    EXPECT_EQ(transcript("hangups.scn"), expected);
}

// With delays of 10, 5, 10 and 600 seconds from 18:00:00, second is due at 18:00:05, first and tie
// at 18:00:10, and late at 18:10:00. The shutdown at 18:00:15 comes before late, so that timer has
// no line. The two timers due together keep the order first, then tie. The follow-up runs two
// seconds after them, at 18:00:12, and a current_channel of -1 marks that no user is being served.
TEST_F(WgserverRun, TimersRunInDueOrderWithNoUserServedAndShutdownDropsTheRest) {
    const lines expected{
        "01/15/24 18:00:00 audit " + fixture_start + "10, 5, 10 and 600 seconds",
        "01/15/24 18:00:00" + fixture_loaded,
        "01/15/24 18:00:05 audit FIXTURE TIMER | second; current_channel -1",
        "01/15/24 18:00:10 audit FIXTURE TIMER | first; current_channel -1",
        "01/15/24 18:00:10 audit FIXTURE TIMER | tie; current_channel -1",
        /* the log-on runs at the wait's target, before the follow-up due later */
        "01/15/24 18:00:10 audit FIXTURE VECTOR | ALICE at 1: previous said 1, admitted",
        "01/15/24 18:00:10 audit FIXTURE LOGON | slot 1: ALICE at 1",
        "01/15/24 18:00:10 output 1 ALICE | Welcome, ALICE.\n | 1(ALICE)",
        "01/15/24 18:00:10 logon 1 ALICE",
        "01/15/24 18:00:12 audit FIXTURE TIMER | follow-up; current_channel -1",
        "01/15/24 18:00:15 shutdown",
        "01/15/24 18:00:15 audit FIXTURE SHUTDOWN | slot 9",
    };
    EXPECT_EQ(transcript("timers.scn"), expected);
}

// The start at 23:59:50 puts the 10-second timer exactly on midnight, and the daily call must come
// ahead of it. The second daily line of that instant is the one the scenario asks for. The three
// 3600-second timers fall due together at 00:59:50 and run in the order first, tie, late. The next
// midnight brings one more daily call before the shutdown.
TEST_F(WgserverRun, DailyCallFallsDueAheadOfTimersAndRunsWhenAskedAndTheEndShutsDown) {
    const lines expected{
        "01/15/24 23:59:50 audit " + fixture_start + "3600, 10, 3600 and 3600 seconds",
        "01/15/24 23:59:50" + fixture_loaded,
        "01/16/24 00:00:00 daily",
        "01/16/24 00:00:00 audit FIXTURE DAILY | slot 7; current_channel -1",
        "01/16/24 00:00:00 audit FIXTURE TIMER | second; current_channel -1",
        "01/16/24 00:00:00 daily",
        "01/16/24 00:00:00 audit FIXTURE DAILY | slot 7; current_channel -1",
        "01/16/24 00:59:50 audit FIXTURE TIMER | first; current_channel -1",
        "01/16/24 00:59:50 audit FIXTURE TIMER | tie; current_channel -1",
        "01/16/24 00:59:50 audit FIXTURE TIMER | late; current_channel -1",
        "01/16/24 00:59:52 audit FIXTURE TIMER | follow-up; current_channel -1",
        "01/17/24 00:00:00 daily",
        "01/17/24 00:00:00 audit FIXTURE DAILY | slot 7; current_channel -1",
        "01/17/24 00:00:00 shutdown",
        "01/17/24 00:00:00 audit FIXTURE SHUTDOWN | slot 9",
    };
    EXPECT_EQ(transcript("daily.scn"), expected);
}

// One shutdown line is the whole transcript, so a load line or a daily line would fail the
// comparison.
TEST_F(WgserverRun, NoDailyCallAtTheStartingInstantAndNoModulesNeeded) {
    EXPECT_EQ(transcript("daily_at_start.scn"), lines{"01/15/24 06:00:01 shutdown"});
}

// The names are compared as whole sets, so an extra field fails the test just as a missing one
// does. The date, time and event fields are common to all kinds and are added in the loop; the
// table holds what each kind has besides them.
TEST_F(WgserverRun, EveryEventCarriesExactlyItsOwnFields) {
    const std::map<std::string, std::set<std::string>> fields{
        {"load", {"module", "name"}},
        {"logon", {"channel", "user"}},
        {"refused", {"channel", "user", "by"}},
        {"output", {"channel", "user", "text", "messages"}},
        {"hangup", {"channel", "user"}},
        {"logoff", {"channel", "user"}},
        {"audit", {"title", "detail"}},
        {"daily", {}},
        {"shutdown", {}},
    };
    // Collects the kinds met over all the scenarios. As each kind is first checked to be in the
    // table, equal sizes at the end mean that none of the table's kinds was left out.
    std::set<std::string> seen;
    for (const char* scenario : {"logon_paths.scn", "refusals.scn", "hangups.scn", "daily.scn"}) {
        const auto done = run(scenario);
        ASSERT_EQ(done.status, 0) << done.err;
        for (const auto& e : done.events()) {
            const auto type = e.at("event").get<std::string>();
            seen.insert(type);
            // An unknown kind must stop the test here, since fields.at() below would throw for it.
            ASSERT_TRUE(fields.contains(type)) << e;
            std::set<std::string> keys{"date", "time", "event"};
            keys.insert(fields.at(type).begin(), fields.at(type).end());
            if (type == "refused" && e.at("by") == "host") keys.insert("why");   /* the host says why */
            std::set<std::string> got;
            for (const auto& [key, value] : e.items())
                got.insert(key);
            EXPECT_EQ(got, keys) << e;
            // Eight characters is the length of both forms, as in 01/15/24 and 18:00:00.
            EXPECT_TRUE(e.at("date").get<std::string>().size() == 8 && e.at("time").get<std::string>().size() == 8)
                << e;
        }
    }
    EXPECT_EQ(seen.size(), fields.size()) << "a scenario above should show every kind of event";
}

/* What a what-if replay did to each recorded call: who got on and off which
** line, what the module cut short, and each command skipped with its call. */
lines calls_replayed(const finished& done) {
    lines got;
    for (const auto& e : done.events()) {
        const auto type = e.at("event").get<std::string>();
        // Reads text fields only; get<std::string>() throws on a number, which is why line and
        // channel are fetched as int. The user may be empty, and then two spaces stand together,
        // as in "lost 2  closed".
        const auto field = [&](const char* name) { return e.at(name).get<std::string>(); };
        if (type == "skipped")
            got.push_back(fmt::format("skipped {} {} | {}", e.at("line").get<int>(), field("command"), field("why")));
        else if (type == "lost")
            got.push_back(fmt::format("lost {} {} {}", e.at("channel").get<int>(), field("user"), field("why")));
        else if (type == "logon" || type == "logoff" || type == "hangup" || type == "refused")
            got.push_back(fmt::format("{} {} {}", type, e.at("channel").get<int>(), field("user")));
    }
    return got;
}

TEST_F(WgserverRun, WhatIfSkipsEveryCommandOfACallItSkippedOrEndedAndNoneReachesAnotherCall) {
    struct what_if {
        const char* option;
        lines calls;
    };
    const what_if cases[] = {
        /* the settings it was recorded under: every call as it was */
        {"1=600",
         {"refused 1 REFUSEDAN", "logon 1 ALICE", "refused 2 ALICE", "lost 2  closed", "logon 2 BOB", "logoff 2 BOB",
          "logoff 1 ALICE"}},
        /* REFUSEDAN is let on and keeps line 1: ALICE's call there never
        ** starts, her second call gets on at line 2 and keeps it; the calls
        ** recorded on line 2 after hers must not cut her off */
        {"5=\"\"",
         {"logon 1 REFUSEDAN", "skipped 15 connect 1 | channel 1 is not free",
          "skipped 16 logon ALICE 1 | its call was skipped at line 15", "logon 2 ALICE",
          "skipped 19 connect 2 | channel 2 is not free", "skipped 20 lost 2 closed | its call was skipped at line 19",
          "skipped 21 connect 2 | channel 2 is not free", "skipped 22 logon BOB 2 | its call was skipped at line 21",
          "skipped 24 logoff BOB 2 | its call was skipped at line 21",
          "skipped 25 logoff ALICE 1 | its call was skipped at line 15"}},
        /* BOB is hung up as he logs on: his call ends there */
        {"6=\"BOB\"",
         {"refused 1 REFUSEDAN", "logon 1 ALICE", "refused 2 ALICE", "lost 2  closed", "logon 2 BOB", "hangup 2 BOB",
          "skipped 24 logoff BOB 2 | its call (from line 21) has already ended", "logoff 1 ALICE"}},
        /* ALICE is hung up on both lines; the later calls on line 2 are
        ** their own, and her recorded log-off from line 1 has no call left */
        {"6=\"ALICE\"",
         {"refused 1 REFUSEDAN", "logon 1 ALICE", "hangup 1 ALICE", "logon 2 ALICE", "hangup 2 ALICE",
          "lost 2  closed", "logon 2 BOB", "logoff 2 BOB",
          "skipped 25 logoff ALICE 1 | its call (from line 15) has already ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The case's index, 0 to 3, names its data folder, so files left by one replay cannot
        // influence the next. The subtraction works only because c is a reference into the array;
        // a copy would have an unrelated address.
        const auto data = data_ / std::to_string(&c - cases);
        // The program is called directly because each case has to add its own --option.
        const auto done = run_wgserver({"run", scenario_path("recorded_calls.scn").string(), "--data", data.string(),
                                        "--modules", fixture_modules_dir().string(), "--json", "--option", c.option});
        ASSERT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(calls_replayed(done), c.calls);
    }
}

// The expected line shows the plain layout: the text with its line breaks written as \n, then each
// relayed message in brackets as its number and quoted argument.
TEST_F(WgserverRun, WritesHumanLinesUnlessAskedForJson) {
    const auto done = run_wgserver({"run", scenario_path("refusals.scn").string(), "--data", data_.string(),
                                    "--modules", fixture_modules_dir().string()});
    ASSERT_EQ(done.status, 0) << done.err;
    // If no such line was printed, find() gives npos and substr() throws, which fails the test.
    const auto refusal = done.out.substr(done.out.find("01/15/24 18:00:00  output       3"));
    // Line breaks within the text are printed as a backslash and an n, so the first real newline
    // ends the whole entry.
    EXPECT_EQ(refusal.substr(0, refusal.find('\n')),
              "01/15/24 18:00:00  output       3  REFUSEBOB     Not today, REFUSEBOB.\\nChannel 3 is closed to "
              "you.\\n  [2 \"REFUSEBOB\"]  [3 \"3\"]");
}

}  // namespace
}  // namespace wgs::testing
