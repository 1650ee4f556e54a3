/*
** `wgserver report` on the file a simulated run's module wrote, checked
** against the tests' own reading of it; and its faults as the sysop sees
** them.
*/
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "report_lines.h"
#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

using wgs::testing::fresh_folder;
using wgs::testing::run_wgserver;

/* The tables of the last report in `wgserver report`'s text, by table and
** category key; each row's total checked on the way. */
std::map<std::string, std::map<std::string, sim::testing::slot_row>> last_report_shown(const std::string& text) {
    // The leading line break makes the match start a line. If nothing is found, npos + 1 wraps to
    // 0 and the text is read from its beginning, after the failure has been recorded.
    const size_t last = text.rfind("\nReport of ");
    EXPECT_NE(last, std::string::npos) << text;
    std::istringstream in(text.substr(last + 1));
    std::map<std::string, std::map<std::string, sim::testing::slot_row>> tables;
    std::string table, line;
    // Drops the title line, so the loop starts with what follows it.
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // The row of slot names opens a table, and its first word is the table's name; the rows
        // below go under that name until the next such row.
        if (line.find("06-12") != std::string::npos) {
            table = line.substr(0, line.find(' '));
            continue;
        }
        // The key fills the first 13 columns. For "KEY2" the last character that is not a space is
        // at 3, so 4 characters are kept; an all-blank key gives npos + 1 = 0 and stays empty.
        const std::string key = line.substr(0, 13).substr(0, line.find_last_not_of(' ', 12) + 1);
        std::istringstream counts(line.substr(13));
        sim::testing::slot_row row{};
        uint64_t sum = 0, total = 0;
        for (uint64_t& n : row) {
            counts >> n;
            sum += n;
        }
        counts >> total;
        // This also holds for the total row, whose last figure must be the sum of its slots.
        EXPECT_EQ(total, sum) << line;
        // The total row belongs to the shown text alone, so it is kept out of the tables compared
        // with the file.
        if (key != "total") tables[table][key] = row;
    }
    return tables;
}

TEST(WgserverReport, ShowsTheTablesTheModuleWrote) {
    const auto data = fresh_folder("report-of-a-run");
    const auto run = run_wgserver({"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--days", "2",
                                   "--data", data.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shown = run_wgserver({"report", (data / "quellans.rpt").string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out.find((data / "quellans.rpt").string() + ": 2 daily reports, the first of 06/03/97, the last "
                                                                "of 06/03/97\n"),
              0u) << shown.out;
    const auto tables = last_report_shown(shown.out);
    // Two separate readings meet here: the printed text parsed above and the module's file read by
    // the simulator's test support.
    EXPECT_EQ(tables, sim::testing::last_report(data / "quellans.rpt"));
    // Slot 4 is the column headed 20. A count there shows that the run did bump guests, so the
    // comparison was not one of zeros alone.
    EXPECT_GT(tables.at("BUMPS").at("GUEST")[4], 0u);
}

TEST(WgserverReport, ABadFileOrPageIsOneLineStatus2AndNothingIsLost) {
    const auto folder = fresh_folder("report-faults");
    const auto bad = folder / "bad.rpt";
    std::ofstream(bad) << report::testing::block("06/13/26-06/14/26", "LOGONS").substr(1);
    const auto good = folder / "good.rpt";
    std::ofstream(good) << report::testing::block("06/13/26-06/14/26", "LOGONS");
    const auto page = folder / "page.html";
    std::ofstream(page) << "an earlier page";

    struct fault {
        std::vector<std::string> args;
        std::string err;
    };
    // One fault for each stage: the text of the report, opening it, and writing the page from a
    // good one.
    const fault faults[] = {
        {{"report", bad.string(), "--html", page.string()},
         bad.string() + ":1: expected the rule that starts a table (80 dashes), found"},
        {{"report", (folder / "none.rpt").string()}, (folder / "none.rpt").string() + ": cannot read: No such file or directory"},
        {{"report", good.string(), "--html", (folder / "no-such-folder" / "p.html").string()},
         (folder / "no-such-folder" / "p.html").string() + ": cannot write the page: "},
    };
    for (const fault& f : faults) {
        const auto done = run_wgserver(f.args);
        EXPECT_EQ(done.status, 2) << done.err;
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err.find(f.err), 0u) << done.err;
        // The only line break is the last character, so the fault is one whole line.
        EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << done.err;
    }
    // The first case named this page as its output, but the report failed to read, so the page
    // must not have been touched.
    EXPECT_EQ(wgs::testing::file_bytes(page), "an earlier page");
    // The three are bad.rpt, good.rpt and page.html: no half-written page is left behind.
    EXPECT_EQ(wgs::testing::snapshot(folder).size(), 3u);
}

}  // namespace
