/*
 * Prints sweep and search results as fixed-width text. A sweep becomes one table with a row per
 * run and group; a search becomes either the reserve found, with its cost beside the model's own
 * reserve, or the closest miss. Both size the group column to the longest name, and take groups by
 * index from the points and the name list.
 */
#include "simulate/sweep_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "simulate/sampling.h"
#include "simulate/summary.h"

namespace sim {

namespace {

// The width starts at 5, the length of the heading "group", and 2 is added as a gap: a longest
// name of 9 letters gives 11.
size_t group_width(const sweep_model& m) {
    size_t w = 5;
    for (const std::string& g : m.group_names) w = std::max(w, g.size());
    return w + 2;
}

// This overload takes a sweep's outcome instead of a run's tally. It prints the percentage even
// for a group without calls, as "0 (0.00%)".
std::string blocked_text(const group_outcome& g) {
    return fmt::format("{} ({})", g.blocked, percent_text(g.blocked_share()));
}

/* Module idle: no threshold to be at. */
std::string threshold_text(const sweep_point& p) {
    if (p.busy_threshold <= 0) return "idle";
    return fmt::format("{:.1f} h ({:.1f}%)", double(p.at_threshold_us) / double(us_per_hour),
                       100.0 * p.at_threshold_share());
}

}  // namespace

std::string sweep_heading(const sweep_model& m) {
    return run_heading(m.label, m.days, m.start, m.seed) + ", with the module";
}

// Takes a share of 0 to 1, so 0.075 reads "7.50%"; a value already in percent would come out a
// hundred times too large.
std::string percent_text(double share) { return fmt::format("{:.2f}%", 100.0 * share); }

std::string sweep_text(const sweep_result& r) {
    std::string out = sweep_heading(r.model) + "\n";
    for (const option_range& o : r.options)
        out += fmt::format("Option {} from {} to {}{}\n", o.option, o.first, o.last,
                           o.step == 1 ? std::string() : fmt::format(" in steps of {}", o.step));
    out += "\n";
    const size_t gw = group_width(r.model);
    // These option headings are 10 wide, like the setting cells in the rows below; the two must
    // change together.
    for (const option_range& o : r.options) out += fmt::format("{:<10}", fmt::format("option {}", o.option));
    out += fmt::format("{:<11}{:<{}}{:<10}{:<18}{:<10}{:<10}{}\n", "threshold", "group", gw, "calls", "blocked", "bumps",
                       "refused", "at the threshold");
    for (const sweep_point& p : r.points)
        for (size_t g = 0; g < p.groups.size(); g++) {
            // What belongs to the whole run (settings, threshold, time at the threshold) is
            // printed on its first group's row only. The other rows get blanks of the same width,
            // so the columns still line up.
            const bool first = g == 0;
            for (const option_setting& s : p.settings) out += fmt::format("{:<10}", first ? fmt::format("{}", s.value) : "");
            const group_outcome& o = p.groups[g];
            // Rows after the first end in an empty cell, which leaves the padding of the refused
            // column at the end; the loop below trims it.
            out += fmt::format("{:<11}{:<{}}{:<10}{:<18}{:<10}{:<10}{}", first ? fmt::format("{}", p.busy_threshold) : "",
                               r.model.group_names[g], gw, o.calls, blocked_text(o), o.bumps, o.refused,
                               first ? threshold_text(p) : "");
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += "\n";
        }
    return out;
}

std::string target_text(const target_result& r) {
    const std::string& group = r.model.group_names[r.group];
    std::string out = sweep_heading(r.model) + "\n";
    out += fmt::format("Target: {}'s blocked calls at most {}% of its calls\n\n", group, r.percent);
    if (!r.found) {
        // min_element returns the first of equal shares, and tried is in increasing order, so a
        // tie names the lowest reserve. The list must not be empty, since the result is
        // dereferenced.
        const auto least = std::min_element(r.tried.begin(), r.tried.end(), [&](const sweep_point& a, const sweep_point& b) {
            return a.groups[r.group].blocked_share() < b.groups[r.group].blocked_share();
        });
        out += fmt::format("No reserve from 0 to {} meets it: the least blocked share of {} is {}, at reserve {}.\n",
                           r.most_reserve, group, percent_text(least->groups[r.group].blocked_share()), least->reserve);
        return out;
    }
    // From here a reserve was found; the branch above has returned otherwise, so the optional
    // holds a value.
    const sweep_point& f = *r.found;
    const sweep_point& m = r.as_modelled;
    out += fmt::format("The smallest reserve that meets it is {} (busy threshold {}): {} of {}'s calls are blocked.\n",
                       f.reserve, f.busy_threshold, percent_text(f.groups[r.group].blocked_share()), group);
    out += fmt::format("What it costs, beside the model's reserve of {}:\n", m.reserve);
    const size_t gw = group_width(r.model);
    const std::string at_model = fmt::format("reserve {}", m.reserve), at_found = fmt::format("reserve {}", f.reserve);
    // Each reserve heading is 28 wide, to span the blocked (18) and bumps (10) columns beneath it.
    out += fmt::format("{:<{}}{:<28}{}\n", "", gw, at_model, at_found);
    out += fmt::format("{:<{}}{:<18}{:<10}{:<18}{}\n", "group", gw, "blocked", "bumps", "blocked", "bumps");
    for (size_t g = 0; g < r.model.group_names.size(); g++)
        out += fmt::format("{:<{}}{:<18}{:<10}{:<18}{}\n", r.model.group_names[g], gw, blocked_text(m.groups[g]),
                           m.groups[g].bumps, blocked_text(f.groups[g]), f.groups[g].bumps);
    // Either side can read "idle" in place of hours, when that reserve leaves the module no
    // threshold to watch.
    out += fmt::format("Time the guarded lines spent at the busy threshold: {} at reserve {}, {} at reserve {}.\n",
                       threshold_text(m), m.reserve, threshold_text(f), f.reserve);
    return out;
}

}  // namespace sim
