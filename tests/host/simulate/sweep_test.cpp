/*
** --sweep and --target-blocked: each run of a sweep is the run of the model
** with that value, in the order asked, whatever the number of runs at once;
** the reserve found is the smallest the runs show meeting the target.
*/
#include <cstdio>
#include <numeric>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

using wgs::testing::run_wgserver;

// The names mark where a table row's values end and its counts begin. Their number is also the
// number of rows each run prints, so row 5 is the first of the second run.
const std::vector<std::string> busy_groups = {"guest", "member", "newbie", "staff", "robot"};

struct swept_row {
    std::vector<long> values;   /* the swept options' */
    int threshold = 0;
    std::string group;
    uint64_t calls = 0, blocked = 0, bumps = 0, refused = 0;
};

/* A run's first row has its values and threshold before the group; the
** rows of its other groups start with the group. */
std::vector<swept_row> sweep_rows(const std::string& out, size_t options) {
    // Reads the printed sweep table back, one entry per run and group. The table starts at the
    // line that begins with "option ".
    std::vector<swept_row> rows;
    std::istringstream lines(out.substr(out.find("\noption ") + 1));
    std::string line;
    std::getline(lines, line);   /* the heading */
    // Kept outside the loop on purpose: a row that starts with its group takes the values and
    // threshold left here by the run's first row.
    swept_row run;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
        const auto group = std::find_first_of(words.begin(), words.end(), busy_groups.begin(), busy_groups.end());
        EXPECT_NE(group, words.end()) << line;
        // EXPECT only records the failure, so the loop must end here itself; without a group the
        // word indexes below would run past the end.
        if (group == words.end()) break;
        const size_t at = size_t(group - words.begin());
        // In a run's first row the group follows the option values and the threshold: with one
        // option it is word 2, with two options word 3. In the other rows it is word 0.
        if (at > 0) {
            EXPECT_EQ(at, options + 1) << line;
            run.values.clear();
            for (size_t i = 0; i < options; i++) run.values.push_back(std::stol(words[i]));
            run.threshold = std::stoi(words[options]);
        }
        // The last word read is at + 5, so the row needs at least at + 6 words. The word at + 3 is
        // not used.
        EXPECT_GE(words.size(), at + 6) << line;
        run.group = words[at];
        run.calls = std::stoull(words[at + 1]);
        run.blocked = std::stoull(words[at + 2]);
        run.bumps = std::stoull(words[at + 4]);
        run.refused = std::stoull(words[at + 5]);
        rows.push_back(run);
    }
    return rows;
}

