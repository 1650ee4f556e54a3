/*
** The command line as a sysop meets it: every bad word or file gets its one
** line in one form and exit status 2, with nothing on disk changed; `check`
** runs the module's own start-up on an option file; `delay list` and
** `delay lift` read and forgive the module's delays.
*/
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quellans_board.h"

namespace wgs::testing {
namespace {

/* A day of one caller, with the poll interval (option 16) it is given. */
std::string traffic_model(int poll_interval) {
    return "days = 1\n"
           "channels = [\"1-4\"]\n"
           "[options]\n"
           "16 = " + std::to_string(poll_interval) + "\n"
           "[[group]]\n"
           "name = \"a\"\n"
           "accounts = 1\n"
           "calls_per_hour = 1\n"
           "call_length = { distribution = \"fixed\", mean = 1 }\n";
}

/* Words with FOLDER standing for the test's folder. */
struct bad_words {
    // Shown through SCOPED_TRACE when a check of this row fails.
    const char* name;
    // The words after the program's name, one element for each. FOLDER may stand inside a longer
    // word, as in FOLDER/model.toml.
    std::vector<std::string> args;
    // Held without its line end, which the test adds before comparing.
    std::string says;   /* the whole line, FOLDER replaced */
};

// Replaces each occurrence, working on its own copy of the text. The search starts again from the
// beginning after every replacement, so folder must not contain the word FOLDER itself, or the
// loop would never end. The 6 is the length of that word.
std::string with_folder(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find("FOLDER")) != std::string::npos;) text.replace(at, 6, folder);
    return text;
}

