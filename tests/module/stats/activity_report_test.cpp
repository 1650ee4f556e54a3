/* The daily activity report, as the host's daily call appends it. */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "frame/module_state.h"
#include "stats/stats.h"
#include "tests/module/support/module_board.h"

using namespace qtest;

namespace {

// Indexed by counter table, so the words must stay in the order of the table numbers, LOGONS at 0
// to DELAYS at 3. Each becomes the last word of its block's title.
const char* const table_names[COUNTER_TABLES] = {"LOGONS", "WARNINGS", "BUMPS", "DELAYS"};
const std::string rule(80, '-');
// The labels start at column 13, after the category name, and sit six columns apart to match the
// counts below them. Label 24 stands over slot 8, the hour from midnight.
const std::string header =
    "             06-12 13-15 16-18 19    20    21    22    23    24    01    02-05";

board_plan report_plan(bool logons, bool warnings, bool bumps, bool delays) {
    board_plan plan;
    // Options 30 to 33 switch tables 0 to 3. Each value is written out, so no test here depends on
    // a default.
    plan.options = {{30, logons ? "true" : "false"},
                    {31, warnings ? "true" : "false"},
                    {32, bumps ? "true" : "false"},
                    {33, delays ? "true" : "false"}};
    return plan;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the very end gives no extra empty line, so a block of one rule, one title, one
    // header and ten rows counts as exactly 13.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/* A block built from the state independently of the module's formatting. */
std::string expected_block(int table, const std::string& dates) {
    std::string block = rule + "\n" + dates + " Orvimax Quellan Activity Report: " + table_names[table] + "\n" +
                        header + "\n";
    for (int i = 0; i < CATEGORY_COUNT; i++) {
        // The precision cuts a key to 12 characters and the width pads it to 13, so at least one
        // space always stands before the first count.
        block += fmt::format("{:<13.12}", state.category_keys[i]);
        for (int k = 0; k < TIME_SLOT_COUNT; k++)
            block += fmt::format("{:<6}", state.counters[table][i][k]);
        block += "\n";
    }
    return block;
}

std::string report_file(const module_board& board) {
    // A missing file becomes a text that matches no report, so a comparison fails with a readable
    // message instead of on an empty optional.
    return board.data_file("quellans.rpt").value_or("(no report file)");
}

/* Distinct counts in every table, so that a row or table out of place shows. */
void fill_counters() {
    // Multiplying by 11, the number of slots, keeps the cells of a table distinct: table 2,
    // category 3, slot 4 holds 2000 + 33 + 4 = 2037. The largest value, 3109, is well within
    // uint16_t.
    for (int t = 0; t < COUNTER_TABLES; t++)
        for (int i = 0; i < CATEGORY_COUNT; i++)
            for (int k = 0; k < TIME_SLOT_COUNT; k++)
                state.counters[t][i][k] = static_cast<uint16_t>(t * 1000 + i * 11 + k);
}

}  // namespace

TEST(ActivityReport, AllFourTablesGiveFiftyTwoRowsInTheirOrder) {
    module_board board(report_plan(true, true, true, true));
    fill_counters();
    wgs::host_daily();
    std::string expected;
    // The expected text is built from the counters after the daily call, so this also fails if
    // writing the report clears or changes them.
    for (int t = 0; t < COUNTER_TABLES; t++)
        expected += expected_block(t, "06/13/97-06/14/97");
    EXPECT_EQ(report_file(board), expected);
    EXPECT_EQ(lines_of(report_file(board)).size(), 52u);
}

TEST(ActivityReport, OnlyTheTablesSwitchedOnAreWritten) {
    struct switches {
        bool logons, warnings, bumps, delays;
        std::vector<int> tables;
    };
    const switches cases[] = {
        {false, false, false, true, {DELAYS}},
        {true, false, true, false, {LOGONS, BUMPS}},
        {false, true, false, false, {WARNINGS}},
    };
    for (const switches& c : cases) {
        // Reports are appended and the whole file is compared, so each case needs a board of its
        // own.
        module_board board(report_plan(c.logons, c.warnings, c.bumps, c.delays));
        fill_counters();
        wgs::host_daily();
        std::string expected;
        for (int t : c.tables)
            expected += expected_block(t, "06/13/97-06/14/97");
        EXPECT_EQ(report_file(board), expected) << c.tables.size() << " tables, first " << c.tables[0];
        EXPECT_EQ(lines_of(report_file(board)).size(), 13 * c.tables.size());
    }
}

TEST(ActivityReport, InertOrAllSwitchesOffCreatesNoFile) {
    struct quiet_case {
        const char* name;
        board_plan plan;
        int16_t active;
    };
    board_plan inert = report_plan(true, true, true, true);
    // A reserve of 8 on 8 channels leaves a busy threshold of 0, which makes the module inert
    // although all four switches are on.
    inert.options.push_back({15, "8"});   /* reserve as large as the guarded range 1..8 */
    const quiet_case cases[] = {
        {"inert", inert, 0},
        {"all switches off", report_plan(false, false, false, false), 1},
    };
    for (const quiet_case& c : cases) {
        module_board board(c.plan);
        ASSERT_EQ(state.active, c.active) << c.name;
        // Start-up has already written its banner entry, and for the inert case the configuration
        // error too. Without this the audit check below would see them.
        board.clear_events();
        wgs::host_daily();
        EXPECT_FALSE(std::filesystem::exists(board.data_dir() / "quellans.rpt")) << c.name;
        EXPECT_TRUE(board.events_of(wgs::event_type::audit).empty()) << c.name;
    }
}

TEST(ActivityReport, RowsKeepTheirColumns) {
    board_plan plan = report_plan(true, false, false, false);
    // Options 4, 5 and 6 are the first three category keys: one of 14 characters that must be cut,
    // an empty one, and one that fills the 12 characters exactly.
    plan.options.push_back({4, toml_text("FAMILYACCOUNTS")});
    plan.options.push_back({5, toml_text("")});
    plan.options.push_back({6, toml_text("TWELVECHARSX")});
    module_board board(plan);
    // Five digits are the widest a count can be and still leave one space in a six-column cell.
    // The first and last slots are used to show that neither edge shifts.
    state.counters[LOGONS][0][0] = 65535;
    state.counters[LOGONS][0][10] = 65535;
    state.counters[LOGONS][1][5] = 7;
    wgs::host_daily();
    const std::vector<std::string> lines = lines_of(report_file(board));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[2], header);
    EXPECT_EQ(lines[3], "FAMILYACCOUN 65535 0     0     0     0     0     0     0     0     0     65535 ");
    EXPECT_EQ(lines[4], "             0     0     0     0     0     7     0     0     0     0     0     ");
    EXPECT_EQ(lines[5].substr(0, 19), "TWELVECHARSX 0     ");
    // 13 columns for the name and 11 cells of 6 make 79, counting the space after the last count.
    for (size_t row = 3; row < 13; row++)
        EXPECT_EQ(lines[row].size(), 79u) << "row " << row;
}

