/*
 * Checks how scenario text becomes a board setup and a list of steps, and what is said when a line
 * is wrong. Most tests parse text in memory through parse() or parse_error(), which supply a fixed
 * label and a fixed current time; the last three read real files from a scratch folder. The parser
 * keeps a clock while it reads, so a step that moves time carries the absolute time it leads to.
 * Error tests compare the whole message, so its wording and line number are part of what is
 * checked.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "common/civil_clock.h"
#include "run/scenario.h"
#include "tests/module/support/scratch_dir.h"

namespace wgs {
namespace {

// The optional is dereferenced without a check, so this takes only real dates that clock_of
// accepts.
clock_seconds at(int y, int mo, int d, int h, int mi, int s) {
    return *clock_of({y, mo, d, h, mi, s});
}

// Stands in for the wall clock, so that results do not depend on the day the tests run.
const clock_seconds now_reading = at(2024, 1, 15, 18, 0, 0);

// The label "t.scn" comes back at the front of each error message and in the origin of each
// option.
scenario parse(std::string_view text) {
    return parse_scenario(text, "t.scn", "/nowhere", now_reading);
}

// A text that is wrongly accepted yields "(no error)", which matches no expected message and shows
// up plainly in the failure. An exception of another type is not caught here.
std::string parse_error(std::string_view text) {
    try {
        parse(text);
    } catch (const bad_input& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ScenarioParser, ReadsSetupAndStepsInOrder) {
    const auto sc = parse(
        "# an evening on a small board\n"
        "clock 2024-02-29 23:59:50\n"
        "channels 1-3\t7\r\n"
        "account ALICE keys SYSOP,vip flags 0x01000000 uncounted   # gateway\n"
        "account BOB flags ff\n"
        "option 15 1\n"
        "option 2 \"EX#EMPT\"  # a hash inside a text stays\n"
        "option 20 true\n"
        "daily-at 00:00:00\n"
        "\n"
        "load FIXTURE\n"
        "connect 7\n"
        "logon ALICE 7\n"
        "wait 15\n"
        "status 7 6\n"
        "weight 1 -5\n"
        "logoff ALICE\n"
        "logoff ALICE 7\n"
        "drop 2\n"
        "lost 3\n"
        "lost 1 idle\n"
        "lost 2 protocol\n"
        "daily\n"
        "shutdown\n");

    EXPECT_EQ(sc.label, "t.scn");
    EXPECT_EQ(sc.setup.start, at(2024, 2, 29, 23, 59, 50));
    // The range 1-3 is spelled out, and the single channel 7 follows it.
    EXPECT_EQ(sc.setup.channel_numbers, (std::vector<uint16_t>{1, 2, 3, 7}));
    ASSERT_EQ(sc.setup.accounts.size(), 2u);
    EXPECT_EQ(sc.setup.accounts[0].user_id, "ALICE");
    EXPECT_EQ(sc.setup.accounts[0].keys, (std::vector<std::string>{"SYSOP", "vip"}));
    // Flag words are hex with or without the 0x, as BOB's plain "ff" shows.
    EXPECT_EQ(sc.setup.accounts[0].flags, 0x01000000u);
    EXPECT_TRUE(sc.setup.accounts[0].uncounted);
    EXPECT_EQ(sc.setup.accounts[1].flags, 0xffu);
    EXPECT_TRUE(sc.setup.accounts[1].keys.empty());
    EXPECT_FALSE(sc.setup.accounts[1].uncounted);
    // Each override keeps the file and line it came from. The value is kept as TOML source rather
    // than as plain text: 1 and true stay bare, and the double-quoted text comes back in single
    // quotes.
    const std::vector<option_override> overrides{{15, "1", "t.scn:6"}, {2, "'EX#EMPT'", "t.scn:7"}, {20, "true", "t.scn:8"}};
    EXPECT_EQ(sc.setup.option_overrides, overrides);
    // Midnight is second 0 of the day, which differs from having no daily-at line at all.
    EXPECT_EQ(sc.setup.daily_at, 0);
    EXPECT_FALSE(sc.setup.config_file);

    // The name column holds what the step is about: a module, a user-ID, or the reason a line was
    // lost. Fields that a command does not use are 0 or empty.
    struct expected_step {
        int line;
        step_kind kind;
        std::string source, name;
        uint16_t channel;
        int32_t value;
    };
    // "lost 3" gives no reason and gets "closed". "logoff ALICE" has channel 0 although she logged
    // on at 7: the parser does not look the line up.
    const expected_step expected[] = {
        {11, step_kind::load, "load FIXTURE", "FIXTURE", 0, 0},
        {12, step_kind::connect, "connect 7", "", 7, 0},
        {13, step_kind::logon, "logon ALICE 7", "ALICE", 7, 0},
        {14, step_kind::advance, "wait 15", "", 0, 0},
        {15, step_kind::status, "status 7 6", "", 7, 6},
        {16, step_kind::weight, "weight 1 -5", "", 1, -5},
        {17, step_kind::logoff, "logoff ALICE", "ALICE", 0, 0},
        {18, step_kind::logoff, "logoff ALICE 7", "ALICE", 7, 0},
        {19, step_kind::drop, "drop 2", "", 2, 0},
        {20, step_kind::lost, "lost 3", "closed", 3, 0},
        {21, step_kind::lost, "lost 1 idle", "idle", 1, 0},
        {22, step_kind::lost, "lost 2 protocol", "protocol", 2, 0},
        {23, step_kind::daily, "daily", "", 0, 0},
        {24, step_kind::shutdown, "shutdown", "", 0, 0},
    };
    // A fatal check, because the loop indexes the expected table by the number of steps parsed.
    ASSERT_EQ(sc.steps.size(), std::size(expected));
    for (size_t i = 0; i < sc.steps.size(); ++i) {
        SCOPED_TRACE(expected[i].source);
        EXPECT_EQ(sc.steps[i].line, expected[i].line);
        EXPECT_EQ(sc.steps[i].kind, expected[i].kind);
        EXPECT_EQ(sc.steps[i].source, expected[i].source);
        EXPECT_EQ(sc.steps[i].name, expected[i].name);
        EXPECT_EQ(sc.steps[i].channel, expected[i].channel);
        EXPECT_EQ(sc.steps[i].value, expected[i].value);
        EXPECT_EQ(sc.steps[i].channel_named, expected[i].line == 18);
    }
    // Fifteen seconds after 23:59:50 on 29 February of a leap year is 00:00:05 on 1 March.
    EXPECT_EQ(sc.steps[3].to, at(2024, 3, 1, 0, 0, 5));
}

TEST(ScenarioParser, WithoutClockOrLoadTheBoardStartsNowWithoutModules) {
    // With no clock line the board starts at the time passed to the parser, and the wait is
    // reckoned from there: one second on from 18:00:00.
    const auto sc = parse("channels 5\nwait 1\n");
    EXPECT_EQ(sc.setup.start, now_reading);
    ASSERT_EQ(sc.steps.size(), 1u);
    EXPECT_EQ(sc.steps[0].to, now_reading + 1);
}

// A bare time of day means its next occurrence, counting the present second: at 18:30:01, "until
// 08:00:00" leads to the next morning, while "until 18:00:00" at 18:00:00 does not move. A full
// date is taken as it stands and may equal the clock. The last row reaches the final second the
// clock can hold.
TEST(ScenarioParser, TracksTheClockThroughWaitsAndUntils) {
    struct move {
        const char* line;
        clock_seconds to;
    };
    /* each line moves on from where the one before left the clock */
    const move moves[] = {
        {"until 18:00:00", at(2024, 1, 15, 18, 0, 0)},           /* now: no move */
        {"until 18:30:01", at(2024, 1, 15, 18, 30, 1)},
        {"until 08:00:00", at(2024, 1, 16, 8, 0, 0)},            /* the next morning */
        {"wait 0", at(2024, 1, 16, 8, 0, 0)},
        {"wait 86400", at(2024, 1, 17, 8, 0, 0)},
        {"until 2024-01-17 08:00:00", at(2024, 1, 17, 8, 0, 0)},
        {"until 2025-01-01 00:00:00", at(2025, 1, 1, 0, 0, 0)},
        {"until 2107-12-31 23:59:59", at(2107, 12, 31, 23, 59, 59)},
    };
    // All the moves go into one text, since each depends on where the one before it left the
    // clock.
    std::string text = "channels 1\n";
    for (const auto& m : moves)
        text += std::string(m.line) + "\n";
    const auto sc = parse(text);
    ASSERT_EQ(sc.steps.size(), std::size(moves));
    for (size_t i = 0; i < std::size(moves); ++i) {
        // Wait and until end up as the same kind of step; only the time they lead to matters
        // afterwards.
        EXPECT_EQ(sc.steps[i].kind, step_kind::advance) << moves[i].line;
        EXPECT_EQ(sc.steps[i].to, moves[i].to) << moves[i].line;
    }
}

