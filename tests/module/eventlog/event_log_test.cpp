/* The event log: the start-up block, the event entries, and a file that cannot be opened. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "eventlog/eventlog.h"
#include "frame/module_state.h"
#include "tests/module/support/module_board.h"

using namespace qtest;

namespace {

// Option 27 decides whether the board writes the start block as it starts. With false there is no
// log file until a test writes an entry, so the expected text can begin with that entry.
board_plan log_plan(bool log_at_start_up) {
    board_plan plan;
    plan.options = {{27, log_at_start_up ? "true" : "false"}};
    return plan;
}

std::string event_log(const module_board& board) {
    return board.data_file("quellans.log").value_or("(no event log)");
}

}  // namespace

// The closing date moves to the next day only when the end time is earlier than the start time:
// 22:00 to 06:00 on 05/31 closes on 06/01, and 23:00 to 00:30 on 12/31/96 closes on 01/01/97.
// Equal times stay on the same day. Seconds are logged in steps of two, so a clock at 20:15:31 is
// written as 20:15:30.
TEST(EventLog, StartBlockNamesTheDayTheWindowCloses) {
    struct window_case {
        const char* start;
        const char* end;
        wgs::clock_seconds clock;
        std::string expected;
    };
    const window_case cases[] = {
        {"22:00:00", "06:00:00", at(1997, 5, 31, 20, 15, 31),
         "\nStart of Orvimax Quellan log file - Date: 05/31/97 Time: 20:15:30.\n"
         "Orvimax Quellan goes active - Date: 05/31/97 Time: 22:00:00.\n"
         "Orvimax Quellan goes inactive - Date: 06/01/97 Time: 06:00:00.\n"},
        {"23:00:00", "00:30:00", at(1996, 12, 31, 23, 40, 0),
         "\nStart of Orvimax Quellan log file - Date: 12/31/96 Time: 23:40:00.\n"
         "Orvimax Quellan goes active - Date: 12/31/96 Time: 23:00:00.\n"
         "Orvimax Quellan goes inactive - Date: 01/01/97 Time: 00:30:00.\n"},
        {"08:00:00", "17:00:00", at(1997, 5, 31, 3, 0, 0),
         "\nStart of Orvimax Quellan log file - Date: 05/31/97 Time: 03:00:00.\n"
         "Orvimax Quellan goes active - Date: 05/31/97 Time: 08:00:00.\n"
         "Orvimax Quellan goes inactive - Date: 05/31/97 Time: 17:00:00.\n"},
        {"12:00:00", "12:00:00", at(1997, 5, 31, 12, 30, 0),
         "\nStart of Orvimax Quellan log file - Date: 05/31/97 Time: 12:30:00.\n"
         "Orvimax Quellan goes active - Date: 05/31/97 Time: 12:00:00.\n"
         "Orvimax Quellan goes inactive - Date: 05/31/97 Time: 12:00:00.\n"},
    };
    for (const window_case& c : cases) {
        // Options 24 and 25 hold the window's start and end. Each case needs a new board, because
        // the block is written while the board starts.
        board_plan plan = log_plan(true);
        plan.clock = c.clock;
        plan.options.push_back({24, toml_text(c.start)});
        plan.options.push_back({25, toml_text(c.end)});
        module_board board(plan);
        EXPECT_EQ(event_log(board), c.expected) << c.start << " to " << c.end;
    }
}

TEST(EventLog, EachEventHasItsOwnLine) {
    struct entry_case {
        uint16_t kind;
        const char* line;
    };
    const entry_case cases[] = {
        {LOG_WARNED, "night_owl warned by Quellan of disconnect - Date: 06/14/97 Time: 20:00:00.\n"},
        {LOG_DISCONNECTED, "night_owl disconnected by Quellan - Date: 06/14/97 Time: 20:00:00.\n"},
        {LOG_DELAYED, "night_owl log-on attempt delayed by Quellan - Date: 06/14/97 Time: 20:00:00.\n"},
    };
    // One board serves all the cases and expected grows with them, so every step also checks that
    // the earlier entries are still there unchanged.
    module_board board(log_plan(false));
    std::string expected;
    for (const entry_case& c : cases) {
        write_log_entry("night_owl", c.kind);
        expected += c.line;
        EXPECT_EQ(event_log(board), expected) << "kind " << c.kind;
    }
}

TEST(EventLog, EachCallAsksTheClockAgain) {
    module_board board(log_plan(false));
    write_log_entry("night_owl", LOG_WARNED);
    // From 20:00:00 this leads to 20:01:01, which is logged as 20:01:00; a time remembered from
    // the first call would still show 20:00:00.
    board.wait(61);
    write_log_entry("night_owl", LOG_DISCONNECTED);
    EXPECT_EQ(event_log(board),
              "night_owl warned by Quellan of disconnect - Date: 06/14/97 Time: 20:00:00.\n"
              "night_owl disconnected by Quellan - Date: 06/14/97 Time: 20:01:00.\n");
}

// The clock does not move between the two writes, so the second block must equal the first to the
// letter.
TEST(EventLog, AUserIdGivenWithTheStartKindIsNotWritten) {
    module_board board(log_plan(true));
    const std::string start_block = event_log(board);
    write_log_entry("night_owl", LOG_START);
    EXPECT_EQ(event_log(board), start_block + start_block);
    EXPECT_EQ(event_log(board).find("night_owl"), std::string::npos);
}

// The file is opened before the kind has any effect, so an unknown kind creates it and writes
// nothing. The values tried are the first one past the known kinds and the largest that a uint16_t
// holds.
TEST(EventLog, KindsAboveThreeLeaveAnEmptyFile) {
    for (uint16_t kind : {uint16_t{4}, uint16_t{65535}}) {
        module_board board(log_plan(false));
        // Without this check, an empty file left by the start-up could pass for the one the call
        // creates.
        ASSERT_FALSE(std::filesystem::exists(board.data_dir() / "quellans.log"));
        write_log_entry("night_owl", kind);
        EXPECT_EQ(board.data_file("quellans.log"), std::optional<std::string>("")) << "kind " << kind;
    }
}

// Three attempts fail: the start block, the warning, and kind 4, which would have written nothing
// anyway. Each gives an audit entry of its own.
TEST(EventLog, AnUnopenableFileGivesOnlyAnAuditEntryEachTime) {
    board_plan plan = log_plan(true);
    plan.options.push_back({28, toml_text("no-such-dir/quellans.log")});
    module_board board(plan);
    write_log_entry("night_owl", LOG_WARNED);
    write_log_entry("night_owl", 4);
    // The path in the message is cut to 63 characters, so the expected text is cut alike in case
    // the working directory is a long one.
    const std::string expanded =
        (std::filesystem::current_path().string() + "/no-such-dir/quellans.log").substr(0, 63);
    std::vector<std::string> open_errors;
    for (const wgs::event& e : board.events_of(wgs::event_type::audit))
        if (e.title == "Orvimax Quellan FILE OPEN ERROR")
            open_errors.push_back(e.detail);
    const std::string detail = "Could not open " + expanded + " for output";
    EXPECT_EQ(open_errors, (std::vector<std::string>{detail, detail, detail}));
    EXPECT_EQ(board.audit_titles().size(), 4u);   /* the three, and the start-up entry */
    EXPECT_FALSE(std::filesystem::exists(board.data_dir() / "no-such-dir"));
}