// Built once, with FOLDER still in place, since the test's folder is not known here. Rows that
// need a place where nothing can be created use /proc/nope: Linux lets nobody, not even root, make
// a folder in /proc.
const std::vector<bad_words>& bad_command_lines() {
    /* every command, in the order main adds them: a new command belongs here */
    const std::string commands = "(run, simulate, dat, account, report, serve, check, delay, ctl, model, ssh-fingerprint, help)";
    // The upper bound is the largest signed 64-bit number, 2 to the 63rd less 1. Two rows share
    // this beginning and add the word exactly as it was given, one below the range and one too
    // long for 64 bits.
    const std::string seeds = "--seed: expected a whole number from 0 to 9223372036854775807, found ";
    static const std::vector<bad_words> all = {
        {"no command", {}, "wgserver: expected a command " + commands + ", found none"},
        {"unknown command", {"bogus"}, "wgserver: expected a command " + commands + ", found \"bogus\""},
        {"help on an unknown command", {"help", "bogus"}, "wgserver: expected a command " + commands + ", found \"bogus\""},
        {"a flag one slip off", {"run", "FOLDER/crlf.scn", "--date", "m1"},
         "wgserver: The following arguments were not expected: m1 --date (did you mean --data?) (see wgserver --help)"},
        {"a flag nowhere near", {"run", "FOLDER/crlf.scn", "--colour"},
         "wgserver: The following argument was not expected: --colour (see wgserver --help)"},
        {"delay without its command", {"delay"}, "wgserver delay: expected a command (list, lift), found none"},
        {"negative seed", {"simulate", "FOLDER/model.toml", "--seed", "-1"}, seeds + "-1"},
        {"seed past 64 bits", {"simulate", "FOLDER/model.toml", "--seed", "99999999999999999999999"},
         seeds + "99999999999999999999999"},
        {"days not a number", {"simulate", "FOLDER/model.toml", "--days", "abc"},
         "--days: expected a whole number from 1 to 3660, found abc"},
        {"days with a sign", {"simulate", "FOLDER/model.toml", "--days", "+3"},
         "--days: expected a whole number from 1 to 3660, found +3"},
        {"a model's bad option, named by its entry", {"simulate", "FOLDER/model.toml"},
         "FOLDER/model.toml:4: option 16: expected a whole number from 20 to 300, found 5"},
        {"a scenario's bad option in CR LF, named by its line", {"run", "FOLDER/crlf.scn", "--data", "FOLDER/data"},
         "FOLDER/crlf.scn:7: option 16: expected a whole number from 20 to 300, found 10"},
        {"a scenario's option that is no value, its comment left out",
         {"run", "FOLDER/comment.scn", "--data", "FOLDER/data"},
         "FOLDER/comment.scn:6: expected a TOML text, integer or boolean for option 15, found \"one\""},
        {"missing scenario", {"run", "FOLDER/none.scn", "--data", "FOLDER/data"},
         "FOLDER/none.scn: cannot read: No such file or directory"},
        {"missing model", {"simulate", "FOLDER/none.toml"}, "FOLDER/none.toml: cannot read: No such file or directory"},
        {"missing data file", {"dat", "FOLDER/none.dat"}, "FOLDER/none.dat: cannot read: No such file or directory"},
        {"data file that is a folder", {"dat", "FOLDER/data"}, "FOLDER/data: cannot read: Is a directory"},
        {"missing option file", {"check", "FOLDER/none.mcv"}, "FOLDER/none.mcv: cannot read: No such file or directory"},
        {"run's data folder that cannot be made", {"run", "FOLDER/crlf.scn", "--data", "/proc/nope"},
         "/proc/nope: cannot create the data folder: No such file or directory"},
        {"account's data folder that cannot be made", {"account", "add", "ANNA", "--data", "/proc/nope"},
         "account add: /proc/nope: cannot create the data folder: No such file or directory"},
        {"account list of a folder with no store", {"account", "list", "--data", "FOLDER/none"},
         "account list: FOLDER/none/board-accounts.sqlite: expected an account store, found none; `wgserver account "
         "add` makes one"},
        {"simulate's data folder that cannot be made", {"simulate", "FOLDER/good.toml", "--data", "/proc/nope"},
         "/proc/nope: cannot create the data folder: No such file or directory"},
        {"delay list's clock not a moment", {"delay", "list", "--data", "FOLDER/data", "--at", "18:00"},
         "--at: expected a date and time YYYY-MM-DD HH:MM:SS in 1980..2107, found \"18:00\""},
        {"lifting a delay nobody has", {"delay", "lift", "NOBODY", "--data", "FOLDER/data"},
         "FOLDER/data/quellans.dat: expected a user-ID with a record, found \"NOBODY\""},
        {"model without its command", {"model"}, "wgserver model: expected a command (fit), found none"},
        {"fitting a missing recording", {"model", "fit", "FOLDER/none.scn"},
         "FOLDER/none.scn: cannot read: No such file or directory"},
        {"fitting a recording whose replay fails, named by its line", {"model", "fit", "FOLDER/crlf.scn"},
         "FOLDER/crlf.scn:7: option 16: expected a whole number from 20 to 300, found 10"},
        {"fitting a transcript without accounts", {"model", "fit", "FOLDER/evening.json"},
         "FOLDER/evening.json: a JSON transcript holds no accounts or keys: give --accounts"},
        {"fitting a transcript with a line that is no JSON", {"model", "fit", "FOLDER/evening.json", "--accounts", "FOLDER/crlf.scn"},
         "FOLDER/evening.json:2: expected a line of a JSON transcript (--json), found no JSON"},
        {"fitting a transcript whose caller has no account", {"model", "fit", "FOLDER/stranger.json", "--accounts", "FOLDER/crlf.scn"},
         "FOLDER/stranger.json:1: STRANGER logs on, but the accounts given hold no such user-ID"},
        {"a fitted model that cannot be written", {"model", "fit", "FOLDER/good.scn", "--out", "/proc/nope/m.toml"},
         "/proc/nope/m.toml: cannot write the model: No such file or directory"},
        {"lifting a delay of no user-ID", {"delay", "lift", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "--data", "FOLDER/data"},
         "UID: expected a user-ID (1 to 29 printable characters), found \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\""},
        {"fingerprints where no board has made host keys", {"ssh-fingerprint", "--data", "FOLDER/data"},
         "FOLDER/data: no SSH host keys here; a board with an SSH line makes them at its first start"},
    };
    return all;
}

