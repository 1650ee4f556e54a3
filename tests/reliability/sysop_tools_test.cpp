/*
** The sysop's tools on a board an evening has left: `check` judges an
** option file by the module's own start-up and writes nothing; `delay list`
** shows each bumped caller's delay as the module reckons it; `delay lift`
** forgives one, audited, so that his next call goes through.
*/
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quellans_board.h"

namespace wgs::testing {
namespace {

/* The evening of fill_data_dir bumps ALICE at 18:00:30. */
const char* const bumped_line = "ALICE bumped 01/15/24 18:00:30, ";

finished wgserver_on(const std::filesystem::path& data, std::vector<std::string> args) {
    for (const char* flag : {"--data", "--modules"}) args.push_back(flag), args.push_back(flag[2] == 'd' ? data.string() : QUELLAN_MODULES_DIR);
    return run_wgserver(args);
}

/* A data folder of its own for each case: the evening's files, and the
** sysop's copy of the option file when one is given. */
std::filesystem::path evening_data(const std::filesystem::path& folder, int n, const std::string& sysop_copy) {
    const auto data = folder / ("data" + std::to_string(n));
    fill_data_dir(data);
    if (!sysop_copy.empty()) write_scenario(data, "quellans.mcv", sysop_copy);
    return data;
}

TEST(Check, JudgesTheFileTheHostWouldLoadAndWritesNothing) {
    struct check_case {
        const char* name;
        std::string sysop_copy;   /* quellans.mcv in the data folder; empty: none */
        int status;
        std::string says;         /* FILE stands for the file checked */
    };
    const check_case cases[] = {
        {"the shipped file", "", 0, "FILE: QUELLANS starts with these settings"},
        {"the sysop's good copy", edited_options("19 = 60", "19 = 30"), 0, "FILE: QUELLANS starts with these settings"},
        {"a value out of bounds", edited_options("16 = 60", "16 = 10"), 2,
         "FILE: option 16: expected a whole number from 20 to 300, found 10"},
        {"a missing option", edited_options("27 = true", ""), 2, "FILE: option 27: expected yes or no (true/false), found no such option"},
        {"a reserve that leaves no threshold", edited_options("15 = 1", "15 = 8"), 2,
         "FILE: QUELLANS starts inert, as its audit entry \"Orvimax Quellan Config Error: Your settings will not allow "
         "DEMOs to be bumped\" says: the reserve (option 15) is as large as the guarded lines (options 17 and 18) or "
         "larger, so it will never poll, warn, bump or delay anyone"},
    };
    const auto folder = fresh_folder("check");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = evening_data(folder, ++n, c.sysop_copy);
        const auto file = c.sysop_copy.empty() ? std::filesystem::path(QUELLAN_MODULES_DIR) / "quellans.mcv" : data / "quellans.mcv";
        const auto before = snapshot(data);

        const auto done = wgserver_on(data, {"check"});
        EXPECT_EQ(done.status, c.status);
        std::string says = c.says;
        says.replace(says.find("FILE"), 4, file.string());
        EXPECT_EQ((c.status == 0 ? done.out : done.err), says + "\n");
        EXPECT_EQ((c.status == 0 ? done.err : done.out), "");
        EXPECT_EQ(snapshot(data), before);

        /* named on the command line, the same file gets the same verdict */
        const auto named = wgserver_on(folder, {"check", file.string()});
        EXPECT_EQ(named.status, done.status);
        EXPECT_EQ(named.out + named.err, done.out + done.err);
    }
}

/* The start-up writes the event log's start entry; a check writes it in its
** own folder even when the log is named by a full path. */
TEST(Check, WritesNoEventLogNamedByAFullPath) {
    const auto folder = fresh_folder("check-log");
    const auto log = folder / "elsewhere.log";
    const auto file = write_scenario(folder, "full-path.mcv",
                                     edited_options("28 = \"quellans.log\"", "28 = \"" + log.string() + "\""));
    const auto done = wgserver_on(folder / "data", {"check", file.string()});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(folder / "data"));
}