wgs::testing::finished simulate(const std::vector<std::string>& more, const std::string& model = "busy-all-day.toml") {
    std::vector<std::string> args = {"simulate", sim::testing::model_path(model).string(), "--days", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return run_wgserver(args);
}

// The starting value sets the type of the sum; a plain 0 would add the counts up as int.
uint64_t total(const sim::testing::group_summary& g, const std::string& measure) {
    const auto& row = g.rows.at(measure);
    return std::accumulate(row.begin(), row.end(), uint64_t(0));
}

// Sweeps three reserves at once, then runs the model alone with each reserve written into its
// text. Calls, blocked, bumps and refused must agree for every group.
TEST(SimulateSweep, EachRunIsTheModelRunWithThatValue) {
    const auto swept = simulate({"--sweep", "15=1..3", "--jobs", "3"});
    ASSERT_EQ(swept.status, 0) << swept.err;
    const auto rows = sweep_rows(swept.out, 1);
    ASSERT_EQ(rows.size(), 3 * busy_groups.size());

    const std::string model = wgs::testing::file_bytes(sim::testing::model_path("busy-all-day.toml"));
    // Without this line in the model the replacement below would change nothing, and the three
    // files would all hold the same reserve.
    ASSERT_NE(model.find("\n15 = 2\n"), std::string::npos);
    const auto folder = wgs::testing::fresh_folder("sweep-models");
    for (long reserve : {1, 2, 3}) {
        SCOPED_TRACE(reserve);
        const auto file = folder / ("reserve-" + std::to_string(reserve) + ".toml");
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(std::regex_replace(model, std::regex("\n15 = 2\n"), "\n15 = " + std::to_string(reserve) + "\n").c_str(), f);
        std::fclose(f);
        const auto alone = run_wgserver({"simulate", file.string(), "--days", "1"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        for (const swept_row& r : rows) {
            if (r.values.front() != reserve) continue;
            // The threshold is what the reserve leaves of 16 lines, so reserve 2 gives 14.
            EXPECT_EQ(r.threshold, 16 - reserve);
            const auto g = sim::testing::summary_of(alone.out, r.group);
            EXPECT_EQ(r.calls, total(g, "calls")) << r.group;
            EXPECT_EQ(r.blocked, total(g, "blocked")) << r.group;
            EXPECT_EQ(r.bumps, total(g, "bumps")) << r.group;
            EXPECT_EQ(r.refused, total(g, "refused")) << r.group;
        }
    }
    /* The values differ in what they do, or the comparison shows nothing. */
    EXPECT_NE(rows[0].bumps, rows[busy_groups.size()].bumps);
}

TEST(SimulateSweep, AGridComesInTheOrderAskedWhateverTheRunsAtOnce) {
    const std::vector<std::string> grid = {"--sweep", "15=1..2", "--sweep", "23=600..1200:600"};
    const auto page = wgs::testing::fresh_folder("grid-page") / "grid.html";
    std::vector<std::string> one_at_a_time = grid, three = grid;
    one_at_a_time.insert(one_at_a_time.end(), {"--jobs", "1"});
    // Only this run writes a page, so the equal outputs below show that neither the number of jobs
    // nor --html changes what is printed.
    three.insert(three.end(), {"--jobs", "3", "--html", page.string()});
    const auto first = simulate(one_at_a_time), again = simulate(three);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(first.out, again.out);

    std::vector<std::vector<long>> order;
    // One group's rows are enough to list each run once. The first option changes slowest, the
    // second fastest.
    for (const swept_row& r : sweep_rows(first.out, 2))
        if (r.group == busy_groups.front()) order.push_back(r.values);
    EXPECT_EQ(order, (std::vector<std::vector<long>>{{1, 600}, {1, 1200}, {2, 600}, {2, 1200}}));
    EXPECT_NE(first.out.find("Option 23 from 600 to 1200 in steps of 600"), std::string::npos) << first.out;
    EXPECT_NE(wgs::testing::file_bytes(page).find("Sweep of option 15 and option 23"), std::string::npos);
}

// The reserve named in the printed result, or nothing if the sentence is absent, so a missing
// answer can be compared like a number.
std::optional<int> found_reserve(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("The smallest reserve that meets it is (\\d+) "))) return std::nullopt;
    return std::stoi(m[1]);
}

// Works out the answer from a full sweep of the reserves 0 to 15, then asks the search for it and
// expects the same reserve.
TEST(SimulateTarget, TheReserveFoundIsTheSmallestTheSweepShowsMeetingIt) {
    const auto swept = simulate({"--sweep", "15=0..15", "--jobs", "3"});
    ASSERT_EQ(swept.status, 0) << swept.err;
    std::vector<swept_row> guest;
    for (const swept_row& r : sweep_rows(swept.out, 1))
        if (r.group == "guest") guest.push_back(r);
    // The rows are indexed by reserve further down, which holds only if all sixteen are here in
    // order.
    ASSERT_EQ(guest.size(), 16u);

    /* Targets between the worst share and the best, each met first at some reserve past 0. */
    for (const char* percent : {"15", "9.5", "7.0"}) {
        SCOPED_TRACE(percent);
        std::optional<int> expected;
        // The first row that meets the target wins, which is the smallest reserve as the rows
        // ascend. Multiplying both sides avoids dividing by the calls. A share equal to the target
        // meets it: at 9.5%, 19 blocked of 200 gives 1900 against 1900 and passes, 20 gives 2000
        // and does not.
        for (const swept_row& r : guest)
            if (!expected && double(r.blocked) * 100.0 <= std::stod(percent) * double(r.calls)) expected = int(r.values[0]);
        ASSERT_TRUE(expected && *expected > 0);
        const auto target = simulate({"--target-blocked", std::string("guest=") + percent, "--jobs", "3"});
        ASSERT_EQ(target.status, 0) << target.err;
        EXPECT_EQ(found_reserve(target.out), expected) << target.out;
        /* The cost table's figures are the sweep's runs: the model's reserve 2, and the one found. */
        for (int reserve : {2, *expected}) {
            const swept_row& r = guest[size_t(reserve)];
            // The bracket after the count ends the number, so 12 is not found in "123 (".
            EXPECT_NE(target.out.find(std::to_string(r.blocked) + " (" ), std::string::npos) << reserve;
        }
        EXPECT_NE(target.out.find("beside the model's reserve of 2"), std::string::npos) << target.out;
    }
}

TEST(SimulateTarget, SaysPlainlyWhenNoReserveMeetsIt) {
    const auto page = wgs::testing::fresh_folder("no-reserve-page") / "target.html";
    const auto run = simulate({"--target-blocked", "caller=0%", "--jobs", "3", "--html", page.string()}, "flooded.toml");
    // A target that cannot be met is a result and not an error, so the status is still 0.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(wgs::testing::file_bytes(page).find("No reserve up to 7 keeps caller"), std::string::npos);
    EXPECT_NE(run.out.find("No reserve from 0 to 7 meets it: the least blocked share of caller is "), std::string::npos)
        << run.out;
    // The output must not name a found reserve as well.
    EXPECT_EQ(found_reserve(run.out), std::nullopt);
}

}  // namespace
