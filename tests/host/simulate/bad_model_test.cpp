/*
** Bad input to `wgserver simulate`: one line on standard error naming what
** is wrong, exit status 2, and nothing already on disk touched.
*/
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

using wgs::testing::run_wgserver;

// One command line that must be refused, and the part of the error text that tells its fault from
// the others.
struct bad_run {
    std::vector<std::string> args;   /* after "simulate" */
    std::string message;             /* within the one line */
};

TEST(SimulateBadInput, OneLineAndStatusTwo) {
    // A model used in the rows about options, so that the complaint expected there is about the
    // option and not the model.
    const std::string model = sim::testing::model_path("busy-all-day.toml").string();
    // The limits are tried just past their edge where that is cheap: 15=0..1000 is 1001 values
    // against 1000, and guest=101 is one over 100. Two sweeps of 40 values each pass their own
    // limit, but their grid is 40 x 40 = 1600 runs. A message that quotes the model's path is put
    // together from the same string that is passed as the argument.
    const bad_run cases[] = {
        {{sim::testing::model_path("not-toml.toml").string()}, "not-toml.toml:4: not valid TOML"},
        {{sim::testing::model_path("nul-byte.toml").string()}, "nul-byte.toml:2: not valid TOML"},
        {{sim::testing::model_path("bad-sd.toml").string()}, "bad-sd.toml:7: call_length: \"sd\" belongs to a lognormal"},
        {{sim::testing::model_path("bad-option.toml").string()}, "option 15: expected a whole number from 0 to 255, found a text \"two\""},
        {{sim::testing::model_path("missing-option-file.toml").string()}, "missing.mcv: cannot read"},
        {{sim::testing::model_path("past-last-date.toml").string()}, "run past 12/31/07, the last day the host's dates hold"},
        {{sim::testing::model_path("no-such-model.toml").string()}, "no-such-model.toml: cannot read"},
        {{sim::testing::model_path("").string()}, "cannot read: Is a directory"},
        {{model, "--days", "0"}, "--days: expected a whole number from 1 to 3660, found 0"},
        {{model, "--days", "ten"}, "--days"},
        {{model, "--transcript", "/no/such/folder/t.txt"}, "/no/such/folder/t.txt: cannot write the transcript"},
        {{model, "--record", "/no/such/folder/r.scn"}, "/no/such/folder/r.scn: cannot write"},
        {{model, "--sweep", "15=1..2", "--record", "r.scn"},
         "--sweep: expected alone or with --days, --seed, --durable, --jobs and --html, found --record as well"},
        {{}, "MODEL is required"},
        {{model, "--sweep", "15"}, "--sweep: expected OPTION=A..B or OPTION=A..B:STEP in whole numbers (32 bits), found \"15\""},
        {{model, "--sweep", "15=1..x"}, "--sweep: expected OPTION=A..B or OPTION=A..B:STEP in whole numbers (32 bits), found \"15=1..x\""},
        {{model, "--sweep", "15=5..1"}, "--sweep: expected A no greater than B, found \"15=5..1\""},
        {{model, "--sweep", "15=1..5:0"}, "--sweep: expected a STEP of 1 or more, found \"15=1..5:0\""},
        {{model, "--sweep", "0=1..2"}, "--sweep: expected an option number from 1 to 32767, found \"0=1..2\""},
        {{model, "--sweep", "15=0..1000"}, "--sweep: expected at most 1000 values, found \"15=0..1000\""},
        {{model, "--sweep", "15=1..40", "--sweep", "23=1..40"}, "--sweep: expected at most 1000 runs in all, found a grid of 1600"},
        {{model, "--sweep", "15=1..2", "--sweep", "15=3..4"}, "--sweep: expected two different options, found option 15 twice"},
        {{model, "--sweep", "15=1..2", "--sweep", "16=1..2", "--sweep", "17=1..2"},
         "--sweep: expected one option, or two for a grid, found 3 options"},
        {{model, "--sweep", "15=255..256"}, "option 15: expected a whole number from 0 to 255, found 256"},
        {{model, "--sweep", "15=1..2", "--data", "somewhere"},
         "--sweep: expected alone or with --days, --seed, --durable, --jobs and --html, found --data as well"},
        {{model, "--sweep", "15=1..2", "--jobs", "0"}, "--jobs: expected a whole number from 1 to 1024, found 0"},
        {{model, "--target-blocked", "guest"}, "--target-blocked: expected GROUP=PERCENT, found \"guest\""},
        {{model, "--target-blocked", "nobody=1"},
         "--target-blocked: expected a group of " + model + " (guest, member, newbie, staff, robot), found \"nobody=1\""},
        {{model, "--target-blocked", "guest=101"}, "--target-blocked: expected a PERCENT from 0 to 100, found \"guest=101\""},
        {{model, "--target-blocked", "guest=1", "--sweep", "15=1..2"},
         "--target-blocked: expected alone or with --days, --seed, --durable, --jobs and --html, found --sweep as well"},
        {{model, "--target-blocked", "guest=1", "--no-module"},
         "--target-blocked: expected alone or with --days, --seed, --durable, --jobs and --html, found --no-module as well"},
    };
    for (const bad_run& c : cases) {
        std::vector<std::string> args = {"simulate"};
        // The subcommand goes first; the row with no arguments runs it bare and is told that MODEL
        // is required.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_wgserver(args);
        // Names the row in any failure below, since all rows share these checks.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, 2);
        // Searched for and not compared whole, because the line may also hold paths that differ
        // from one machine to another.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Has to stop the test here: on an empty string size() - 1 wraps round to npos, which is
        // also what find gives, so the next check would pass with nothing printed.
        ASSERT_FALSE(run.err.empty());
        // The first line feed is also the last character, so there is exactly one line and it is
        // ended.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        // The complaint belongs on standard error alone; a script that reads the summary gets
        // nothing.
        EXPECT_EQ(run.out, "");
    }
}

/* A folder that holds files may be a live board's: it is left as it is. */
TEST(SimulateBadInput, ADataFolderWithFilesIsRefusedAndLeftAlone) {
    // The folder has to exist and hold a file before the run, as it is the file that makes the run
    // refuse it.
    const auto data = wgs::testing::fresh_folder("kept");
    {
        std::FILE* f = std::fopen((data / "quellans.dat").c_str(), "w");
        // Ends the test if the file can't be made, before fputs is given a null pointer.
        ASSERT_NE(f, nullptr);
        std::fputs("a live board's bumped users", f);
        // Closing flushes the text to the file, so that both the snapshot and the program see it
        // there.
        std::fclose(f);
    }
    // Taken after the file is written and before the run, so that a difference later can only come
    // from the run.
    const auto before = wgs::testing::snapshot(data);
    const auto run =
        run_wgserver({"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--data", data.string()});
    EXPECT_EQ(run.status, 2);
    // Status 2 is shared by other bad input, so the text is checked to show that the folder was
    // the reason.
    EXPECT_NE(run.err.find("expected an empty data folder"), std::string::npos) << run.err;
    // Refusing is not enough: the folder must also be the same as before.
    EXPECT_EQ(wgs::testing::snapshot(data), before);
}

}  // namespace
