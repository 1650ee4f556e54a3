/* Composed and relayed messages, output to users, and the audit trail. */
#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

using strings = std::vector<std::string>;

// The handle is opened by the scripted module's start-up in SetUp, anew for the board of each
// test.
config_file* options;

class messages_and_audit : public runtime_test {
protected:
    /* ALICE on channel 1 is the other user; the test's quellans.mcv is open. */
    void SetUp() override {
        runtime_test::SetUp();
        // The file has to be in place before the load, because the module's init opens it.
        write_options(
            "[messages]\n"
            "35 = \"You will be disconnected in %d seconds.\"\n"
            "36 = \"Delayed until %s %s.\"\n");
        script s;
        s.init = [] { options = open_config("quellans.mcv"); };
        start_and_load(s);
        // ALICE takes the line of index 0 and find_online makes her the other user. Both come
        // before events.clear(), so a transcript begins with what the test itself does.
        wgs::host_logon("ALICE", 1);
        find_online("ALICE", 1);
        events.clear();
    }
};

TEST_F(messages_and_audit, output_goes_to_the_other_user_with_the_messages_composed_into_it) {
    append_output("\a");
    select_config(options);
    compose_message(35, int16_t{60});
    compose_message(36, "06/15/97", "00:30:00");
    restore_config();
    send_output_to_other();

    ASSERT_EQ(transcript(),
              (strings{"output 1 ALICE \aYou will be disconnected in 60 seconds.Delayed until 06/15/97 00:30:00."}));
    const auto& m = events[0].messages;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].number, 35);
    EXPECT_EQ(m[0].args, strings{"60"});
    EXPECT_EQ(m[1].args, (strings{"06/15/97", "00:30:00"}));

    send_output_to_other();
    EXPECT_EQ(events.size(), 1u) << "an empty buffer sends nothing";
}

TEST_F(messages_and_audit, a_message_that_cannot_be_rendered_is_shown_and_audited) {
    // A message that fails still yields text: the raw template when an argument does not fit, a
    // placeholder when there is no such message. The audit line comes first in the transcript
    // because the fault is found while composing, before the output is sent. With nothing selected
    // the detail has no file name to give.
    const struct {
        const char* what;
        bool selected;
        int16_t n;
        const char* text;
        const char* detail;
    } cases[] = {
        {"wrong argument", true, 35, "You will be disconnected in %d seconds.",
         "quellans.mcv: message 35 has a conversion that does not match its arguments"},
        {"missing message", true, 40, "[message 40 missing]", "quellans.mcv: message 40 is missing"},
        {"nothing selected", false, 35, "[message 35 missing]", "message 35: no message file is selected"},
    };
    for (const auto& c : cases) {
        events.clear();
        if (c.selected) select_config(options);
        compose_message(c.n, "text where a number belongs");
        if (c.selected) restore_config();
        send_output_to_other();
        EXPECT_EQ(transcript(), (strings{std::string("audit wgserver message error | ") + c.detail,
                                         std::string("output 1 ALICE ") + c.text}))
            << c.what;
    }
}

TEST_F(messages_and_audit, output_to_a_free_or_unknown_channel_is_lost_and_the_buffer_emptied) {
    // These are indexes, not channel numbers: the board has four lines, 0 to 3, so 1 is a line
    // nobody is on, 4 lies just past the end and -1 before the start.
    for (int16_t channel : {int16_t{1}, int16_t{4}, int16_t{-1}}) {
        other_channel = channel;
        append_output("lost");
        send_output_to_other();
    }
    other_channel = 0;
    // Had any "lost" stayed in the buffer, it would come out in front of "kept".
    append_output("kept");
    send_output_to_other();
    EXPECT_EQ(transcript(), (strings{"output 1 ALICE kept"}));
}

TEST_F(messages_and_audit, audit_entries_are_lines_of_audit_log_and_events) {
    // One second past the fixture's 20:00:00 gives the 20:00:01 stamped on each line below.
    wgs::host_advance_to(wgs::host_clock() + 1);
    audit_entry("Quellan bumped a user", "User-ID: %s", "ALICE");
    // Tabs part the fields and a newline ends an entry, so in the file both become spaces; the
    // event keeps the detail as it was composed.
    audit_entry("two\tlines", "first\nsecond %d", 7);
    // The detail is logged unformatted and a second entry reports the mismatch, which is why three
    // calls make four events.
    audit_entry("faulty", "count %d", "x");

    EXPECT_EQ(read_file(data_dir / "audit.log"),
              "06/14/97 20:00:01\tQuellan bumped a user\tUser-ID: ALICE\n"
              "06/14/97 20:00:01\ttwo lines\tfirst second 7\n"
              "06/14/97 20:00:01\tfaulty\tcount %d\n"
              "06/14/97 20:00:01\twgserver message error\taudit entry \"faulty\": its detail does not match its "
              "arguments\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].detail, "first\nsecond 7");
    EXPECT_EQ(events[0].at, wgs::host_clock());
}

TEST_F(messages_and_audit, relayed_and_buffered_text_left_by_a_timer_never_reaches_anyone) {
    timer_action[0] = [] {
        select_config(options);
        relay_message(36, "a", "b");
        restore_config();
        append_output("left");
    };
    // With a delay of 0 the routine is due at once, so advancing to the present time is enough to
    // run it.
    schedule_once(0, timer_routine<0>);
    wgs::host_advance_to(wgs::host_clock());
    wgs::host_logoff("ALICE");
    wgs::host_logon("ALICE", 1);
    EXPECT_EQ(transcript(), (strings{"logoff 1 ALICE", "logon 1 ALICE"}));
}

}  // namespace
}  // namespace rtest
