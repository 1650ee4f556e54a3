/*
 * Runs the model once per combination of option values and reduces each run to plain figures. Both
 * entry points hand lists of settings to points_for, which prepares a request for each list, runs
 * them in parallel and pairs the tallies with the settings by position. run_sweep builds the whole
 * grid beforehand, while find_reserve goes upward in batches and stops after the first batch that
 * holds a reserve meeting the target.
 */
#include "simulate/sweep_runs.h"

#include <algorithm>
#include <map>
#include <string>

#include "simulate/board_facts.h"

namespace sim {

namespace {

sweep_model model_of(const traffic_model& m) {
    sweep_model out{m.label, m.days, m.seed, m.start, {}};
    for (const user_group& g : m.groups) out.group_names.push_back(g.name);
    return out;
}

/* The settings come last among the overrides, so that they win over the
** model's own. The board is read here, so that a value the option file
** refuses is refused before any run starts. */
run_request request_for(const traffic_model& m, const std::vector<option_setting>& settings,
                        const parallel_settings& s) {
    // The request holds its own copy of the model, so the overrides added here do not reach the
    // caller's model or another run.
    run_request r{m, {}};
    for (const option_setting& o : settings) r.model.option_overrides.emplace_back(o.option, std::to_string(o.value));
    r.board = read_board_facts(r.model, s.modules_dir);
    return r;
}

// The reserve and threshold come from the board as read with the settings applied. Times are added
// up over all slots, so the point covers the whole run.
sweep_point point_of(const run_request& r, const std::vector<option_setting>& settings, const run_tally& t) {
    sweep_point p;
    p.settings = settings;
    p.reserve = r.board.reserve;
    p.busy_threshold = r.board.threshold;
    for (const group_tally& g : t.groups)
        p.groups.push_back(group_outcome{g.total(calls), g.total(blocked), g.total(bumps), g.total(refused)});
    for (size_t s = 0; s < t.slot_us.size(); s++) {
        p.at_threshold_us += t.at_threshold_us[s];
        p.run_us += t.slot_us[s];
    }
    return p;
}

std::vector<sweep_point> points_for(const traffic_model& m, const std::vector<std::vector<option_setting>>& settings,
                                    const parallel_settings& s) {
    std::vector<run_request> requests;
    for (const auto& one : settings) requests.push_back(request_for(m, one, s));
    const std::vector<run_tally> tallies = run_in_parallel(requests, s);
    std::vector<sweep_point> points;
    // The request, settings and tally with the same index must belong to one run, so this relies
    // on the tallies coming back in the order of the requests.
    for (size_t i = 0; i < requests.size(); i++) points.push_back(point_of(requests[i], settings[i], tallies[i]));
    return points;
}

std::vector<option_setting> reserve_of(int reserve) { return {option_setting{wgs::reserve_option, reserve}}; }

// Multiplying out avoids a division by zero: a group without calls compares 0 with 0 and meets any
// target. At 5% of 200 calls, 10 blocked meet it (1000 against 1000) and 11 do not.
bool meets(const sweep_point& p, const blocked_target& t) {
    const group_outcome& g = p.groups[t.group];
    return double(g.blocked) * 100.0 <= t.percent * double(g.calls);
}

}  // namespace

sweep_result run_sweep(const traffic_model& m, const std::vector<option_range>& ranges, const parallel_settings& s) {
    // The grid starts with one empty combination, since starting from none would leave nothing to
    // widen. Values 0, 10 and then 1, 2 give (0,1), (0,2), (10,1), (10,2), with the first option
    // outermost.
    std::vector<std::vector<option_setting>> grid{{}};
    for (const option_range& r : ranges) {
        std::vector<std::vector<option_setting>> wider;
        for (const auto& before : grid)
            for (int64_t v : r.values()) {
                wider.push_back(before);
                wider.back().push_back(option_setting{r.option, v});
            }
        grid = std::move(wider);
    }
    return sweep_result{model_of(m), ranges, points_for(m, grid, s)};
}

target_result find_reserve(const traffic_model& m, const blocked_target& t, const parallel_settings& s) {
    const board_facts as_modelled = read_board_facts(m, s.modules_dir);
    target_result out;
    out.model = model_of(m);
    out.group = t.group;
    out.percent = t.percent;
    /* A reserve of the whole guarded range leaves the module idle: no
    ** reserve past one less keeps anything free. */
    out.most_reserve = std::min(255, as_modelled.last - as_modelled.first);

    std::map<int, sweep_point> done;
    // A batch is at least 1; with jobs at 0 the search would otherwise never advance.
    const int batch = int(std::max(1u, s.jobs));
    for (int from = 0; from <= out.most_reserve && !out.found; from += batch) {
        std::vector<std::vector<option_setting>> settings;
        for (int r = from; r < from + batch && r <= out.most_reserve; r++) settings.push_back(reserve_of(r));
        // The model's own reserve joins the first batch for the later comparison. If that batch
        // already covers it, emplace keeps the first of the two points.
        if (!done.count(as_modelled.reserve)) settings.push_back(reserve_of(as_modelled.reserve));
        for (sweep_point& p : points_for(m, settings, s)) done.emplace(p.reserve, std::move(p));
        // Scanning upward makes the first match the smallest. With batches of 4 and reserve 5 the
        // first to meet the target, 0 to 7 are all run, and 6 and 7 stay among those tried.
        for (int r = from; r < from + batch && r <= out.most_reserve && !out.found; r++)
            if (meets(done.at(r), t)) out.found = done.at(r);
    }
    out.as_modelled = done.at(as_modelled.reserve);
    // The map is ordered by reserve, which gives tried its increasing order. The model's own
    // reserve may stand apart from the rest.
    for (const auto& [reserve, p] : done) out.tried.push_back(p);
    return out;
}

}  // namespace sim
