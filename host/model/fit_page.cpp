/*
 * Builds the HTML page that sets a fitted model beside the history it came from. fit_page opens
 * with the inputs and the busy lines, observed and simulated, then gives each group its rates and
 * call lengths, and ends with the call-backs. The groups of the fit and of the traffic model are
 * paired by index, so both must hold them in the same order. A quarter hour or a share with
 * nothing to measure goes into its chart as NaN, not 0. Laws are held in seconds and shown in
 * minutes.
 */
#include "model/fit_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "simulate/sampling.h"
#include "simulate/summary.h"

namespace fit {

namespace {

using sim::duration_law;

constexpr int64_t seconds_per_quarter = 900;
constexpr double none = std::numeric_limits<double>::quiet_NaN();   /* drawn as a gap */

// The remainder is the time of day so long as t counts from a midnight. 13:50 is 49800 seconds
// into the day and falls in quarter 55, which quarter_labels marks 13:45.
int quarter_of(wgs::clock_seconds t) { return int((t % 86400) / seconds_per_quarter); }

double rounded(double x, int places) {
    const double scale = std::pow(10, places);
    return std::round(x * scale) / scale;
}

std::vector<std::string> quarter_labels() {
    std::vector<std::string> labels;
    for (int q = 0; q < sim::quarters_per_day; q++) labels.push_back(fmt::format("{:02}:{:02}", q / 4, q % 4 * 15));
    return labels;
}

std::string law_text(const duration_law& law) {
    switch (law.kind) {
    case duration_law::exponential:
        return fmt::format("exponential, mean {:.1f} min", law.mean / 60);
    case duration_law::lognormal:
        return fmt::format("lognormal, mean {:.1f} min, sd {:.1f} min", law.mean / 60, law.sd / 60);
    case duration_law::fixed:
        break;
    }
    return fmt::format("fixed, {:.1f} min", law.mean / 60);
}

/* Line-seconds of the history's finished calls in each quarter hour of the
** day; a call still on when the history ends has no known end and is left out. */
std::array<double, sim::quarters_per_day> busy_seconds(const history& h) {
    std::array<double, sim::quarters_per_day> busy{};
    for (const call& c : h.calls) {
        if (c.result != outcome::answered || !c.held) continue;
        for (wgs::clock_seconds t = c.at, end = c.at + *c.held; t < end;) {
            // Cuts the call at each quarter's edge. One from 10:10 to 10:30 gives 300 seconds to
            // quarter 40 and 900 to quarter 41; it ends on an edge, and the loop stops there
            // without an empty piece.
            const wgs::clock_seconds next = std::min(end, t - t % seconds_per_quarter + seconds_per_quarter);
            busy[size_t(quarter_of(t))] += double(next - t);
            t = next;
        }
    }
    return busy;
}

pages::chart busy_chart(const fit_inputs& in, const history_fit& f, const sim::traffic_model& m,
                        const sim::run_tally& simulated) {
    pages::chart c;
    c.title = "Busy lines by quarter hour: the history and the fitted model simulated";
    c.x_title = "time of day";
    c.y_title = "busy lines (average of the days)";
    c.x_labels = quarter_labels();
    const auto busy = busy_seconds(in.calls);
    pages::series history{fmt::format("the history ({:.2f} days)", f.days), {}};
    pages::series model{fmt::format("the fitted model simulated ({} days)", m.days), {}};
    // What one line busy throughout would add up to in one quarter hour over the simulated days,
    // in microseconds as busy_us is.
    const double simulated_us = double(m.days) * seconds_per_quarter * double(sim::us_per_second);
    for (size_t q = 0; q < busy.size(); q++) {
        // The hours are how much history fell in this quarter, so the quotient is an average of
        // lines: 20 full days give 5 hours, or 18000 seconds, and 54000 line-seconds over them
        // make 3 lines. For a quarter that no history covers, 0 would wrongly show an idle board.
        history.values.push_back(f.hours[q] > 0 ? rounded(busy[q] / (f.hours[q] * 3600), 2) : none);
        model.values.push_back(rounded(double(simulated.busy_us[q]) / simulated_us, 2));
    }
    c.lines = {std::move(history), std::move(model),
               {fmt::format("lines on the board ({})", m.channels.size()),
                std::vector<double>(sim::quarters_per_day, double(m.channels.size())), true}};
    return c;
}

/* The calls of one kind of day, or of every day together. */
struct day_calls {
    const char* days;                 /* "" for every day */
    // These refer to the fit's and the model's own arrays, so a day_calls must not outlive either.
    const quarter_counts& fresh;
    const quarter_counts& hours;
    const std::vector<period>& periods;
    const sim::day_rates& fitted;
};

/* The observed rate of each quarter hour beside the rate the model holds
** for it, which is its pooled period's, and that period's interval. */
pages::chart rate_chart(const day_calls& d, const std::string& group) {
    pages::chart c;
    c.title = fmt::format("Fresh calls per hour{}, group {}", d.days, group);
    c.x_title = "quarter hour of the day";
    c.y_title = "calls per hour";
    c.x_labels = quarter_labels();
    pages::series observed{"observed (the quarter hour's calls over its hours of history)", {}};
    for (size_t q = 0; q < d.fresh.size(); q++)
        observed.values.push_back(d.hours[q] > 0 ? rounded(d.fresh[q] / d.hours[q], 4) : none);
    // Both bounds start as gaps, so a quarter hour that no period covers shows no interval.
    pages::series low{"95% interval of the period, low", std::vector<double>(sim::quarters_per_day, none), true};
    pages::series high{"95% interval of the period, high", std::vector<double>(sim::quarters_per_day, none), true};
    for (const period& p : d.periods)
        for (int q = p.first; q < p.first + p.count; q++) {
            low.values[size_t(q)] = rounded(p.range.low, 4);
            high.values[size_t(q)] = rounded(p.range.high, 4);
        }
    c.lines = {std::move(observed),
               {"fitted (the model's rate)", std::vector<double>(d.fitted.begin(), d.fitted.end())},
               std::move(low), std::move(high)};
    return c;
}

/* Bin widths a sysop reads at a glance, in seconds. */
constexpr std::array<double, 15> bin_widths = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
constexpr int most_bins = 30;

std::string minutes_text(double seconds) { return fmt::format("{:g}", rounded(seconds / 60, 3)); }

/* The lengths' histogram up to their 99th percentile, the rest in one last
** bin, beside the calls the fitted law puts in each bin. Bumped calls are
** counted where they were cut and the law's calls take in all of them,
** so where many were bumped the law stands above the bars past them. */
pages::chart length_chart(const group_fit& g, const sim::user_group& fitted) {
    std::vector<double> seconds;
    for (const length& l : g.held) seconds.push_back(l.seconds);
    std::sort(seconds.begin(), seconds.end());
    // The index is into the sorted lengths: 200 of them give 0.99 * 199 = 197.01, which picks the
    // 198th. An empty g.held would have no last index; group_section calls this just where
    // g.lengths is set. The floor of one second leaves at least one bin for very short lengths.
    const double top = std::max(1.0, seconds[size_t(0.99 * double(seconds.size() - 1))]);
    // The widths rise, so the first to fit is the narrowest: a top of 2700 seconds needs 45 bins
    // of 60 but 22.5 of 120, which makes 23 bins. If even the widest would need more than 30, it
    // is used all the same.
    const auto fits = std::find_if(bin_widths.begin(), bin_widths.end(), [&](double w) { return top / w <= most_bins; });
    const double width = fits == bin_widths.end() ? bin_widths.back() : *fits;
    const auto bins = size_t(std::ceil(top / width));
    // Bins take in their lower edge and not their upper, so a length equal to the last edge counts
    // as past it: with 30 bins of 60 seconds, 1800 opens the rest bin.
    const bool rest = seconds.back() >= double(bins) * width;

    pages::chart c;
    c.kind = pages::chart::bar;
    c.title = fmt::format("Call lengths, group {}", fitted.name);
    c.x_title = "minutes on-line";
    c.y_title = "calls";
    for (size_t i = 0; i < bins; i++)
        c.x_labels.push_back(fmt::format("{}-{}", minutes_text(double(i) * width), minutes_text(double(i + 1) * width)));
    if (rest) c.x_labels.push_back(fmt::format("{}+", minutes_text(double(bins) * width)));
    std::vector<double> ended(c.x_labels.size()), bumped(c.x_labels.size()), law(c.x_labels.size());
    for (const length& l : g.held)
        (l.cut_short ? bumped : ended)[std::min(c.x_labels.size() - 1, size_t(l.seconds / width))]++;
    const double all = double(g.held.size());
    for (size_t i = 0; i < law.size(); i++) {
        // A bin gets the law's share at its upper edge less that at its lower, times the count of
        // lengths, ended and bumped alike. The rest bin has no upper edge, so its share runs up to
        // 1.
        const double to = i < bins ? cdf(fitted.call_length, double(i + 1) * width) : 1;
        law[i] = rounded(all * (to - cdf(fitted.call_length, double(i) * width)), 3);
    }
    c.lines = {{fmt::format("ended of themselves ({})", g.lengths->sample), std::move(ended)},
               {fmt::format("bumped, cut short ({})", g.lengths->cut_short), std::move(bumped)},
               {fmt::format("the fitted law: {}", law_text(fitted.call_length)), std::move(law), true}};
    return c;
}

std::string choice_text(const duration_fit& d) {
    // fit_durations leaves both likelihood fits unset for a fixed law and sets both otherwise, so
    // this one test covers the reading of the lognormal below too.
    if (!d.exponential)
        return fmt::format("Every length is within a second of the others: a fixed length of {:.1f} minutes.",
                           d.law.mean / 60);
    return fmt::format("{} by the lower AIC (exponential {:.1f}, lognormal {:.1f}); Kolmogorov-Smirnov test of "
                       "the choice: D = {:.4f}, p = {:.3f} over {} lengths.",
                       d.law.kind == duration_law::lognormal ? "Lognormal" : "Exponential", d.exponential->aic,
                       d.lognormal->aic, d.ks_distance, d.ks_p_value, d.sample);
}

void group_section(pages::html_page& page, const group_fit& g, const sim::user_group& fitted, const history_fit& f) {
    std::vector<day_calls> days;
    // Two rate charts are drawn if the fit holds both kinds of day and the model has weekend
    // rates; otherwise one chart covers every day, over the hours of the whole history.
    if (g.weekdays && g.weekends && fitted.weekend_calls_per_hour) {
        days.push_back({" on weekdays", g.weekdays->fresh, f.weekday_hours, g.weekdays->periods, fitted.calls_per_hour});
        days.push_back({" on Saturdays and Sundays", g.weekends->fresh, f.weekend_hours, g.weekends->periods,
                        *fitted.weekend_calls_per_hour});
    } else {
        days.push_back({"", g.fresh, f.hours, g.periods, fitted.calls_per_hour});
    }
    std::vector<std::string> periods;
    for (const day_calls& d : days) periods.push_back(fmt::format("{} periods of the day{}", d.periods.size(), d.days));
    page.heading(fmt::format("Group {}: {}; {} accounts", fitted.name, g.standing, fitted.accounts));
    page.paragraph(fmt::format("{} calls answered, {} refused by the module, {:.1f} busy signals laid on it; {} of "
                               "them call-backs, left out of the rates. {}, from {} quarter hours.",
                               g.answered, g.refused, g.blocked, g.callbacks, fmt::join(periods, " and "),
                               sim::quarters_per_day));
    for (const day_calls& d : days) page.add(rate_chart(d, fitted.name));
    // length_chart and choice_text both read g.lengths, so the section must end here when it is
    // unset.
    if (!g.lengths) {
        page.paragraph("No call ended of itself, so the model assumes calls of 10 minutes.");
        return;
    }
    page.add(length_chart(g, fitted));
    page.paragraph(choice_text(*g.lengths));
}

// The names match a group's comebacks by position, and the table's columns and the chart's series
// follow the same order.
constexpr std::array<const char*, 4> comeback_names = {
    "after a refused fresh call", "after a refused call-back", "after a bump",
    "the model's rule (a bump or a refused call-back)"};

std::string comeback_text(const comeback& c) {
    // Without setbacks there is no share to give, which is not the same as a share of 0, where
    // some were set back and none returned.
    if (c.setbacks == 0) return "none";
    return fmt::format("{:.3f} (95%: {:.3f} to {:.3f}), {} of {} tried again", c.share, c.range.low, c.range.high,
                       c.came_back, c.setbacks);
}

void comeback_section(pages::html_page& page, const history_fit& f, const sim::traffic_model& m) {
    page.heading("Call-backs: who tries again within two hours");
    page.paragraph("A busy signal names no caller, so what follows one is not known. The shares take out the "
                   "fresh calls that would fall in the two hours anyway.");
    pages::table t{"Share who call back, and the delay before the try", {"group"}, {}};
    t.head.insert(t.head.end(), comeback_names.begin(), comeback_names.end());
    t.head.push_back("delay before the try");
    pages::chart c;
    c.kind = pages::chart::bar;
    c.title = "Share who call back";
    c.x_title = "group";
    c.y_title = "share";
    for (const char* name : comeback_names) c.lines.push_back({name, {}});
    for (size_t g = 0; g < f.groups.size(); g++) {
        const group_fit& gf = f.groups[g];
        c.x_labels.push_back(m.groups[g].name);
        std::vector<std::string> row{m.groups[g].name};
        for (size_t k = 0; k < comeback_names.size(); k++) {
            const comeback& cb = gf.comebacks[k];
            row.push_back(comeback_text(cb));
            // Each group adds one value to each series, a gap if need be; skipping one would shift
            // the later groups' bars away from their labels.
            c.lines[k].values.push_back(cb.setbacks > 0 ? cb.share : none);
        }
        row.push_back(gf.delays ? law_text(gf.delays->law) : "-");
        t.rows.push_back(std::move(row));
    }
    page.add(t);
    page.add(c);
}

}  // namespace

pages::html_page fit_page(const fit_inputs& in, const history_fit& f, const sim::traffic_model& m,
                          const sim::board_facts& b, const sim::run_tally& simulated) {
    pages::html_page page("Traffic model fitted to the board's history");
    for (const input_note& n : in.notes)
        page.paragraph(fmt::format("From {} ({}): {} calls over {:.2f} days.", n.file, n.kind, n.calls, n.days));
    page.paragraph(fmt::format("In all {:.2f} days: {:.2f} of weekdays, {:.2f} of Saturdays and Sundays, fitted {}. "
                               "{} calls found every line busy, laid on the groups as their fresh calls in each "
                               "quarter hour fall.",
                               f.days, f.weekdays, f.weekends, f.split ? "apart" : "together", f.blocked));
    // The tally must come from a run of this same model, as busy_chart divides its busy time by
    // m.days.
    page.add(busy_chart(in, f, m, simulated));
    page.paragraph(fmt::format("Simulated: {}; {}.", sim::run_line(m, simulated), sim::board_line(m, b)));
    for (size_t g = 0; g < f.groups.size(); g++) group_section(page, f.groups[g], m.groups[g], f);
    comeback_section(page, f, m);
    return page;
}

}  // namespace fit