/* The file is opened first and the closing date worked out for every kind;
** each entry then asks for its own date and time. The text conversions are
** left out: within one write their order is the compiler's. */
TEST(EventLog, AsksTheHostInItsFixedOrder) {
    struct kind_case {
        uint16_t kind;
        std::vector<std::string> calls;
    };
    // Kind 4 shows the part common to all kinds: open, one today for the closing date, close.
    // LOG_DELAYED adds a today, a now and one print; LOG_START prints three times and asks for the
    // date once more before its second print.
    const kind_case cases[] = {
        {LOG_START,
         {"open_stream", "today", "today", "now", "print_to_stream", "today", "print_to_stream",
          "print_to_stream", "close_stream"}},
        {LOG_DELAYED, {"open_stream", "today", "today", "now", "print_to_stream", "close_stream"}},
        {4, {"open_stream", "today", "close_stream"}},
    };
    module_board board(log_plan(false));
    for (const kind_case& c : cases) {
        // Tracing begins only here, so the calls made while the board started are not among those
        // compared.
        wgs::host_trace(true);
        write_log_entry("night_owl", c.kind);
        std::vector<std::string> calls;
        for (const std::string& call : wgs::host_traced_calls())
            if (call != "date_text" && call != "time_text")
                calls.push_back(call);
        wgs::host_trace(false);
        EXPECT_EQ(calls, c.calls) << "kind " << c.kind;
    }
}

TEST(EventLog, WhatTheFileHeldBeforeIsKept) {
    module_board board(log_plan(false));
    // The file is put there after the board has started with its start block off, so the entry is
    // the first thing the module writes to it.
    write_file(board.data_dir() / "quellans.log", "earlier line\n");
    write_log_entry("night_owl", LOG_WARNED);
    EXPECT_EQ(event_log(board),
              "earlier line\n"
              "night_owl warned by Quellan of disconnect - Date: 06/14/97 Time: 20:00:00.\n");
}