TEST(ScenarioParser, ReportsTheFirstBadLineWithWhatWasExpectedAndFound) {
    const std::string board = "clock 2024-01-15 18:00:00\nchannels 1-8\naccount ALICE\n";
    // The text is a std::string because most cases are joined to the board above.
    struct bad_case {
        std::string text, message;
    };
    // Many cases sit one step past a limit: status 65536, weight -32769, a user-ID of 30
    // characters, keys of 190, a flag word of 33 bits. The wait limit depends on the clock: from
    // 2024-01-15 18:00:00 to the end of 2107 is 6 hours and 30665 days less one second,
    // 2649477599. A number too long for any integer is reported as no number, not wrapped. Without
    // a channels line, a command that needs one is blamed by line; a text with no command at all
    // gets a message without a line number.
    const bad_case cases[] = {
        {board + "frob 1", "t.scn:4: expected a command, found \"frob\""},
        {board + "logon ALICE", "t.scn:4: expected \"logon USER CHANNEL\", found \"logon ALICE\""},
        {board + "shutdown now", "t.scn:4: expected \"shutdown\", found \"shutdown now\""},
        {board + "logon ALICE 9",
         "t.scn:4: expected a channel number that the channels line declares, found \"9\""},
        {board + "connect 0", "t.scn:4: expected a channel number that the channels line declares, found \"0\""},
        {board + "drop 1x", "t.scn:4: expected a channel number that the channels line declares, found \"1x\""},
        {board + "lost 1 bored", "t.scn:4: expected a reason: closed, failures, timeout, idle, flood, output, penalty, sysop or protocol, found \"bored\""},
        {board + "lost 9", "t.scn:4: expected a channel number that the channels line declares, found \"9\""},
        {board + "logon BOB 1", "t.scn:4: expected a user-ID that an account line declares, found \"BOB\""},
        {board + "logoff BOB", "t.scn:4: expected a user-ID that an account line declares, found \"BOB\""},
        {board + "logoff ALICE 9", "t.scn:4: expected a channel number that the channels line declares, found \"9\""},
        {board + "logoff ALICE 1 2", "t.scn:4: expected \"logoff USER [CHANNEL]\", found \"logoff ALICE 1 2\""},
        {board + "logon AL\x01" "CE 1",
         "t.scn:4: expected a user-ID (1 to 29 printable characters), found \"AL<SOH>CE\""},
        {board + "status 1 65536", "t.scn:4: expected a status word 0..65535, found \"65536\""},
        {board + "status 1 -1", "t.scn:4: expected a status word 0..65535, found \"-1\""},
        {board + "weight 1 -32769", "t.scn:4: expected a weight -32768..32767, found \"-32769\""},
        {board + "weight 1 +5", "t.scn:4: expected a weight -32768..32767, found \"+5\""},
        {board + "wait -1", "t.scn:4: expected a number of seconds, found \"-1\""},
        {board + "wait 99999999999999999999", "t.scn:4: expected a number of seconds, found \"99999999999999999999\""},
        {board + "wait 2800000000",
         "t.scn:4: expected at most 2649477599 seconds (the clock ends with 2107), found \"2800000000\""},
        {board + "until 24:00:00", "t.scn:4: expected a time of day HH:MM:SS, found \"24:00:00\""},
        {board + "until 8:00:00", "t.scn:4: expected a time of day HH:MM:SS, found \"8:00:00\""},
        {board + "wait 10\nuntil 2024-01-15 18:00:09",
         "t.scn:5: expected a time at or after the clock (2024-01-15 18:00:10), found \"2024-01-15 18:00:09\""},
        {board + "until 2024-02-30 00:00:00",
         "t.scn:4: expected a real date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"2024-02-30 00:00:00\""},
        {board + "connect 1\nclock 2024-01-01 00:00:00",
         "t.scn:5: expected a command of the run, found \"clock\" (setup commands go before the first load)"},
        {board + "load A\noption 15 1",
         "t.scn:5: expected a command of the run, found \"option\" (setup commands go before the first load)"},
        {board + "load A\naccount BOB removed", "t.scn:5: expected a user-ID that an account line declares, found \"BOB\""},
        {board + "load A\naccount BOB vip", "t.scn:5: expected keys, flags or uncounted, each at most once, found \"vip\""},
        {board + "load A\nlift BOB", "t.scn:5: expected a user-ID that an account line declares, found \"BOB\""},
        {board + "load A\nlift", "t.scn:5: expected \"lift USER\", found \"lift\""},
        {board + "connect 1\nload A",
         "t.scn:5: expected a command of the run, found \"load A\" (modules are loaded before the run starts)"},
        {board + "load ../A", "t.scn:4: expected a module name of letters, digits and _, found \"../A\""},
        {board + "account ALICE", "t.scn:4: expected one account line for ALICE, found a second one"},
        {board + "account 123456789012345678901234567890",
         "t.scn:4: expected a user-ID (1 to 29 printable characters), found \"123456789012345678901234567890\""},
        {board + "account BOB flags 1G", "t.scn:4: expected a 32-bit flag word in hex, found \"1G\""},
        {board + "account BOB flags 0x", "t.scn:4: expected a 32-bit flag word in hex, found \"0x\""},
        {board + "account BOB flags 100000000", "t.scn:4: expected a 32-bit flag word in hex, found \"100000000\""},
        {board + "account BOB keys A,,B", "t.scn:4: expected keys K1,K2,... with no empty key, found \"A,,B\""},
        {board + "account BOB keys A,", "t.scn:4: expected keys K1,K2,... with no empty key, found \"A,\""},
        {board + "account BOB keys " + std::string(190, 'K'),
         "t.scn:4: expected keys of at most 189 characters in all, found \"" + std::string(190, 'K') + "\""},
        {board + "account BOB keys", "t.scn:4: expected a value after keys, found \"the end of the line\""},
        {board + "account BOB uncounted uncounted",
         "t.scn:4: expected keys, flags or uncounted, each at most once, found \"uncounted\""},
        {board + "account BOB vip", "t.scn:4: expected keys, flags or uncounted, each at most once, found \"vip\""},
        {board + "option 15", "t.scn:4: expected \"option N VALUE\", found \"option 15\""},
        {board + "option 0 1", "t.scn:4: expected an option number 1..32767, found \"0\""},
        {board + "option 15 abc", "t.scn:4: expected a TOML text, integer or boolean for option 15, found \"abc\""},
        {board + "option 15 1.5", "t.scn:4: expected a TOML text, integer or boolean for option 15, found \"1.5\""},
        {board + "option 15 [1]  # list", "t.scn:4: expected a TOML text, integer or boolean for option 15, found \"[1]\""},
        {board + "option 2 \"open", "t.scn:4: expected a TOML text, integer or boolean for option 2, found \"\"open\""},
        {board + "option 15 1\noption 15 2", "t.scn:5: expected option 15 once, found it again"},
        {board + "daily-at 7:00:00", "t.scn:4: expected a time of day HH:MM:SS, found \"7:00:00\""},
        {board + "daily-at 07:00:00\ndaily-at 08:00:00", "t.scn:5: expected one daily-at line, found a second one"},
        {board + "channels 9", "t.scn:4: expected one channels line, found a second one"},
        {board + "clock 2024-01-15 18:00:00", "t.scn:4: expected one clock line, found a second one"},
        {"load A\n", "t.scn:1: expected a channels line before this one, found \"load A\""},
        {"# nothing but a comment\n", "t.scn: expected a channels line, found none"},
        {"", "t.scn: expected a channels line, found none"},
    };
    // Each text is parsed from scratch, so no case sees an account or option that another one
    // declared.
    for (const auto& c : cases)
        EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

/* What a live board records of its sysop: accounts changed in the run
** (declaring a new user-ID for the lines after), a delay lifted, a line
** he hung up. */
TEST(ScenarioParser, ReadsTheSysopsDoingsInTheRun) {
    // The same word means two things by position: before the first load an account line is part of
    // the setup, after it a step of the run. CARL's line must come before his logon, which is
    // otherwise refused as an unknown user-ID.
    const auto sc = parse(
        "channels 1-2\n"
        "account ALICE keys DEMO\n"
        "load FIXTURE\n"
        "account CARL keys EXEMPT flags 0x10\n"
        "logon CARL 1\n"
        "account ALICE removed\n"
        "lift ALICE\n"
        "lost 1 sysop\n");
    // CARL was declared in the run, so the setup still holds ALICE alone.
    ASSERT_EQ(sc.setup.accounts.size(), 1u);
    // Six steps come from the six lines after the setup, the load being the first at index 0.
    ASSERT_EQ(sc.steps.size(), 6u);
    EXPECT_EQ(sc.steps[1].kind, step_kind::account);
    // Fatal, because the next line dereferences the account.
    ASSERT_TRUE(sc.steps[1].account);
    EXPECT_EQ(*sc.steps[1].account, (account_setup{"CARL", {"EXEMPT"}, 0x10, false}));
    EXPECT_EQ(sc.steps[2].kind, step_kind::logon);
    // An account line ending in "removed" becomes a step of its own kind, which carries just the
    // user-ID.
    EXPECT_EQ(sc.steps[3].kind, step_kind::account_removed);
    EXPECT_EQ(sc.steps[3].name, "ALICE");
    EXPECT_EQ(sc.steps[4].kind, step_kind::lift);
    EXPECT_EQ(sc.steps[4].name, "ALICE");
    EXPECT_EQ(sc.steps[5].kind, step_kind::lost);
    EXPECT_EQ(sc.steps[5].name, "sysop");
}

// Each bad line stands first in its text and is reported there, before the parser could complain
// that a channels line is missing.
TEST(ScenarioParser, ChecksChannelsAndClockLines) {
    struct bad_case {
        const char* line;
        const char* message;
    };
    // A range must rise and stay within 0..65535, and a channel may not occur twice even when a
    // range covers it: "1-3 2" repeats 2. The count has a limit of its own: 1-32767 plus 40000 is
    // 32768 channels, one too many. Dates need full-width fields and must exist, so 2024-1-01, 29
    // February 2023 and second 60 all fail. 1979-12-31 23:59:59 and 2108-01-01 00:00:00 lie one
    // second outside the years allowed.
    const bad_case cases[] = {
        {"channels 3-1", "t.scn:1: expected a channel number or a range A-B of them, within 0..65535, found \"3-1\""},
        {"channels 1-", "t.scn:1: expected a channel number or a range A-B of them, within 0..65535, found \"1-\""},
        {"channels -4", "t.scn:1: expected a channel number or a range A-B of them, within 0..65535, found \"-4\""},
        {"channels 0-65536", "t.scn:1: expected a channel number or a range A-B of them, within 0..65535, found \"0-65536\""},
        {"channels 65536", "t.scn:1: expected a channel number or a range A-B of them, within 0..65535, found \"65536\""},
        {"channels 1-3 2", "t.scn:1: expected each channel once, found channel 2 again"},
        {"channels 1-32767 40000", "t.scn:1: expected at most 32767 channels, found more"},
        {"channels", "t.scn:1: expected \"channels A-B C-D ...\", found \"channels\""},
        {"clock 2023-02-29 00:00:00",
         "t.scn:1: expected a real date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"2023-02-29 00:00:00\""},
        {"clock 1979-12-31 23:59:59",
         "t.scn:1: expected a real date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"1979-12-31 23:59:59\""},
        {"clock 2108-01-01 00:00:00",
         "t.scn:1: expected a real date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"2108-01-01 00:00:00\""},
        {"clock 2024-1-01 00:00:00",
         "t.scn:1: expected a real date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"2024-1-01 00:00:00\""},
        {"clock 2024-01-01 00:00:60",
         "t.scn:1: expected a real date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"2024-01-01 00:00:60\""},
        {"clock 2024-01-01", "t.scn:1: expected \"clock YYYY-MM-DD HH:MM:SS\", found \"clock 2024-01-01\""},
    };
    // These texts have no line end, so this also covers a last line that is not terminated.
    for (const auto& c : cases)
        EXPECT_EQ(parse_error(c.line), c.message) << c.line;

    // The good side of the limits above: the largest count allowed, the lowest and highest channel
    // numbers, a real leap day and the first second of 1980.
    EXPECT_EQ(parse("channels 1-32767\n").setup.channel_numbers.size(), 32767u);
    EXPECT_EQ(parse("channels 0-2 65535\n").setup.channel_numbers, (std::vector<uint16_t>{0, 1, 2, 65535}));
    EXPECT_EQ(parse("clock 2024-02-29 00:00:00\nchannels 1\n").setup.start, at(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(parse("clock 1980-01-01 00:00:00\nchannels 1\n").setup.start, at(1980, 1, 1, 0, 0, 0));
}

// Gives each test a scratch folder of its own for scenario and config files.
class ScenarioFile : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before a test reads it.
        std::ofstream(folder_ / name) << text;
    }
    qtest::scratch_dir scratch_;
    // Refers into scratch_, so it has to be declared after it: members are initialised in the
    // order they are declared.
    const std::filesystem::path& folder_ = scratch_.path();
};

// The config line names a bare file, and the test's working directory is not the scratch folder,
// so the file is found only if the name is joined to the scenario's folder.
TEST_F(ScenarioFile, TakesARelativeConfigFileFromTheScenariosFolder) {
    write("mine.mcv", "[options]\n");
    write("evening.scn", "channels 1\nconfig mine.mcv\n");
    const auto sc = read_scenario(folder_ / "evening.scn", now_reading);
    ASSERT_TRUE(sc.setup.config_file);
    // Asks whether both paths lead to the same file, so the way the path is spelled does not
    // matter.
    EXPECT_TRUE(std::filesystem::equivalent(*sc.setup.config_file, folder_ / "mine.mcv"));
    EXPECT_EQ(sc.label, (folder_ / "evening.scn").string());
}

TEST_F(ScenarioFile, RefusesAMissingConfigFileBeforeAnythingRuns) {
    write("evening.scn", "channels 1\nconfig gone.mcv\n");
    try {
        read_scenario(folder_ / "evening.scn", now_reading);
        // Reached only when nothing was thrown. FAIL leaves the test at once.
        FAIL() << "no error";
    } catch (const bad_input& e) {
        EXPECT_EQ(std::string(e.what()),
                  (folder_ / "evening.scn").string() + ":2: expected an option/message file, found no \"" +
                      (folder_ / "gone.mcv").string() + "\"");
    }
}

// Both cases must end in the same form of message, the path followed by the system's own reason.
// On Linux a directory can be opened for reading and fails only when it is read, so it is a
// different failure from a missing file.
TEST_F(ScenarioFile, RefusesAMissingScenarioOrADirectory) {
    const std::pair<std::filesystem::path, const char*> cases[] = {{folder_ / "missing.scn", "No such file or directory"},
                                                                   {folder_, "Is a directory"}};
    for (const auto& [path, why] : cases) {
        try {
            read_scenario(path, now_reading);
            FAIL() << "no error for " << path;
        } catch (const bad_input& e) {
            EXPECT_EQ(std::string(e.what()), path.string() + ": cannot read: " + why);
        }
    }
}

}  // namespace
}  // namespace wgs