TEST(ActivityReport, ASecondReportAppendsAndIncludesTheFirstsCounts) {
    board_plan plan = report_plan(true, false, false, false);
    plan.accounts = {wgs::account_setup{"guest1", {"GUEST"}, 0, false}};
    module_board board(plan);
    count_event("guest1", LOGON);
    wgs::host_daily();
    // The same hour a day later falls in slot 4 again, so the second logon raises the same cell
    // from 1 to 2.
    board.advance_to(at(1997, 6, 15, 20, 0, 0));
    count_event("guest1", LOGON);
    wgs::host_daily();
    const std::vector<std::string> lines = lines_of(report_file(board));
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[1], "06/13/97-06/14/97 Orvimax Quellan Activity Report: LOGONS");
    EXPECT_EQ(lines[4].substr(0, 43), "GUEST        0     0     0     0     1     ");
    EXPECT_EQ(lines[14], "06/14/97-06/15/97 Orvimax Quellan Activity Report: LOGONS");
    EXPECT_EQ(lines[17].substr(0, 43), "GUEST        0     0     0     0     2     ");
    EXPECT_EQ(state.counters[LOGONS][1][4], 2);
}

TEST(ActivityReport, YesterdayOfTheFirstIsTheLastOfThePreviousMonth) {
    struct first_day {
        wgs::clock_seconds clock;
        const char* title;
    };
    // The cases cover a 30-day month, February with and without a leap day, and a change of year
    // at exactly midnight.
    const first_day cases[] = {
        {at(1997, 7, 1, 3, 0, 0), "06/30/97-07/01/97 Orvimax Quellan Activity Report: DELAYS"},
        {at(1996, 3, 1, 3, 0, 0), "02/29/96-03/01/96 Orvimax Quellan Activity Report: DELAYS"},
        {at(1997, 3, 1, 3, 0, 0), "02/28/97-03/01/97 Orvimax Quellan Activity Report: DELAYS"},
        {at(1998, 1, 1, 0, 0, 0), "12/31/97-01/01/98 Orvimax Quellan Activity Report: DELAYS"},
    };
    for (const first_day& c : cases) {
        board_plan plan = report_plan(false, false, false, true);
        plan.clock = c.clock;
        module_board board(plan);
        wgs::host_daily();
        const std::vector<std::string> lines = lines_of(report_file(board));
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[1], c.title);
    }
}

