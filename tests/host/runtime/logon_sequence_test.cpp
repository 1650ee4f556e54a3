/* Log-on, refusal, log-off and deferred disconnection, in the host's order. */
#include <fmt/format.h>

#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

using strings = std::vector<std::string>;

// Follows callers from connection to departure and checks two records side by side: transcript()
// for the events the host reports and called for the module routines it ran. An ordinary log-on
// goes through the vector and then slot 1, a gateway one through the log-on hooks, and a departure
// through slot 6 and the log-off hooks. A hang-up asked for by a module is only noted and acted on
// once the routine has returned. Status 0 is a free line, 1 a caller logging on and 2 a user
// on-line.
class logon_sequence : public runtime_test {};

TEST_F(logon_sequence, ordinary_caller_passes_the_vector_then_slot_1_each_delivered) {
    // A value no call gives, so the checks below also show that the vector was consulted.
    int16_t vector_channel = -2, vector_number = -2;
    script s;
    s.vector = [&](int16_t index, int16_t number) {
        vector_channel = current_channel;
        vector_number = number;
        // The vector gets the same line in both forms: index 1 and channel number 2.
        EXPECT_EQ(index, 1);
        append_output("checked;");
        // Lets the caller on; a vector that returns 0 refuses him.
        return int16_t{1};
    };
    s.slot1 = [] {
        append_output("welcome");
        return int16_t{0};
    };
    s.logon_hook = [] { ADD_FAILURE() << "log-on hook called for an ordinary caller"; };
    start_and_load(s);
    events.clear();

    wgs::host_logon("ALICE", 2);

    // What a routine leaves in the output buffer is delivered when it returns, so there is one
    // event for each routine, and the logon event comes last.
    EXPECT_EQ(transcript(), (strings{"output 2 ALICE checked;", "output 2 ALICE welcome", "logon 2 ALICE"}));
    EXPECT_EQ(called, (strings{"vector ALICE", "slot1 ALICE"}));
    EXPECT_EQ(vector_channel, 1);
    EXPECT_EQ(vector_number, 2);
    EXPECT_EQ(channel_record_of(1)->status, 2);
    EXPECT_EQ(current_channel, -1);
    EXPECT_EQ(current_account, nullptr);
}

TEST_F(logon_sequence, gateway_caller_goes_through_the_log_on_hooks_only) {
    // The additional bit shows that the hook sees the account's whole flags word and not just the
    // gateway bit.
    setup.accounts.push_back({"NET", {}, FLAG_GATEWAY | 0x10, false});
    uint32_t flags_seen = 0;
    script s;
    s.vector = [](int16_t, int16_t) {
        ADD_FAILURE() << "vector consulted for a gateway caller";
        return int16_t{1};
    };
    s.logon_hook = [&] {
        flags_seen = current_flags;
        append_output("hooked");
    };
    start_and_load(s);
    events.clear();

    wgs::host_logon("NET", 3);

    EXPECT_EQ(transcript(), (strings{"output 3 NET hooked", "logon 3 NET"}));
    // Slot 1 is passed over as well as the vector.
    EXPECT_EQ(called, (strings{"logon_hook NET"}));
    EXPECT_EQ(flags_seen, FLAG_GATEWAY | 0x10);
}

TEST_F(logon_sequence, user_on_line_elsewhere_is_refused_by_the_host_without_modules) {
    start_and_load({});
    wgs::host_logon("ALICE", 1);
    // Puts channel 2 at status 1, so the status 0 checked below shows that the refusal freed the
    // line.
    wgs::host_connect(2);
    events.clear();
    called.clear();

    wgs::host_logon("ALICE", 2);

    EXPECT_EQ(transcript(), (strings{"refused 2 ALICE by host"}));
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(channel_record_of(1)->status, 0);
    EXPECT_EQ(account_of(1)->user_id[0], '\0');
    EXPECT_EQ(channel_record_of(0)->status, 2);
}