TEST(DelayList, ShowsEachDelayAsTheModuleReckonsIt) {
    struct list_case {
        const char* name;
        std::string sysop_copy;   /* quellans.mcv in the data folder; empty: the shipped one */
        const char* at;
        std::string says;
    };
    const list_case cases[] = {
        {"half an hour, not over", "", "2024-01-15 18:10:00", "delayed until 01/15/24 18:30:30"},
        {"its last second", "", "2024-01-15 18:30:29", "delayed until 01/15/24 18:30:30"},
        {"at its end", "", "2024-01-15 18:30:30", "free since 01/15/24 18:30:30"},
        {"a day later", "", "2024-01-16 18:10:00", "free since 01/15/24 18:30:30"},
        {"the sysop's period, an odd second dropped", edited_options("23 = 1800", "23 = 601"), "2024-01-15 18:10:00",
         "delayed until 01/15/24 18:10:30"},
    };
    const auto folder = fresh_folder("delay-list");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = evening_data(folder, ++n, c.sysop_copy);
        const auto before = snapshot(data);
        const auto done = wgserver_on(data, {"delay", "list", "--at", c.at});
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(done.out, bumped_line + c.says + "\n");
        EXPECT_EQ(snapshot(data), before);
    }
}

TEST(DelayList, AnEmptyOrStrangeBumpedFileIsListedOrRefusedAsDatDoes) {
    const auto folder = fresh_folder("delay-list-files");
    const auto data = folder / "data";
    fill_data_dir(data);
    write_scenario(data, "quellans.dat", "");
    auto done = wgserver_on(data, {"delay", "list"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(run_wgserver({"dat", (data / "quellans.dat").string()}).out, "");

    std::filesystem::copy_file(data / "accounts.dat", data / "quellans.dat", std::filesystem::copy_options::overwrite_existing);
    const auto before = snapshot(data);
    done = wgserver_on(data, {"delay", "list"});
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.err, (data / "quellans.dat").string() + ": expected records of 34 bytes, found records of 302\n");
    EXPECT_EQ(snapshot(data), before);
}

TEST(DelayLift, RemovesTheRecordAuditsItAndLetsHimBackOn) {
    const auto folder = fresh_folder("delay-lift");
    const auto data = folder / "data", kept = folder / "kept";
    fill_data_dir(data);
    std::filesystem::copy(data, kept);
    const auto before = snapshot(data);
    /* ten minutes after her bump, on a guarded line */
    const auto callback = write_scenario(folder, "callback.scn",
                                         "clock 2024-01-15 18:10:00\nchannels 1-3\naccount ALICE keys DEMO\n"
                                         "load QUELLANS\nlogon ALICE 1\n");
    const auto refused = run_quellans(callback, kept);
    EXPECT_NE(refused.out.find("refused      1  ALICE         by vector"), std::string::npos) << refused.out;

    const auto lifted = wgserver_on(data, {"delay", "lift", "ALICE"});
    EXPECT_EQ(lifted.status, 0) << lifted.err;
    EXPECT_EQ(lifted.out, "ALICE: delay lifted (bumped 01/15/24 18:00:30)\n");
    EXPECT_EQ(run_wgserver({"dat", (data / "quellans.dat").string()}).out, "");

    /* audit.log gained one entry, and nothing changed but it and the bumped-user file */
    auto after = snapshot(data), unlifted = before;
    const std::string& old_audit = unlifted["audit.log"];
    EXPECT_EQ(after["audit.log"].substr(0, old_audit.size()), old_audit);
    const std::string added = after["audit.log"].substr(old_audit.size());
    ASSERT_GT(added.size(), 17u);
    EXPECT_EQ(added.substr(17), "\twgserver delay lifted\tUser-ID: ALICE, bumped 01/15/24 18:00:30\n") << added;
    for (auto* files : {&after, &unlifted})
        for (const char* changed : {"audit.log", "quellans.dat", "quellans.dat-wal", "quellans.dat-shm"}) files->erase(changed);
    EXPECT_EQ(after, unlifted);

    /* a second lift finds nothing, says so and changes nothing */
    const auto lifted_once = snapshot(data);
    const auto again = wgserver_on(data, {"delay", "lift", "ALICE"});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, (data / "quellans.dat").string() + ": expected a user-ID with a record, found \"ALICE\"\n");
    EXPECT_EQ(snapshot(data), lifted_once);

    /* the same call-back is let in once her delay is lifted */
    const auto run = run_quellans(callback, data);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("logon        1  ALICE"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("refused"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace wgs::testing
