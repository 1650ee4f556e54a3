/*
 * Checks the reader of activity reports and the text and page made from what it reads. Tests build
 * the file's text from generated blocks, write it to a scratch folder and read it back, then look
 * at the reports themselves or at a view of them. Because a block's counts follow from row, slot
 * and base, the expected figures can be worked out by hand. Faulty files are made by changing one
 * line of a good block, and the message must name that line.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "report/activity_report_file.h"
#include "report/report_views.h"
#include "report_lines.h"
#include "runtime/host_runtime.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using report::testing::block;

class ReportReader : public ::testing::Test {
protected:
    // Each call overwrites the same file, so a test reads one text before it writes the next.
    // Binary mode keeps the line ends as they were built, which matters as the reader checks line
    // lengths.
    std::filesystem::path file_with(const std::string& text) {
        const auto file = scratch_.path() / "quellans.rpt";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }
    // The test framework makes a new fixture for each test, so no test sees another's file.
    qtest::scratch_dir scratch_;
};

TEST_F(ReportReader, ReadsEachDailyCallsTablesAsOneReport) {
    const std::string day1 = block("06/13/26-06/14/26", "LOGONS", 0, {"DEMO", "", "A KEY WITH B"}) +
                             block("06/13/26-06/14/26", "DELAYS", 7);
    const std::string day2 = block("06/14/26-06/15/26", "LOGONS", 1) + block("06/14/26-06/15/26", "DELAYS", 8);
    // Its dates are those of day2, so the dates alone cannot part the two; a second LOGONS table
    // under the same dates has to start a new report.
    const std::string again = block("06/14/26-06/15/26", "LOGONS", 2);   /* a second daily call that day */
    const auto reports = report::read_activity_report(file_with(day1 + day2 + again));

    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].from, "06/13/26");
    EXPECT_EQ(reports[0].to, "06/14/26");
    ASSERT_EQ(reports[0].tables.size(), 2u);
    EXPECT_EQ(reports[0].tables[0].kind, report::logons);
    EXPECT_EQ(reports[0].tables[1].kind, report::delays);
    EXPECT_EQ(reports[0].tables[0].rows[0].name, "DEMO");
    // A row with a blank name is kept, so the later rows stay in their places.
    EXPECT_EQ(reports[0].tables[0].rows[1].name, "");
    EXPECT_EQ(reports[0].tables[0].rows[2].name, "A KEY WITH B");
    // Row 3, slot 10, base 7: 3 * 100 + 10 + 7 = 317.
    EXPECT_EQ(reports[0].tables[1].rows[3].counts[10], 317u);
    EXPECT_EQ(reports[1].tables[0].rows[9].counts[0], 901u);
    ASSERT_EQ(reports[2].tables.size(), 1u);
    // Row 0, slot 4, base 2: 0 * 100 + 4 + 2 = 6, which shows that this is the third block and not
    // day2's, where the count would be 5.
    EXPECT_EQ(reports[2].tables[0].rows[0].counts[4], 6u);
}

TEST_F(ReportReader, TheTextAddsTheTotalsOfEachRowAndSlot) {
    const auto reports = report::read_activity_report(file_with(block("06/13/26-06/14/26", "BUMPS")));
    const std::string text = report::report_text("r", reports);
    /* KEY2: 200 + 201 + ... + 210; the slot 06-12 over the rows: 0 + 100 + ... + 900. */
    EXPECT_NE(text.find("\nKEY2         200    201    202    203    204    205    206    207    208    209    210    2255\n"),
              std::string::npos) << text;
    // In the second slot each of the ten rows has one more than in the first: 4500 + 10 = 4510.
    EXPECT_NE(text.find("\ntotal        4500   4510   "), std::string::npos) << text;
    EXPECT_NE(text.find("\nReport of 06/13/26-06/14/26\n\nBUMPS        06-12  "), std::string::npos) << text;
}

