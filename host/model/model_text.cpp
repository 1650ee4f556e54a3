/*
 * Turns a fitted history into the text of a TOML traffic model, with the evidence for each number
 * kept in comment lines beside it. `model_text` writes the head: the sources, the simulated days
 * and the board. It then appends one block per group, built by `group_text` from the helpers that
 * format rates, duration laws and call-back shares. Nothing is fitted here and no state is shared,
 * so the `history_fit` must come complete from `fit_history`. The order of the pieces matters,
 * since in TOML a key belongs to the last table header above it.
 */
#include "model/model_text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "common/transcript.h"
#include "simulate/traffic_model.h"

namespace fit {

namespace {

using sim::duration_law;

// The TOML library writes the quotes and escapes, so a key or path holding a quote or backslash
// still reads back as the same string.
std::string quoted(const std::string& text) {
    std::ostringstream out;
    out << toml::value<std::string>(text);
    return out.str();
}

// Takes 0 to 95: quarter 37 is 37 / 4 = 9 hours and 37 % 4 * 15 = 15 minutes, "09:15". 96 would
// give "24:00", so a caller with the end of a period wraps it first.
std::string clock_of_quarter(int q) { return fmt::format("{:02}:{:02}", q / 4, q % 4 * 15); }

/* Minutes, within what the model reader takes. */
double minutes(double seconds) { return std::clamp(seconds / 60, 0.01, 1440.0); }

// Laws are held in seconds and written in minutes: a mean of 150 becomes 2.5000. A mean or sd of 0
// comes out as 0.0100, the floor `minutes` sets. The same text serves as a TOML value and inside
// comment lines.
std::string law_value(const duration_law& law) {
    switch (law.kind) {
    case duration_law::exponential:
        return fmt::format("{{ distribution = \"exponential\", mean = {:.4f} }}", minutes(law.mean));
    case duration_law::lognormal:
        return fmt::format("{{ distribution = \"lognormal\", mean = {:.4f}, sd = {:.4f} }}", minutes(law.mean),
                           minutes(law.sd));
    case duration_law::fixed:
        break;
    }
    return fmt::format("{{ distribution = \"fixed\", mean = {:.4f} }}", minutes(law.mean));
}

std::string family_name(const duration_law& law) {
    return law.kind == duration_law::fixed ? "fixed" : law.kind == duration_law::exponential ? "exponential" : "lognormal";
}

/* The families' likelihoods, the choice and its test. */
std::string fit_lines(const duration_fit& d, const std::string& indent) {
    // Without an exponential fit the law is fixed and there are no families to compare. Only
    // `exponential` is tested, yet the loop below dereferences `lognormal` as well, so a fit must
    // fill both or neither.
    if (!d.exponential)
        return fmt::format("{}family: fixed (the {} all within a second of each other), mean {:.4f} minutes\n", indent,
                           d.sample, minutes(d.law.mean));
    std::string text = fmt::format("{}family: {} (the lower AIC)\n", indent, family_name(d.law));
    for (const family_fit* f : {&*d.exponential, &*d.lognormal})
        text += fmt::format("{}  {}: log-likelihood {:.1f}, AIC {:.1f}\n", indent, law_value(f->law), f->log_likelihood,
                            f->aic);
    text += fmt::format("{}Kolmogorov-Smirnov test of the choice: D = {:.4f}, p = {:.3f} (n = {}; the parameters come "
                        "from the same sample, so p is if anything too high{})\n",
                        indent, d.ks_distance, d.ks_p_value, d.sample,
                        d.cut_short ? "; D is from Kaplan and Meier's estimate" : "");
    return text;
}

// With no setbacks the share is 0 only by default, so it is not printed as if measured. Otherwise
// the share has the chance calls taken out: with 10 setbacks, 4 tries and 1.0 expected by chance,
// `comeback_of` gives (0.4 - 0.1) / (1 - 0.1), printed as 0.333 and not 0.400.
std::string comeback_line(const comeback& c, const char* after) {
    if (c.setbacks == 0) return fmt::format("#     after {}: none in the history\n", after);
    return fmt::format("#     after {}: {} of {} tried again ({:.1f} of them expected as fresh calls): share {:.3f} "
                       "(95%: {:.3f} to {:.3f})\n",
                       after, c.came_back, c.setbacks, c.by_chance, c.share, c.range.low, c.range.high);
}

std::string rates_lines(const quarter_counts& fresh, const std::vector<period>& periods, const char* days) {
    std::string text;
    double total = 0;
    // The total need not be whole, because `fresh` includes shares of the busy signals and of
    // doubtful call-backs.
    for (double c : fresh) total += c;
    // Below twice `fewest_calls` the day cannot be cut into two periods of `fewest_calls` each. A
    // single period with more calls than that gets no such remark.
    if (periods.size() == 1 && total < 2 * fewest_calls)
        text += fmt::format("#   too few {}calls ({:.0f}) to fit by quarter hour: one rate for the whole day\n", days, total);
    text += fmt::format("#   {}fresh calls per hour by period, with the 95% interval; a period of more than one quarter "
                        "hour is pooled:\n",
                        days);
    // The end wraps at midnight: a period from quarter 88 with 8 quarters ends at 96 % 96 = 0,
    // "00:00". One period for the whole day therefore reads 00:00-00:00.
    for (const period& p : periods)
        text += fmt::format("#     period {}-{}: {:.2f} calls in {:.2f} hours: {:.4f} per hour (95%: {:.4f} to {:.4f}){}\n",
                            clock_of_quarter(p.first), clock_of_quarter((p.first + p.count) % sim::quarters_per_day),
                            p.calls, p.hours, p.rate, p.range.low, p.range.high,
                            p.count > 1 ? fmt::format(", pooled from {} quarter hours", p.count) : "");
    return text;
}

// Writes one row of four quarters per hour; hour 9 takes entries 36 to 39, so `day` must hold 96.
// The comma stands before the hour's comment, which would otherwise swallow it; TOML allows one
// after the last entry too. Six significant digits keep a very small rate from rounding to 0.
std::string rates_value(const sim::day_rates& day) {
    std::vector<std::string> rates;
    for (double r : day) rates.push_back(fmt::format("{:.6g}", r));
    std::string text = "[\n";
    for (size_t h = 0; h < 24; h++)
        text += fmt::format("    {},   # {:02}\n", fmt::join(rates.begin() + ptrdiff_t(h * 4), rates.begin() + ptrdiff_t(h * 4 + 4), ", "), h);
    return text + "]\n";
}

std::string group_text(const group_fit& g, double logged_days) {
    const sim::user_group& m = g.group;
    std::string text = fmt::format("\n# Group {}: {}; {} accounts.\n", m.name, g.standing, m.accounts);
    text += fmt::format("#   calls: {} answered, {} refused by the module, {:.1f} busy signals laid on it; {} of them "
                        "call-backs, left out of the rates but for the {:.1f} fresh calls likely among them\n",
                        g.answered, g.refused, g.blocked, g.callbacks, g.fresh_callbacks);
    // With no event log the counts are all 0, which would read as if nothing had happened.
    if (logged_days > 0)
        text += fmt::format("#   the module's event log names {} warnings, {} bumps and {} refused log-ons of its callers "
                            "over {:.2f} days\n",
                            g.logged_warnings, g.logged_bumps, g.logged_refusals, logged_days);
    // `set_rates` fills both or neither. When they are there, the model takes its rates from them,
    // so the pooled periods are not shown.
    if (g.weekdays && g.weekends) {
        text += rates_lines(g.weekdays->fresh, g.weekdays->periods, "weekdays' ");
        text += rates_lines(g.weekends->fresh, g.weekends->periods, "Saturdays' and Sundays' ");
    } else {
        text += rates_lines(g.fresh, g.periods, "");
    }
    if (g.lengths) {
        text += fmt::format("#   call length, from the {} calls that ended of themselves and the {} bumped, which say only "
                            "that the call would have lasted longer ({} still on at the end are left out):\n",
                            g.lengths->sample, g.lengths->cut_short, g.unfinished);
        text += fit_lines(*g.lengths, "#     ");
    } else {
        // The 10 minutes are fixed text for the 600 seconds `fit_history` puts in `call_length`
        // when nothing can be fitted. The two must change together.
        text += "#   call length: no call ended of itself, so 10 minutes is assumed\n";
    }
    // Whole-number division, so a window that is not a whole number of hours would be shown
    // rounded down.
    text += fmt::format("#   call-backs, a try again within {} hours:\n", callback_window / 3600);
    text += "#     after a busy signal: not known, a busy signal names no caller\n";
    // The four indexes rest on the order in which `fit_comebacks` fills the list. The last is no
    // separate group of setbacks: it takes those of the two lines before it together.
    text += comeback_line(g.comebacks[0], "a refused fresh call");
    text += comeback_line(g.comebacks[1], "a refused call-back");
    text += comeback_line(g.comebacks[2], "a bump");
    text += comeback_line(g.comebacks[3], "a bump or a refused call-back (the model's rule)");
    if (g.delays) {
        text += "#     the delay before the try, each try weighed by the chance that it is a call-back and not a fresh "
                "call that fell in the window, and each setback without one taken as a delay longer than the window:\n";
        text += fit_lines(*g.delays, "#       ");
    }

    // Each `[[group]]` header starts a new element of the array, and the keys written from here on
    // belong to it. A group without keys gets `keys = []`.
    text += fmt::format("[[group]]\nname = {}\n", quoted(m.name));
    std::vector<std::string> keys;
    for (const auto& k : m.keys) keys.push_back(quoted(k));
    text += fmt::format("keys = [{}]\naccounts = {}\n", fmt::join(keys, ", "), m.accounts);
    if (m.uncounted) text += "uncounted = true\n";
    text += "calls_per_hour = " + rates_value(m.calls_per_hour);
    if (m.weekend_calls_per_hour) text += "weekend_calls_per_hour = " + rates_value(*m.weekend_calls_per_hour);
    text += fmt::format("call_length = {}\n", law_value(m.call_length));
    // The chance is set only when the rule's share is above 0 and delays were fitted, so the
    // delays can appear in the comments above while no call-back is written.
    if (m.callback.chance > 0)
        text += fmt::format("callback = {{ chance = {:.4f}, after = {} }}\n", m.callback.chance, law_value(m.callback.after));
    return text;
}

}  // namespace

// The order of the output is fixed: the top-level keys from `seed` to `daily_at`, then
// `[options]`, then the groups. A top-level key written after a header would become part of that
// table.
std::string model_text(const fit_inputs& in, const board_seen& board, const history_fit& f) {
    std::string text = "# A traffic model fitted by wgserver model fit to the board's own history.\n";
    for (const input_note& n : in.notes)
        text += fmt::format("# From {} ({}): {} over {:.2f} days.\n", n.file, n.kind,
                            n.gave.empty() ? fmt::format("{} calls", n.calls) : n.gave, n.days);
    if (!in.calls.logged.empty())
        text += "# The module's event log records no log-on or log-off: the rates, call lengths and call-backs\n"
                "# rest on the other files, and its warnings, bumps and refusals are counted by group below.\n";
    text += fmt::format("# In all {:.2f} days: {:.2f} of weekdays, {:.2f} of Saturdays and Sundays.\n", f.days, f.weekdays,
                        f.weekends);
    // Five weekdays with half a weekend day are fitted together, and the last of the three reasons
    // is given.
    if (f.split)
        text += "# Weekdays and weekends are fitted apart: calls_per_hour is the weekdays', weekend_calls_per_hour\n"
                "# the weekends'.\n";
    else
        text += fmt::format("# Weekdays and weekends are fitted together: the history holds {}, so no weekend rates are\n"
                            "# written and the simulator takes these rates every day.\n",
                            f.weekends == 0   ? "weekdays only"
                            : f.weekdays == 0 ? "weekend days only"
                                              : fmt::format("less than {:g} day of one kind", fewest_days_apart));
    text += fmt::format("# {} calls found every line busy: a busy signal names no caller, so each quarter hour's are\n"
                        "# laid on the groups as their fresh calls there fall.\n",
                        f.blocked);
    // The start is written as a date alone, so it goes back to the midnight before the first
    // moment of the history.
    const wgs::clock_seconds start = in.calls.from - in.calls.from % 86400;
    const wgs::civil_time day = wgs::to_civil(start);
    // Counts every calendar day the history touches: from 18:00 on one day to 06:00 two days later
    // is 2.25 days from midnight, so 3. The added second makes an end exactly at midnight count
    // the day it opens. A history longer than `most_days` is cut to that.
    const int days = std::clamp(int(std::ceil(double(in.calls.until + 1 - start) / 86400)), 1, sim::most_days);
    text += fmt::format("seed = 1\ndays = {}\nstart = {:04}-{:02}-{:02}\n", days, day.year, day.month, day.day);
    const std::string channels = wgs::channel_list_text(std::vector<int>(board.channels.begin(), board.channels.end()));
    std::vector<std::string> ranges;
    // Splits at commas. For "3,12" the first pass takes "3" and moves to 2; the second finds no
    // comma, takes "12" up to the size 4 and moves to 5, which ends the loop.
    for (size_t at = 0; at <= channels.size();) {
        const size_t comma = std::min(channels.find(',', at), channels.size());
        ranges.push_back(quoted(channels.substr(at, comma - at)));
        at = comma + 1;
    }
    text += fmt::format("channels = [{}]\n", fmt::join(ranges, ", "));
    if (board.option_file) text += fmt::format("option_file = {}\n", quoted(board.option_file->string()));
    // Held as seconds after midnight: 11100 gives 3, 185 % 60 = 5 and 0, "03:05:00".
    if (board.daily_at)
        text += fmt::format("daily_at = \"{:02}:{:02}:{:02}\"\n", *board.daily_at / 3600, *board.daily_at / 60 % 60,
                            *board.daily_at % 60);
    if (!board.overrides.empty()) {
        text += "\n[options]\n";
        for (const auto& o : board.overrides) text += fmt::format("{} = {}\n", o.number, o.value);
    }
    // The groups keep the fit's order, which `fit_page` needs to match the model read back with
    // the fit.
    for (const group_fit& g : f.groups) text += group_text(g, f.logged_days);
    return text;
}

}  // namespace fit