// All rows share one folder, filled once before the first command. That works only because no
// command may change it; if one did, the rows after it would fail the snapshot check too.
TEST(CommandLine, EachBadWordOrFileIsOneLineInOneFormAndChangesNothing) {
    const auto folder = fresh_folder("command-line");
    fill_data_dir(folder / "data");
    // 5 is below the bound of 20 for option 16, so this model is refused. The next one has 20, the
    // lowest value accepted, so that its row gets as far as the data folder that cannot be made.
    write_scenario(folder, "model.toml", traffic_model(5));
    write_scenario(folder, "good.toml", traffic_model(20));
    const std::string setup = std::string(board_header) + "option 15 0\n";
    std::string crlf;
    // Puts a carriage return before each line feed. The expected message ends in "found 10", so
    // neither the comment after the value nor the carriage return may show up in it.
    for (const char c : setup + "option 16 10   # too short\nload QUELLANS\n") {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    write_scenario(folder, "crlf.scn", crlf);
    // A scenario without a fault, so that fitting it gets as far as writing the model, and the
    // path given to --out is what fails.
    write_scenario(folder, "good.scn", setup + "load QUELLANS\nlogon ALICE 1\nuntil 18:10:00\nlogoff ALICE\n");
    // The first line is sound JSON and the second is not, hence the 2 in the expected message.
    // Without --accounts the same file is refused earlier, for the missing accounts.
    write_scenario(folder, "evening.json", "{\"date\":\"01/01/97\",\"time\":\"00:00:00\",\"event\":\"daily\"}\nnot json\n");
    // Sound JSON whose caller is not among the accounts. Its row takes those accounts from
    // crlf.scn and expects the complaint about STRANGER, not the one about option 16 in that
    // scenario.
    write_scenario(folder, "stranger.json",
                   "{\"date\":\"01/01/97\",\"time\":\"00:00:00\",\"event\":\"logon\",\"channel\":1,\"user\":\"STRANGER\"}\n");
    write_scenario(folder, "comment.scn", std::string(board_header) + "option 15 one # not quoted\nload QUELLANS\n");
    // Covers the whole folder, the scenarios and models as well as the data directory, so a stray
    // new file anywhere in it is caught.
    const auto before = snapshot(folder);

    for (const auto& c : bad_command_lines()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        // Both the words and the expected line go through the same replacement, so the paths in
        // them agree.
        for (const auto& a : c.args) args.push_back(with_folder(a, folder.string()));
        const auto done = run_wgserver(args);
        EXPECT_EQ(done.status, 2);
        // Compares the whole of standard error, so a second line, or a missing line end, fails
        // here.
        EXPECT_EQ(done.err, with_folder(c.says, folder.string()) + "\n");
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST(CommandLine, VersionAndHelpAnswerOnStandardOutput) {
    const auto version = run_wgserver({"--version"});
    EXPECT_EQ(version.status, 0);
    // The literals are joined at compile time, so QUELLAN_VERSION has to be a string literal and
    // not a variable.
    EXPECT_EQ(version.out, "wgserver " QUELLAN_VERSION "\n");
    // General help, then the help of one command asked for in both ways, which must lead to the
    // same page.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"help"}, {"help", "delay"}, {"delay", "--help"}}) {
        const auto help = run_wgserver(words);
        EXPECT_EQ(help.status, 0) << words.back();
        EXPECT_EQ(help.err, "") << words.back();
        // Only the bare help is a single word. The other two are two words long and must both show
        // the usage of delay.
        const std::string usage = words.size() == 1 ? "Usage: wgserver [OPTIONS]" : "wgserver delay";
        EXPECT_NE(help.out.find(usage), std::string::npos) << help.out;
    }
}

}  // namespace
}  // namespace wgs::testing
