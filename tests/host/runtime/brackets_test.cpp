/* The bracket check after every call into a module. */
#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

class brackets : public runtime_test {};

TEST_F(brackets, an_unbalanced_routine_fails_the_test_host) {
    script s;
    s.slot1 = [] {
        // Selects a data file and returns without restoring it, which leaves the bracket open when
        // the routine ends.
        use_data_file(accounts_file);
        return int16_t{0};
    };
    start_and_load(s);
    try {
        wgs::host_logon("ALICE", 1);
        ADD_FAILURE() << "no bracket_fault";
    } catch (const wgs::bracket_fault& e) {
        EXPECT_NE(std::string(e.what()).find("slot 1 of SCRIPTED"), std::string::npos) << e.what();
    }
    // No config was selected in this test, so the restore has nothing to undo and throws on its
    // own account.
    EXPECT_THROW(restore_config(), wgs::bracket_fault);
}

TEST_F(brackets, in_audit_mode_the_host_reports_the_routine_and_puts_the_stacks_back) {
    setup.brackets = wgs::bracket_check::audit;
    // Static, so that the lambdas can use it without a capture.
    static config_file* options;
    write_options("[messages]\n1 = \"one\"\n");
    script s;
    s.init = [] { options = open_config("quellans.mcv"); };
    s.slot6 = [] { select_config(options); };
    s.logoff_hook = [] {
        restore_config();
        restore_data_file();
    };
    start_and_load(s);
    wgs::host_logon("ALICE", 1);
    // Drops what the start and the logon reported, so only the logoff is counted.
    events.clear();

    wgs::host_logoff("ALICE");

    const auto audits = events_of(wgs::event_type::audit);
    // The first is for slot 6, which leaves its config selected. The host then takes that
    // selection off, so both restores in the logoff hook find nothing to undo and make the second
    // and third; had it stayed, restore_config would have passed unnoticed.
    ASSERT_EQ(audits.size(), 3u);
    for (const auto& a : audits) EXPECT_EQ(a.title, "wgserver bracket error");
    EXPECT_NE(audits[0].detail.find("slot 6 of SCRIPTED"), std::string::npos) << audits[0].detail;
    EXPECT_NE(audits[1].detail.find("restore_config"), std::string::npos) << audits[1].detail;
    EXPECT_NE(audits[2].detail.find("restore_data_file"), std::string::npos) << audits[2].detail;
    compose_message(1);   /* the stack is empty again: no message source */
    EXPECT_EQ(events.back().detail, "message 1: no message file is selected");
}

}  // namespace
}  // namespace rtest
