/*
 * Builds the pages for a sweep and for a reserve search out of results already computed; it runs
 * no simulation. Both pages share one chart builder, used once for blocked shares and once for
 * bumps, and one table of runs. The builder first collects the distinct x values and the distinct
 * values of a second option, then places each run's figure by looking those up again. Group names
 * and each point's groups are matched by index.
 */
#include "simulate/sweep_page.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "simulate/sweep_text.h"

namespace sim {

namespace {

/* How a group fared against the points' first swept value (the reserve
** for a search), one line per group and value of a second option. */
enum class figure { blocked_share, bumps };

// A grid of values 0, 10 and 1, 2 has four points: the chart gets two x positions and, for each
// group, two lines of two values.
pages::chart against_value(const sweep_model& m, const std::vector<sweep_point>& points, const std::string& x_title,
                           figure f, bool by_reserve) {
    pages::chart c;
    c.title = f == figure::blocked_share ? fmt::format("Blocked calls against {}", x_title)
                                         : fmt::format("Bumps against {}", x_title);
    c.x_title = x_title;
    c.y_title = f == figure::blocked_share ? "blocked calls, % of the group's calls" : "bumps";
    // A search is charted by the reserve the board read. A sweep uses its first setting, and at(0)
    // throws for a point that has none.
    const auto first = [&](const sweep_point& p) { return by_reserve ? int64_t(p.reserve) : p.settings.at(0).value; };
    // Empty for a search and for a sweep of one option; both then get a single line per group.
    const auto second = [&](const sweep_point& p) -> std::optional<option_setting> {
        if (by_reserve || p.settings.size() < 2) return std::nullopt;
        return p.settings[1];
    };
    // In a grid each first value recurs once per second value. Keeping only its first appearance
    // leaves the x axis in the order of the runs.
    std::vector<int64_t> xs;
    for (const sweep_point& p : points)
        if (std::find(xs.begin(), xs.end(), first(p)) == xs.end()) xs.push_back(first(p));
    for (const int64_t x : xs) c.x_labels.push_back(fmt::format("{}", x));

    std::vector<std::optional<option_setting>> lines_of;
    for (const sweep_point& p : points) {
        const auto s = second(p);
        // The has_value comparison must come first: once both sides agree and s holds a value, l
        // does too and may be dereferenced.
        if (std::none_of(lines_of.begin(), lines_of.end(),
                         [&](const auto& l) { return l.has_value() == s.has_value() && (!s || l->value == s->value); }))
            lines_of.push_back(s);
    }
    for (size_t g = 0; g < m.group_names.size(); g++)
        for (const auto& line : lines_of) {
            // There is one value per x position, starting at 0. A position without a matching run
            // would stay 0, so the points should form a full grid.
            pages::series s{line ? fmt::format("{}, option {} = {}", m.group_names[g], line->option, line->value)
                                 : m.group_names[g],
                            std::vector<double>(xs.size(), 0)};
            for (const sweep_point& p : points) {
                // Runs made with another value of the second option belong to another line and are
                // passed over.
                const auto at_second = second(p);
                if (at_second.has_value() != line.has_value() || (line && at_second->value != line->value)) continue;
                const group_outcome& o = p.groups.at(g);
                // The search always succeeds, because xs was collected from these same points.
                const size_t x = size_t(std::find(xs.begin(), xs.end(), first(p)) - xs.begin());
                // The outcome's share is 0 to 1 and the axis is in percent, hence the factor of
                // 100.
                s.values[x] = f == figure::blocked_share ? 100 * o.blocked_share() : double(o.bumps);
            }
            c.lines.push_back(std::move(s));
        }
    return c;
}

// There is one row per run and group. The option columns are named from the first point alone, so
// every point must carry the same options in the same order.
pages::table runs_table(const sweep_model& m, const std::vector<sweep_point>& points) {
    pages::table t{"Every run", {"group"}, {}};
    if (!points.empty())
        for (const option_setting& s : points.front().settings) t.head.push_back(fmt::format("option {}", s.option));
    t.head.insert(t.head.end(), {"reserve", "calls", "blocked", "bumps", "refused", "time at the threshold"});
    for (const sweep_point& p : points)
        for (size_t g = 0; g < m.group_names.size(); g++) {
            std::vector<std::string> row{m.group_names[g]};
            for (const option_setting& s : p.settings) row.push_back(fmt::format("{}", s.value));
            // The time cell shows a dash when the threshold is 0 or less, since a module that did
            // not watch has no time to report.
            const group_outcome& o = p.groups.at(g);
            row.insert(row.end(), {fmt::format("{}", p.reserve), fmt::format("{}", o.calls),
                                   fmt::format("{} ({})", o.blocked, percent_text(o.blocked_share())),
                                   fmt::format("{}", o.bumps), fmt::format("{}", o.refused),
                                   p.busy_threshold > 0 ? percent_text(p.at_threshold_share()) : "-"});
            t.rows.push_back(std::move(row));
        }
    return t;
}

}  // namespace

pages::html_page sweep_page(const sweep_result& r) {
    std::vector<std::string> names;
    for (const option_range& o : r.options) names.push_back(fmt::format("option {}", o.option));
    pages::html_page page(fmt::format("Sweep of {}: {}", fmt::join(names, " and "), r.model.label));
    page.paragraph(sweep_heading(r.model));
    // The charts run along the first option; at(0) throws if the result has no options.
    const std::string x_title = fmt::format("option {}", r.options.at(0).option);
    page.add(against_value(r.model, r.points, x_title, figure::blocked_share, false));
    page.add(against_value(r.model, r.points, x_title, figure::bumps, false));
    page.add(runs_table(r.model, r.points));
    return page;
}

// The opening text depends on whether a reserve was found, but the charts and the table are drawn
// from every reserve tried in either case.
pages::html_page target_page(const target_result& r) {
    const std::string& group = r.model.group_names.at(r.group);
    pages::html_page page(fmt::format("The reserve for {}'s blocked calls at most {}%: {}", group, r.percent,
                                      r.model.label));
    page.paragraph(sweep_heading(r.model));
    if (r.found)
        page.paragraph(fmt::format("The smallest reserve that meets it is {}: {} of {}'s calls blocked, against {} "
                                   "with the model's reserve of {}.",
                                   r.found->reserve, percent_text(r.found->groups.at(r.group).blocked_share()), group,
                                   percent_text(r.as_modelled.groups.at(r.group).blocked_share()),
                                   r.as_modelled.reserve));
    else
        page.paragraph(fmt::format("No reserve up to {} keeps {}'s blocked calls at or below {}%.", r.most_reserve,
                                   group, r.percent));
    // The chart is held in a variable so that the target can be added before it goes on the page.
    // The target is a flat line with one equal value per x label: 5% over six reserves is six
    // values of 5.
    pages::chart blocked = against_value(r.model, r.tried, "the reserve", figure::blocked_share, true);
    blocked.lines.push_back({fmt::format("the target for {} ({}%)", group, r.percent),
                             std::vector<double>(blocked.x_labels.size(), r.percent), true});
    page.add(blocked);
    // The bumps chart gets no target line, because the target is a share of calls.
    page.add(against_value(r.model, r.tried, "the reserve", figure::bumps, true));
    page.add(runs_table(r.model, r.tried));
    return page;
}

}  // namespace sim