TEST_F(logon_sequence, refusal_by_the_vector_delivers_output_and_relay_as_one_event_and_nothing_more) {
    write_options("[messages]\n37 = \"Delayed until %s.\"\n38 = \" Now %s.\"\n");
    // Opened in the start-up and used in the vector. Both lambdas capture nothing, so the handle
    // needs static storage.
    static config_file* options;
    script s;
    s.init = [] { options = open_config("quellans.mcv"); };
    s.vector = [](int16_t, int16_t) {
        // The options file must be selected while messages 37 and 38 are looked up, and is given
        // back before the vector returns.
        select_config(options);
        compose_message(37, "21:00:00");
        relay_message(38, "20:00:00");
        restore_config();
        // Adds nothing to the refusal: the call ends with the refused event and no hangup event
        // follows.
        hang_up(current_channel);
        return int16_t{0};
    };
    // Set so that a call to it would show in called; a caller who was refused never got on, so he
    // isn't logged off either.
    s.logoff_hook = [] {};
    start_and_load(s);
    events.clear();

    wgs::host_logon("ALICE", 1);

    EXPECT_EQ(transcript(), (strings{"output 1 ALICE Delayed until 21:00:00. Now 20:00:00.", "refused 1 ALICE by vector"}));
    const auto out = events_of(wgs::event_type::output).at(0);
    // The text is joined into one event, but each message keeps its own number and arguments.
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0].number, 37);
    EXPECT_EQ(out.messages[1].number, 38);
    EXPECT_EQ(out.messages[1].args, strings{"20:00:00"});
    EXPECT_EQ(called, (strings{"vector ALICE"}));
    EXPECT_EQ(channel_record_of(0)->status, 0);
}

/* A timer that disconnects a user and goes on addressing him afterwards. */
void disconnect_alice() {
    // Selects ALICE as the other user; the sends and hang-ups below are addressed through that
    // context.
    ASSERT_TRUE(find_online("ALICE", 1));
    append_output("warned");
    send_output_to_other();
    hang_up(other_channel);
    // A second request for the same line must not lead to a second hangup event.
    hang_up(other_channel);
    append_output("still here");
    // ALICE still gets this text, since she stays on-line until the timer returns.
    send_output_to_other();
    audit_entry("bumped", "User-ID: %s", "ALICE");
}

TEST_F(logon_sequence, hang_up_is_acted_on_after_the_routine_that_asked_once) {
    script s;
    s.init = [] { schedule_once(60, disconnect_alice); };
    // Output from the departure routines goes nowhere, as the transcript below has no event for
    // it.
    s.slot6 = [] { append_output("lost"); };
    s.logoff_hook = [] { append_output("lost too"); };
    start_and_load(s);
    wgs::host_logon("ALICE", 2);
    events.clear();
    called.clear();

    wgs::host_advance_to(wgs::host_clock() + 60);

    // The audit entry is made after both hang-up requests, yet comes before the hangup event,
    // which waits for the end of the timer.
    EXPECT_EQ(transcript(), (strings{"output 2 ALICE warned", "output 2 ALICE still here",
                                     "audit bumped | User-ID: ALICE", "hangup 2 ALICE"}));
    EXPECT_EQ(called, (strings{"slot6 ALICE", "logoff_hook ALICE"}));
    EXPECT_EQ(channel_record_of(1)->status, 0);
    EXPECT_FALSE(find_online("ALICE", 0));
    EXPECT_EQ(current_channel, -1);
}

TEST_F(logon_sequence, hang_up_during_the_log_on_follows_the_logon_event) {
    script s;
    // The log-on is completed first. BOB is then taken off like any user on-line, slot 6 included.
    s.slot1 = [] {
        hang_up(current_channel);
        return int16_t{0};
    };
    start_and_load(s);
    events.clear();

    wgs::host_logon("BOB", 4);

    EXPECT_EQ(transcript(), (strings{"logon 4 BOB", "hangup 4 BOB"}));
    EXPECT_EQ(called, (strings{"slot1 BOB", "slot6 BOB"}));
    EXPECT_EQ(channel_record_of(3)->status, 0);
}