TEST(ActivityReport, AnUnopenableFileGivesOnlyAnAuditEntry) {
    board_plan plan = report_plan(true, true, true, true);
    plan.options.push_back({29, toml_text("no-such-dir/quellans.rpt")});
    module_board board(plan);
    board.clear_events();
    wgs::host_daily();
    // The audit entry shows the full path cut to 63 characters. The part added here is 25 long, so
    // a working directory of more than 38 characters costs the end of the file name.
    const std::string expanded =
        (std::filesystem::current_path().string() + "/no-such-dir/quellans.rpt").substr(0, 63);
    const std::vector<wgs::event> audits = board.events_of(wgs::event_type::audit);
    // Four tables are switched on, yet the failed open is reported once, not once for each table.
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].title, "Orvimax Quellan Error");
    EXPECT_EQ(audits[0].detail, "Cannot open " + expanded + " for output");
    EXPECT_EQ(board.events().size(), 2u);   /* the daily call and the audit entry */
    EXPECT_FALSE(std::filesystem::exists(board.data_dir() / "no-such-dir"));
}

/* Every piece is a write of its own, and each date text is written before
** the next is asked for: the host may hand back one buffer for all. */
TEST(ActivityReport, EachPieceIsItsOwnWriteAndEachDateIsWrittenAtOnce) {
    // One table keeps the list to a single block. Tracing starts after the board is built, which
    // leaves the start-up calls out.
    module_board board(report_plan(false, false, false, true));
    wgs::host_trace(true);
    wgs::host_daily();
    const std::vector<std::string> calls = wgs::host_traced_calls();
    wgs::host_trace(false);
    // The date is asked for once, before the file is opened, and both date texts come from that
    // one answer.
    std::vector<std::string> expected = {"today",     "open_stream",     "print_to_stream",
                                         "date_text", "print_to_stream", "date_text",
                                         "print_to_stream", "print_to_stream"};
    for (int row = 0; row < CATEGORY_COUNT; row++)
        expected.insert(expected.end(), 1 + TIME_SLOT_COUNT + 1, "print_to_stream");
    expected.push_back("close_stream");
    EXPECT_EQ(calls, expected);
}

TEST(ActivityReport, WhatTheFileHeldBeforeIsKept) {
    module_board board(report_plan(false, false, false, true));
    // The earlier text ends its own line, so the appended rule starts a new one and the total is 1
    // + 13 lines.
    write_file(board.data_dir() / "quellans.rpt", "earlier report\n");
    wgs::host_daily();
    const std::vector<std::string> lines = lines_of(report_file(board));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "earlier report");
    EXPECT_EQ(lines[1], rule);
}
