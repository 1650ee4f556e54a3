/*
** The sweep's and the search's pages: what their charts carry, read back
** from the JSON each chart is drawn from.
*/
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "simulate/sweep_page.h"

namespace {

using nlohmann::json;

/* Each chart's configuration, in the page's order. */
std::vector<json> charts_of(const std::string& page) {
    const std::string open = "<script type=\"application/json\" class=\"chart\">";
    std::vector<json> charts;
    // The position moves past each opening tag before the next search, so the same chart is not
    // found twice and the loop ends.
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        // The text is cut at the first closing tag and must parse as JSON by itself; a parse error
        // throws and fails the test.
        charts.push_back(json::parse(page.substr(at, page.find("</script>", at) - at)));
    }
    return charts;
}

/* label -> values of a chart's datasets. */
std::map<std::string, std::vector<double>> lines_of(const json& chart) {
    std::map<std::string, std::vector<double>> lines;
    for (const json& d : chart["data"]["datasets"]) lines[d["label"]] = d["data"].get<std::vector<double>>();
    return lines;
}

// Builds one run's result by hand, so that the page is tested without simulating. The threshold
// falls as the reserve rises, and the time at it is a tenth of the run per reserved line: reserve
// 3 gives 300 of 1000 microseconds.
sim::sweep_point point(std::vector<sim::option_setting> settings, int reserve,
                       std::vector<sim::group_outcome> groups) {
    sim::sweep_point p;
    p.settings = std::move(settings);
    p.reserve = reserve;
    p.busy_threshold = 10 - reserve;
    p.groups = std::move(groups);
    p.run_us = 1000;
    p.at_threshold_us = 100 * reserve;
    return p;
}

// The label holds markup on purpose, to show that the page escapes it. The group names are in the
// same order as the outcomes given to each point.
const sim::sweep_model model{"<b>m</b>.toml", 7, 16, 0, {"guest", "member"}};

TEST(SweepPage, ChartsEachGroupsBlockedShareAndBumpsAgainstTheValue) {
    sim::sweep_result r{model, {{15, 1, 3, 1}}, {}};
    // Each outcome starts with calls, blocked and bumps. At v = 3 the guests have 30 of 100 calls
    // blocked, drawn as 30, and 3 bumps; the members have none of 200 blocked and 5 - 3 = 2 bumps.
    for (int v = 1; v <= 3; v++)
        r.points.push_back(point({{15, v}}, v, {{100, uint64_t(10 * v), uint64_t(v), 0}, {200, 0, uint64_t(5 - v), 1}}));
    const std::string page = sim::sweep_page(r).document();
    const auto charts = charts_of(page);
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0]["data"]["labels"], json({"1", "2", "3"}));
    EXPECT_EQ(lines_of(charts[0]), (std::map<std::string, std::vector<double>>{{"guest", {10, 20, 30}},
                                                                                {"member", {0, 0, 0}}}));
    EXPECT_EQ(lines_of(charts[1]), (std::map<std::string, std::vector<double>>{{"guest", {1, 2, 3}},
                                                                                {"member", {4, 3, 2}}}));
    EXPECT_NE(page.find("<h1>Sweep of option 15: &lt;b&gt;m&lt;/b&gt;.toml</h1>"), std::string::npos);
    // The heading is checked in its escaped form above; this makes sure that the raw tag appears
    // nowhere else in the page either.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("<td>30 (30.00%)</td>"), std::string::npos);
}

/* A grid: a line per group and value of the second option. */
TEST(SweepPage, AGridHasALinePerGroupAndSecondValue) {
    sim::sweep_result r{model, {{15, 1, 2, 1}, {19, 30, 60, 30}}, {}};
    // The second option changes fastest. The guests' blocked count is v + w, which differs at each
    // of the four points (31, 61, 32, 62), so a value put on the wrong line or at the wrong label
    // shows.
    for (int v = 1; v <= 2; v++)
        for (int w : {30, 60})
            r.points.push_back(point({{15, v}, {19, w}}, v, {{100, uint64_t(v + w), 0, 0}, {100, 0, 0, 0}}));
    const auto charts = charts_of(sim::sweep_page(r).document());
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0]["data"]["labels"], json({"1", "2"}));
    EXPECT_EQ(lines_of(charts[0]), (std::map<std::string, std::vector<double>>{
                                       {"guest, option 19 = 30", {31, 32}},
                                       {"guest, option 19 = 60", {61, 62}},
                                       {"member, option 19 = 30", {0, 0}},
                                       {"member, option 19 = 60", {0, 0}}}));
}

// The target is drawn as a third line with the same value at every reserve, beside the two groups'
// blocked shares.
TEST(TargetPage, ShowsTheTargetAsALevelAndSaysWhetherAReserveMetIt) {
    sim::target_result r;
    r.model = model;
    // An index into the model's groups, so 1 is "member".
    r.group = 1;
    r.percent = 2.5;
    r.most_reserve = 3;
    // The members' blocked calls fall by two per reserved line, 8, 6, 4, 2 of 100, so reserve 3 is
    // the first at or below 2.5%. The guests' bumps rise meanwhile: 0, 4, 8, 12.
    for (int v = 0; v <= 3; v++)
        r.tried.push_back(point({}, v, {{100, 0, uint64_t(4 * v), 0}, {100, uint64_t(8 - 2 * v), 0, 0}}));
    // The sentence checked below compares these two runs: reserve 1 with 6.00% blocked as
    // modelled, and reserve 3 with 2.00% as found.
    r.as_modelled = r.tried[1];
    r.found = r.tried[3];
    std::string page = sim::target_page(r).document();
    auto charts = charts_of(page);
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0]["data"]["labels"], json({"0", "1", "2", "3"}));
    EXPECT_EQ(lines_of(charts[0]), (std::map<std::string, std::vector<double>>{
                                       {"guest", {0, 0, 0, 0}},
                                       {"member", {8, 6, 4, 2}},
                                       {"the target for member (2.5%)", {2.5, 2.5, 2.5, 2.5}}}));
    EXPECT_EQ(lines_of(charts[1]).at("guest"), (std::vector<double>{0, 4, 8, 12}));
    EXPECT_NE(page.find("The smallest reserve that meets it is 3: 2.00% of member&#39;s calls blocked, against 6.00% "
                        "with the model&#39;s reserve of 1."),
              std::string::npos) << page.substr(0, 2000);

    // Only the found run is cleared, and the tried runs stay. The page must follow this field for
    // its verdict and not search the runs again, since reserve 3 is still among them with 2%.
    r.found.reset();
    page = sim::target_page(r).document();
    EXPECT_NE(page.find("No reserve up to 3 keeps member&#39;s blocked calls at or below 2.5%."), std::string::npos);
}

}  // namespace