TEST_F(logon_sequence, logoff_runs_slot_6_then_the_log_off_hooks_with_the_user_current) {
    script s;
    // The departing user must still be current here, so that the hook can tell whose line it is
    // cleaning up after.
    s.logoff_hook = [] { EXPECT_EQ(channel_numbers[current_channel], 3); };
    start_and_load(s);
    wgs::host_logon("ALICE", 1);
    wgs::host_logon("BOB", 3);
    events.clear();
    called.clear();

    wgs::host_logoff("BOB");

    EXPECT_EQ(transcript(), (strings{"logoff 3 BOB"}));
    EXPECT_EQ(called, (strings{"slot6 BOB", "logoff_hook BOB"}));
    EXPECT_EQ(channel_record_of(2)->status, 0);
    // ALICE's line is left alone by BOB's departure.
    EXPECT_EQ(channel_record_of(0)->status, 2);
    EXPECT_EQ(current_channel, -1);
}

TEST_F(logon_sequence, answering_caller_shows_as_logging_on_and_may_drop) {
    start_and_load({});
    wgs::host_connect(2);
    EXPECT_EQ(channel_record_of(1)->status, 1);
    // A placeholder stands in the account until the log-on. The real user-ID then replaces it, and
    // a drop empties it.
    EXPECT_STREQ(account_of(1)->user_id, "(logging on)");
    wgs::host_drop(2);
    EXPECT_EQ(channel_record_of(1)->status, 0);
    EXPECT_EQ(account_of(1)->user_id[0], '\0');
    wgs::host_connect(2);
    wgs::host_logon("ALICE", 2);
    EXPECT_STREQ(account_of(1)->user_id, "ALICE");
}

TEST_F(logon_sequence, lost_connection_departs_an_on_line_caller_as_a_hang_up_does_but_unannounced) {
    script s;
    s.slot6 = [] { append_output("gone"); };
    s.logoff_hook = [] { EXPECT_EQ(channel_numbers[current_channel], 3); };
    start_and_load(s);
    wgs::host_logon("BOB", 3);
    // Leaves channel 4 at the logging-on stage, so that both kinds of lost caller are covered.
    wgs::host_connect(4);
    events.clear();
    called.clear();

    wgs::host_lost(3, "idle");
    wgs::host_lost(4, "closed");

    // Nobody had logged on at channel 4, so its user-ID is empty and two spaces stand in a row. No
    // module routine runs for that line, and the output of slot 6 for BOB is dropped.
    EXPECT_EQ(transcript(), (strings{"lost 3 BOB idle", "lost 4  closed"}));
    EXPECT_EQ(called, (strings{"slot6 BOB", "logoff_hook BOB"}));
    EXPECT_EQ(channel_record_of(2)->status, 0);
    EXPECT_EQ(channel_record_of(3)->status, 0);
    EXPECT_FALSE(find_online("BOB", 0));
    EXPECT_EQ(current_channel, -1);
    wgs::host_logon("BOB", 4);
}

