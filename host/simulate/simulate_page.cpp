/*
 * Lays out one model's finished tallies as a page; it runs nothing and writes no file.
 * simulate_page sets the order of the parts, and the helpers each build one chart, table or group
 * section. Groups are matched by index alone, so the model, the board facts and both tallies must
 * come from the same model. A null `without` drops its lines and bars and the comparison, while
 * the sections by time slot show the run with the module in either case.
 */
#include "simulate/simulate_page.h"

#include <cmath>

#include <fmt/format.h>

#include "simulate/sampling.h"
#include "simulate/summary.h"

namespace sim {

namespace {

// The empty first head stands over the row names. Rows under this head need one name, one cell for
// each slot and a total, in that order.
std::vector<std::string> slot_head() {
    std::vector<std::string> head{""};
    head.insert(head.end(), slot_labels.begin(), slot_labels.end());
    head.push_back("total");
    return head;
}

std::string tally_name(const run_tally& t) { return t.with_module ? "with the module" : "without the module"; }

/* The average number of busy lines in each quarter hour of the day. */
std::vector<double> average_busy(const traffic_model& m, const std::array<int64_t, day_parts>& busy_us) {
    // The tally adds the same quarter hour of every day into one part, so the divisor covers all
    // days. Over 2 days it is 1.8e9 microseconds, and 4.5e9 busy microseconds make 2.5 lines.
    // m.days must be the number of days that was run.
    const double part_us = double(day_part_minutes) * 60 * double(us_per_second) * m.days;
    std::vector<double> average;
    // Rounds to hundredths: 2.3456 becomes 2.35.
    for (const int64_t us : busy_us) average.push_back(std::round(100 * double(us) / part_us) / 100);
    return average;
}

pages::chart busy_chart(const traffic_model& m, const board_facts& b, const run_tally& with, const run_tally* without) {
    pages::chart c;
    c.title = "Busy lines over the day (average of the days)";
    c.x_title = "time of day";
    c.y_title = "busy lines";
    // With quarter hours, part 37 starts 555 minutes into the day and is labelled 09:15.
    for (int p = 0; p < day_parts; p++)
        c.x_labels.push_back(fmt::format("{:02}:{:02}", p * day_part_minutes / 60, p * day_part_minutes % 60));
    for (const run_tally* t : {&with, without}) {
        if (!t) continue;
        c.lines.push_back({fmt::format("all lines, {}", tally_name(*t)), average_busy(m, t->busy_us)});
        c.lines.push_back({fmt::format("guarded lines, {}", tally_name(*t)), average_busy(m, t->busy_guarded_us)});
    }
    // Without a watched threshold there is no level to draw. A level is the same value repeated
    // for each part, to match the labels.
    if (b.watching())
        c.lines.push_back({fmt::format("busy threshold of the guarded lines ({})", b.threshold),
                           std::vector<double>(day_parts, b.threshold), true});
    c.lines.push_back({fmt::format("lines on the board ({})", m.channels.size()),
                       std::vector<double>(day_parts, double(m.channels.size())), true});
    return c;
}

pages::chart blocked_chart(const traffic_model& m, const run_tally& with, const run_tally* without) {
    pages::chart c;
    c.kind = pages::chart::bar;
    c.title = "Blocked calls per group";
    c.x_title = "group";
    c.y_title = "blocked calls, % of the group's calls";
    for (const user_group& g : m.groups) c.x_labels.push_back(g.name);
    // The run without the module comes first here, unlike in busy_chart, so the bars read as
    // before and after.
    for (const run_tally* t : {without, &with}) {
        if (!t) continue;
        pages::series s{tally_name(*t), {}};
        // Values follow the order of m.groups, as the labels do. Call-backs count as calls, so one
        // caller blocked twice adds two to both counts.
        for (const group_tally& g : t->groups) s.values.push_back(blocked_share(g));
        c.lines.push_back(std::move(s));
    }
    return c;
}

void group_section(pages::html_page& page, const user_group& g, const group_standing& s, const group_tally& t) {
    pages::table table{fmt::format("Group {}: {}", g.name, standing_text(g, s)), slot_head(), {}};
    // k picks the name, the slot counts and the total, so measure_names and the measure enum must
    // keep the same order.
    for (int k = 0; k < measure_count; k++) {
        std::vector<std::string> row{std::string(measure_names[size_t(k)])};
        for (const uint64_t n : t.by_slot[size_t(k)]) row.push_back(fmt::format("{}", n));
        row.push_back(fmt::format("{}", t.total(measure(k))));
        table.rows.push_back(std::move(row));
    }
    page.add(table);
    for (const std::string& note : group_notes(t)) page.paragraph(note);
}

pages::table threshold_table(const run_tally& t) {
    pages::table table{"Time the guarded lines spent at the busy threshold", slot_head(), {{"hours"}, {"share"}}};
    // The total share is taken from summed times, not averaged from the slots' shares: 3 of 6
    // hours and 3 of 18 hours give 6 of 24, or 25%.
    int64_t all = 0;
    for (int s = 0; s < slot_count; s++) {
        table.rows[0].push_back(hours_text(t.at_threshold_us[size_t(s)]));
        table.rows[1].push_back(share_text(t.at_threshold_us[size_t(s)], t.slot_us[size_t(s)]));
        all += t.slot_us[size_t(s)];
    }
    table.rows[0].push_back(hours_text(total_at_threshold(t)));
    table.rows[1].push_back(share_text(total_at_threshold(t), all));
    return table;
}

pages::table comparison_table(const traffic_model& m, const run_tally& without, const run_tally& with) {
    pages::table table{"The same callers without and with the module",
                       {"group", "calls without", "blocked without", "calls with", "blocked with", "bumps", "refused"},
                       {}};
    // Calls can differ between the runs although arrivals use the same draws, since the call-backs
    // of bumped callers are counted too. Bumps and refusals are shown from the run with the
    // module.
    for (size_t g = 0; g < m.groups.size(); g++) {
        const group_tally &a = without.groups[g], &b = with.groups[g];
        table.rows.push_back({m.groups[g].name, fmt::format("{}", a.total(calls)), blocked_text(a),
                              fmt::format("{}", b.total(calls)), blocked_text(b), fmt::format("{}", b.total(bumps)),
                              fmt::format("{}", b.total(refused))});
    }
    return table;
}

}  // namespace

pages::html_page simulate_page(const traffic_model& m, const board_facts& b, const run_tally& with,
                               const run_tally* without) {
    pages::html_page page(fmt::format("Simulated load: {}", m.label));
    page.paragraph(run_line(m, with));
    page.paragraph(board_line(m, b));
    page.add(busy_chart(m, b, with, without));
    page.add(blocked_chart(m, with, without));
    if (without) {
        page.add(comparison_table(m, *without, with));
        if (b.watching())
            page.paragraph(fmt::format("Hours the guarded lines spent at the busy threshold: {} without the module, "
                                       "{} with it.",
                                       hours_text(total_at_threshold(*without)), hours_text(total_at_threshold(with))));
    }
    page.heading("Groups, by time slot, with the module");
    for (size_t g = 0; g < m.groups.size(); g++) group_section(page, m.groups[g], b.groups[g], with.groups[g]);
    // The threshold time is counted only while the board is watching, so otherwise the table would
    // hold nothing but zeros.
    if (b.watching()) page.add(threshold_table(with));
    if (outgrew_report(b, with)) page.paragraph(outgrew_report_note);
    return page;
}

}  // namespace sim