/* A run that ends on the day of a daily call writes a second report with
** the same dates: the page names each by the order it was written. */
TEST_F(ReportReader, ThePageTellsApartTwoReportsOfOneDay) {
    const auto reports = report::read_activity_report(file_with(
        block("06/06/97-06/07/97", "LOGONS") + block("06/07/97-06/08/97", "LOGONS") + block("06/07/97-06/08/97", "LOGONS")));
    const std::string page = report::report_page("r", reports).document();
    // The "<" right after the first title shows that a report alone on its dates gets no ordinal.
    // The short quoted names use the closing date, so the report of 06/06/97-06/07/97 is
    // "06/07/97".
    for (const char* shown : {"Report of 06/06/97-06/07/97<", "Report of 06/07/97-06/08/97 (1st that day)<",
                              "Report of 06/07/97-06/08/97 (2nd that day)<", "\"06/07/97\"",
                              "\"06/08/97 (1st that day)\"", "\"06/08/97 (2nd that day)\""})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

/* Each fault is one line naming the file, the line and what was found. */
TEST_F(ReportReader, EachFaultNamesTheLine) {
    const std::string good = block("06/13/26-06/14/26", "LOGONS");
    const auto line = [&](int n) {   /* line n (from 1) of the good block, without its end */
        size_t at = 0;
        for (int i = 1; i < n; i++) at = good.find('\n', at) + 1;
        return std::pair{at, good.find('\n', at) - at};
    };
    // Works on a copy, so each case has just one changed line.
    const auto with_line = [&](int n, const std::string& to) {
        const auto [at, length] = line(n);
        return std::string(good).replace(at, length, to);
    };
    struct bad_case {
        std::string text, message;
    };
    const std::string row = good.substr(line(5).first, line(5).second);
    const bad_case cases[] = {
        {with_line(1, std::string(79, '-')), ":1: expected the rule that starts a table (80 dashes), found \"-----"},
        {with_line(2, "06/13/26-06/14/26 Orvimax Quellan Activity Report: LOGINS"),
         ":2: expected a title \"MM/DD/YY-MM/DD/YY Orvimax Quellan Activity Report: TABLE\", found \"06/13/26"},
        {with_line(3, "06-12 13-15"), ":3: expected the row of time slots, found \"06-12 13-15\""},
        {with_line(5, row.substr(0, 78)), ":5: expected a row of a category key and 11 counts (79 characters)"},
        {with_line(5, std::string(row).replace(13 + 6 * 4, 6, "65536 ")),
         ":5: expected a count from 0 to 65535 in column 20, found \"65536 \""},
        {with_line(5, std::string(row).replace(13, 6, " 1    ")),
         ":5: expected a count from 0 to 65535 in column 06-12, found \" 1    \""},
        {with_line(5, std::string(row).replace(13, 6, "1\t    ")),
         ":5: expected a count from 0 to 65535 in column 06-12, found \"1\\t    \""},
        {good.substr(0, line(10).first), ":10: expected a row of a category key and 11 counts (79 characters), "
                                         "found the end of the file"},
        {good + "\n", ":14: expected the rule that starts a table (80 dashes), found \"\""},
        {"", ": expected a daily activity report, found an empty file"},
    };
    for (const bad_case& c : cases) {
        const auto file = file_with(c.text);
        try {
            report::read_activity_report(file);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const wgs::bad_input& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.find(file.string() + c.message), 0u) << what;
            // Text quoted from the file must not break the line either; a tab, for one, is shown
            // as \t.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// A folder is told apart from a file that is not there. The whole message is compared here, not
// just its beginning.
TEST_F(ReportReader, AMissingFileOrAFolderIsOneLine) {
    for (const auto& [path, message] :
         {std::pair{scratch_.path() / "none.rpt", ": cannot read: No such file or directory"},
          std::pair{scratch_.path(), ": expected a daily activity report, found a folder"}}) {
        try {
            report::read_activity_report(path);
            ADD_FAILURE() << path;
        } catch (const wgs::bad_input& e) {
            EXPECT_EQ(std::string(e.what()), path.string() + message);
        }
    }
}

}  // namespace