TEST_F(logon_sequence, board_view_shows_each_line_as_the_host_holds_it) {
    setup.accounts.push_back({"CAROL", {"MEMBER", "WATCHER"}, 0x10, false});
    start_and_load({});
    const auto logon_at = wgs::host_clock();
    wgs::host_logon("CAROL", 2);
    wgs::host_connect(3);
    // Time passes so that the view can be seen to give the instant of the log-on and not the
    // present clock.
    wgs::host_advance_to(logon_at + 90);
    // Changes the word modules read. The view shows it as status, while the state stays online.
    wgs::host_set_status(2, 6);

    const auto lines = wgs::host_board_view();

    // The lines come in the order of the setup, free ones included.
    ASSERT_EQ(lines.size(), setup.channel_numbers.size());
    EXPECT_EQ(lines[0].number, setup.channel_numbers[0]);
    EXPECT_EQ(lines[0].state, wgs::line_state::free);
    EXPECT_EQ(lines[1].number, 2);
    EXPECT_EQ(lines[1].state, wgs::line_state::online);
    EXPECT_EQ(lines[1].status, 6);
    EXPECT_EQ(lines[1].user_id, "CAROL");
    EXPECT_EQ(lines[1].logon_time, logon_at);
    EXPECT_EQ(lines[1].keys, (strings{"MEMBER", "WATCHER"}));
    EXPECT_EQ(lines[1].flags, 0x10u);
    EXPECT_EQ(lines[2].state, wgs::line_state::logging_on);
    // Modules see the placeholder in the account, but the view leaves the user-ID empty.
    EXPECT_EQ(lines[2].user_id, "");
}

/* Numbers need not start at 1, come in order or follow on. */
TEST_F(logon_sequence, a_channel_is_found_by_its_number_and_one_no_channel_has_is_bad_input) {
    // The index is the place in this list: number 3 is index 1 and number 300 is index 2.
    setup.channel_numbers = {7, 3, 300};
    start_and_load({});

    wgs::host_logon("ALICE", 3);
    wgs::host_logon("BOB", 300);

    EXPECT_EQ(channel_record_of(0)->status, 0);
    EXPECT_STREQ(account_of(1)->user_id, "ALICE");
    EXPECT_STREQ(account_of(2)->user_id, "BOB");
    // 0 and 1 are valid indexes but not numbers here, and 299 and 301 stand next to a real one, so
    // neither a mix-up of the two nor a nearest match would pass.
    for (const uint16_t missing : {0, 1, 5, 8, 299, 301, 65535}) {
        try {
            wgs::host_logon("CAROL", missing);
            ADD_FAILURE() << missing << ": no bad_input";
        } catch (const wgs::bad_input& e) {
            EXPECT_EQ(std::string(e.what()), fmt::format("there is no channel {}", missing));
        }
    }
}

TEST_F(logon_sequence, commands_that_cannot_be_carried_out_are_bad_input) {
    start_and_load({});
    // Gives the table a busy channel 1, while channel 2 stays free for the cases that need nobody
    // there.
    wgs::host_logon("ALICE", 1);
    const struct {
        const char* what;
        std::function<void()> command;
        const char* message;
    } cases[] = {
        {"busy channel", [] { wgs::host_logon("BOB", 1); }, "logon: channel 1 is busy"},
        {"no such channel", [] { wgs::host_logon("BOB", 9); }, "there is no channel 9"},
        {"user-ID too long", [] { wgs::host_logon(std::string(30, 'X'), 2); }, "is not a user-ID"},
        {"empty user-ID", [] { wgs::host_logon("", 2); }, "is not a user-ID"},
        {"not on-line", [] { wgs::host_logoff("BOB"); }, "logoff: BOB is not on-line"},
        {"connect busy", [] { wgs::host_connect(1); }, "connect: channel 1 is not free"},
        {"drop nobody", [] { wgs::host_drop(2); }, "drop: no caller is logging on at channel 2"},
        {"status free", [] { wgs::host_set_status(2, 6); }, "status: no user is on-line at channel 2"},
        {"weight free", [] { wgs::host_pin_weight(2, 6); }, "weight: no user is on-line at channel 2"},
        {"lost nobody", [] { wgs::host_lost(2, "closed"); }, "lost: no caller is at channel 2"},
    };
    for (const auto& c : cases) {
        try {
            c.command();
            ADD_FAILURE() << c.what << ": no bad_input";
        } catch (const wgs::bad_input& e) {
            // Looks for a part of the message, since some texts have the offending value around
            // them.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // After all the refused commands ALICE's line is as it was.
    EXPECT_EQ(channel_record_of(0)->status, 2);
}

}  // namespace
}  // namespace rtest
