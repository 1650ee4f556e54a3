/*
** Every kind of bad input a sysop can give wgserver and the real module:
** one line on standard error that names the file and the line or option,
** says what was expected and what was found; exit status 2; and a data
** directory whose files are all as they were, byte for byte.
*/
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quellans_board.h"

namespace wgs::testing {
namespace {

using data_prep = std::function<void(const std::filesystem::path& data)>;

// The first two members are enough for a fault in the scenario text alone. A fault that lies in
// the data directory also needs prepare, and then the scenario is usually a plain board that only
// has to reach its load line.
struct bad_case {
    const char* name;
    // Written out as bad.scn, so the numbers after "bad.scn:" in says count the lines of this
    // text, starting at 1.
    std::string scenario;
    // Fragments, not the whole line. Text between two of them is free, but each must begin at or
    // after the end of the one before it.
    std::vector<std::string> says;   /* in this order on the line */
    // Left empty when the standard data directory will do. Otherwise it runs after that directory
    // is filled and before the snapshot is taken, so its own changes count as the state to be
    // kept.
    data_prep prepare = {};          /* what the sysop left in the data directory */
};

std::string board(const std::string& setup, const std::string& run = "") {
    return board_header + setup + "load QUELLANS\n" + run;
}

// The edited text is made here, while the table is being built, and the closure keeps its own
// copy. The two views therefore need not outlive this call. When run, it puts the whole edited
// text in quellans.mcv.
data_prep sysop_options(std::string_view from, std::string_view to) {
    const std::string text = edited_options(from, to);
    return [text](const std::filesystem::path& data) { write_scenario(data, "quellans.mcv", text); };
}

// The closure copies bytes but keeps only the pointer in name, so name must live as long as the
// table does. The string literals used in the table meet this.
data_prep data_file(const char* name, std::string bytes) {
    return [name, bytes](const std::filesystem::path& data) { write_scenario(data, name, bytes); };
}

// Makes a database whose whole content comes from sql. As in data_file, name is held as a bare
// pointer and must outlive the closure.
data_prep database(const char* name, std::string sql) {
    return [name, sql](const std::filesystem::path& data) {
        // The standard data directory may already hold a file of this name, and the statements are
        // meant for a new one. Removing a file that is not there is no error.
        std::filesystem::remove(data / name);
        make_database(data / name, sql.c_str());
    };
}

// Gives a database the marks of a keyed data file, so that the 302-byte case is refused for its
// record length and not as a database of another kind. The caller adds the keyed_meta row that
// sets the length.
const char* const keyed_schema =
    "PRAGMA application_id = 1464290118;"
    "CREATE TABLE keyed_meta(record_length INTEGER NOT NULL);"
    "CREATE TABLE records(key BLOB PRIMARY KEY NOT NULL, data BLOB NOT NULL) WITHOUT ROWID;";

/* The file cut short in the middle of its pages. */
data_prep cut_short(const char* name, size_t keep) {
    // The named file must already be in the data directory, since resize_file throws when it is
    // missing. Keep must be below the file's size: a larger value would lengthen the file instead
    // of cutting it.
    return [name, keep](const std::filesystem::path& data) {
        std::filesystem::resize_file(data / name, keep);
    };
}

/* The records' page overwritten in part: the file still opens as a database. */
data_prep damaged_records(const char* name) {
    // Works on the file that the standard data directory holds, reading it whole, changing 64
    // bytes and writing it back at the same length. The beginning of the file must stay intact, or
    // the refusal would be about its kind and not about damage.
    return [name](const std::filesystem::path& data) {
        const auto file = data / name;
        std::string bytes = file_bytes(file);
        // Takes the page size as 4096. A file of 12288 bytes gives 8192, so bytes 8192 to 8255 are
        // changed. The file must hold more than one page, both to keep the first one whole and to
        // keep this unsigned subtraction from wrapping.
        const size_t last_page = bytes.size() - 4096;
        // XOR with a mask that is not zero changes each of the 64 bytes whatever it held, which
        // writing a constant would not ensure.
        for (size_t i = last_page; i < last_page + 64; i++) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        write_scenario(data, name, bytes);
    };
}

// Built once, at the first call, and then shared by reference. A new row belongs in the group for
// its kind of input, and its name should be unique, as the name is what a failure shows.
const std::vector<bad_case>& cases() {
    static const std::vector<bad_case> all = {
        /* the scenario itself: nothing runs */
        {"unknown command", board("", "frobnicate 1\n"), {"bad.scn:7: ", "expected a command", "found \"frobnicate\""}},
        {"channel range backwards", "channels 5-2\nload QUELLANS\n",
         {"bad.scn:1: ", "expected a channel number or a range", "found \"5-2\""}},
        {"channel past 65535", "channels 65530-65536\nload QUELLANS\n",
         {"bad.scn:1: ", "within 0..65535", "found \"65530-65536\""}},
        {"channel given twice", "channels 1-3 2\nload QUELLANS\n",
         {"bad.scn:1: ", "expected each channel once", "found channel 2 again"}},
        {"channel not declared", board("", "logon ALICE 9\n"),
         {"bad.scn:7: ", "expected a channel number that the channels line declares", "found \"9\""}},
        {"no channels line", "load QUELLANS\n", {"bad.scn:1: ", "expected a channels line", "found \"load QUELLANS\""}},
        {"impossible date", "clock 2024-02-30 10:00:00\nchannels 1\nload QUELLANS\n",
         {"bad.scn:1: ", "expected a real date and time", "found \"2024-02-30 10:00:00\""}},
        {"hour 24", board("", "until 24:00:00\n"), {"bad.scn:7: ", "expected a time of day HH:MM:SS", "found \"24:00:00\""}},
        {"one-digit hour", board("daily-at 7:00:00\n"), {"bad.scn:6: ", "expected a time of day HH:MM:SS", "found \"7:00:00\""}},
        {"clock set back", board("", "until 2024-01-15 17:00:00\n"),
         {"bad.scn:7: ", "expected a time at or after the clock", "found \"2024-01-15 17:00:00\""}},
        {"negative wait", board("", "wait -1\n"), {"bad.scn:7: ", "expected a number of seconds", "found \"-1\""}},
        {"flag word not hex", board("account DAVE flags 0xG1\n"),
         {"bad.scn:6: ", "expected a 32-bit flag word in hex", "found \"0xG1\""}},
        {"user-ID of 30 characters", board("account ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\n"),
         {"bad.scn:6: ", "expected a user-ID", "found \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\""}},
        {"user without an account", board("", "logon MALLORY 1\n"),
         {"bad.scn:7: ", "expected a user-ID that an account line declares", "found \"MALLORY\""}},
        {"option value not TOML", board("option 15 one\n"),
         {"bad.scn:6: ", "expected a TOML text, integer or boolean for option 15", "found \"one\""}},
        {"setup after the load", board("", "option 15 1\n"),
         {"bad.scn:7: ", "expected a command of the run", "found \"option\""}},
        {"config file missing", board("config nothere.mcv\n"),
         {"bad.scn:6: ", "expected an option/message file", "nothere.mcv"}},

        /* the sysop's option file: the host stops during the load */
        {"text for a number", board(""), {"bad.scn:6: load QUELLANS: ", "quellans.mcv: option 15: ",
                                          "expected a whole number from 0 to 255", "found a text \"one\""},
         sysop_options("15 = 1", "15 = \"one\"")},
        {"poll interval below its bound", board(""),
         {"quellans.mcv: option 16: ", "expected a whole number from 20 to 300", "found 5"},
         sysop_options("16 = 60", "16 = 5")},
        {"delay period above its bound", board(""),
         {"quellans.mcv: option 23: ", "expected a whole number from 0 to 7200", "found 7201"},
         sysop_options("23 = 1800", "23 = 7201")},
        {"channel above its bound", board(""),
         {"quellans.mcv: option 17: ", "expected a whole number from 0 to 255", "found 256"},
         sysop_options("17 = 1", "17 = 256")},
        {"number for yes/no", board(""), {"quellans.mcv: option 20: ", "expected yes or no", "found 1"},
         sysop_options("20 = true", "20 = 1")},
        {"fraction for a number", board(""), {"quellans.mcv: option 23: ", "expected a whole number", "found 1.5"},
         sysop_options("23 = 1800", "23 = 1.5")},
        {"list for a text", board(""), {"quellans.mcv: option 2: ", "expected a text", "found a list"},
         sysop_options("2  = \"EXEMPT\"", "2 = [\"EXEMPT\"]")},
        {"hour 25 in a window time", board(""),
         {"quellans.mcv: option 24: ", "expected a time of day HH:MM:SS", "found \"25:00:00\""},
         sysop_options("24 = \"17:00:00\"", "24 = \"25:00:00\"")},
        {"window time not quoted", board(""),
         {"quellans.mcv: option 24: ", "expected a text", "found a time 17:00:00"},
         sysop_options("24 = \"17:00:00\"", "24 = 17:00:00")},
        {"window time without seconds", board(""),
         {"quellans.mcv: option 25: ", "expected a time of day HH:MM:SS", "found \"01:00\""},
         sysop_options("25 = \"01:00:00\"", "25 = \"01:00\"")},
        {"option missing", board(""), {"quellans.mcv: option 18: ", "expected a whole number from ", "found no such option"}, sysop_options("18 = 8", "")},
        {"broken TOML", board(""), {"quellans.mcv:", "not valid TOML"}, sysop_options("19 = 60", "19 = ")},
        {"message not a text", board(""), {"quellans.mcv: message 34: ", "expected a text", "found 35"},
         sysop_options("[messages]", "[messages]\n34 = 35")},
        {"unknown table", board(""), {"quellans.mcv:", "expected [options] or [messages]", "found \"extra\""},
         sysop_options("[messages]", "[extra]\n1 = 1\n[messages]")},

        /* a scenario's override of an option, checked by the same readers */
        {"override below its bound", board("option 19 9\n"),
         {"bad.scn:6: option 19: ", "expected a whole number from 10 to 120", "found 9"}},
        {"override with a bad time", board("option 24 \"6:00:00\"\n"),
         {"bad.scn:6: option 24: ", "expected a time of day HH:MM:SS", "found \"6:00:00\""}},

        /* data files that are not ours: refused and left as they were */
        {"quellans.dat of text", board(""), {"load QUELLANS: ", "quellans.dat: ", "not a keyed data file"},
         data_file("quellans.dat", "ALICE 01/15/24 18:00:30\n")},
        {"quellans.dat of another program", board(""),
         {"quellans.dat: ", "not a keyed data file", "a database of another kind"},
         database("quellans.dat", "CREATE TABLE bumps(user TEXT); INSERT INTO bumps VALUES ('ALICE');")},
        {"quellans.dat with records of 302 bytes", board(""),
         {"quellans.dat: ", "records of 302 bytes, not 34"},
         database("quellans.dat", std::string(keyed_schema) + "INSERT INTO keyed_meta VALUES (302);")},
        {"quellans.dat cut short", board(""), {"quellans.dat: "}, cut_short("quellans.dat", 4096)},
        {"quellans.dat damaged inside", board(""),
         {"quellans.dat: ", "expected an undamaged keyed data file", "found damage"}, damaged_records("quellans.dat")},
        {"accounts.dat of another program", board(""), {"accounts.dat: ", "a database of another kind"},
         database("accounts.dat", "CREATE TABLE users(name TEXT);")},
        {"description without a name", board(""), {"QUELLANS.MDF: name: missing"},
         data_file("QUELLANS.MDF", "title = \"Quellan\"\n")},
        {"description name not a text", board(""), {"QUELLANS.MDF: name: ", "expected a text", "found 7"},
         data_file("QUELLANS.MDF", "name = 7\n")},
    };
    return all;
}

// The checks are EXPECT and not ASSERT, so one failing row does not hide the rows after it.
TEST(BadInputTable, EachStopsWithOneLineNamingItAndLeavesTheDataDirectoryAsItWas) {
    const auto folder = fresh_folder("bad-input");
    int n = 0;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // A directory for each row, data1, data2 and so on, so that a file broken for one row
        // cannot reach the next.
        const auto data = folder / ("data" + std::to_string(++n));
        fill_data_dir(data);
        // Calling an empty std::function throws, so rows without a prepare step are skipped here.
        if (c.prepare) c.prepare(data);
        // Taken after prepare, so the broken file is itself among those that must come through
        // unchanged.
        const auto before = snapshot(data);
        // Lies beside the data directories, not inside one, and so stays out of the snapshot. Each
        // row overwrites the one before.
        const auto scenario = write_scenario(folder, "bad.scn", c.scenario);

        const auto done = run_quellans(scenario, data);
        EXPECT_EQ(done.status, 2);
        EXPECT_TRUE(one_line(done.err)) << done.err;
        EXPECT_EQ(done.out, "");
        // The place in the line from which the next fragment is sought; it only moves forward.
        size_t at = 0;
        for (const auto& part : c.says) {
            const auto found = done.err.find(part, at);
            EXPECT_NE(found, std::string::npos) << "\"" << part << "\" in order in: " << done.err;
            // A fragment that is not found leaves the place alone, so the later ones are still
            // sought from the last match and reported on their own.
            if (found != std::string::npos) at = found + part.size();
        }
        // The line opens with the scenario's full path even when the fault is in another file: for
        // option 15 it runs from bad.scn:6 through the load command to quellans.mcv.
        EXPECT_TRUE(done.err.starts_with(scenario.string() + ":")) << done.err;
        EXPECT_EQ(snapshot(data), before);
    }
}

}  // namespace
}  // namespace wgs::testing
