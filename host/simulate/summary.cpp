/*
 * Lays out the counts of finished runs as plain text, for one run or for two runs of the same
 * callers side by side. summary_text joins the heading lines, a block per group, the threshold
 * table and the overflow note; comparison_text draws on the same small formatters, which also
 * serve callers elsewhere. Groups are matched by index across the model, the board facts and the
 * tally, so all three must list them in the same order. Nothing here changes a tally or keeps
 * state between calls.
 */
#include "simulate/summary.h"

#include <algorithm>
#include <map>
#include <numeric>

#include <fmt/format.h>

#include "simulate/sampling.h"
#include "common/transcript.h"

namespace sim {

namespace {

// Both widths are minimums: fmt pads a shorter value but never cuts a longer one, so an oversized
// label or count pushes the rest of its row to the right.
constexpr int row_label_width = 13;
constexpr int count_width = 9;

std::string range_text(uint16_t first, uint16_t last) {
    return first == last ? fmt::format("{}", first) : fmt::format("{}-{}", first, last);
}

/* The board's channel numbers as the model gives them, runs joined. */
std::string channels_text(const std::vector<uint16_t>& numbers) {
    // The numbers 1, 2, 3, 5 come out as "1-3,5". The order is kept as given, and only a number
    // exactly one above its neighbour extends a run.
    std::vector<std::string> runs;
    for (size_t i = 0; i < numbers.size();) {
        // j ends on the last number of the run that starts at i. The + 1 in the test is done in
        // int, so 65535 does not wrap round to match a following 0.
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) j++;
        runs.push_back(range_text(numbers[i], numbers[j]));
        i = j + 1;
    }
    return fmt::format("{}", fmt::join(runs, ","));
}

// 3725 seconds gives "1:02:05". Hours are not folded into days, so 90000 seconds reads "25:00:00".
std::string duration_text(int64_t seconds) {
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The empty first cell has the width of a row label, which keeps the slot names above the columns
// of the group and threshold tables. The rows must use the same two widths.
void slot_header(std::string& out) {
    out += fmt::format("{:<{}}", "", row_label_width);
    for (std::string_view label : slot_labels) out += fmt::format("{:<{}}", label, count_width);
    out += "total\n";
}

void group_block(std::string& out, const user_group& g, const group_standing& s, const group_tally& t) {
    out += fmt::format("\nGroup {}: {}\n", g.name, standing_text(g, s));
    slot_header(out);
    // The loop index is also the measure's enum value: it picks the name, the row of by_slot and
    // the total, so the names must stand in the order of the enum.
    for (int m = 0; m < measure_count; m++) {
        out += fmt::format("{:<{}}", measure_names[size_t(m)], row_label_width);
        for (uint64_t n : t.by_slot[size_t(m)]) out += fmt::format("{:<{}}", n, count_width);
        out += fmt::format("{}\n", t.total(measure(m)));
    }
    for (const std::string& note : group_notes(t)) out += note + "\n";
}

// The last column is weighted by time and is not the mean of the slots' shares. One hour of 2 in
// one slot and none of 8 in another give 50.0% and 0.0%, but 10.0% in all.
void threshold_block(std::string& out, const run_tally& t) {
    out += "\nTime the guarded lines spent at the busy threshold\n";
    slot_header(out);
    int64_t all = 0;
    // Both rows are filled in the one pass over the slots and only then appended, hours first.
    std::string hours_row = fmt::format("{:<{}}", "hours", row_label_width);
    std::string share_row = fmt::format("{:<{}}", "share", row_label_width);
    for (int s = 0; s < slot_count; s++) {
        hours_row += fmt::format("{:<{}}", hours_text(t.at_threshold_us[size_t(s)]), count_width);
        share_row += fmt::format("{:<{}}", share_text(t.at_threshold_us[size_t(s)], t.slot_us[size_t(s)]), count_width);
        all += t.slot_us[size_t(s)];
    }
    const int64_t at = total_at_threshold(t);
    out += hours_row + hours_text(at) + "\n" + share_row + share_text(at, all) + "\n";
}

}  // namespace

std::string run_heading(const std::string& label, int days, wgs::clock_seconds start, uint64_t seed) {
    return fmt::format("{}: {} day{} from {}, seed {}", label, days, days == 1 ? "" : "s", wgs::clock_date_text(start),
                       seed);
}

std::string run_line(const traffic_model& m, const run_tally& t) {
    return run_heading(m.label, m.days, m.start, m.seed) + (t.with_module ? ", with the module" : ", without the module");
}

// The busy threshold is shown only when the board is watching; otherwise the reserve is given as
// the reason that the module stays idle.
std::string board_line(const traffic_model& m, const board_facts& b) {
    return fmt::format("{} lines ({}); guarded lines {}, ", m.channels.size(), channels_text(m.channels),
                       range_text(b.first, b.last)) +
           (b.watching() ? fmt::format("busy threshold {} (reserve {})", b.threshold, b.reserve)
                         : fmt::format("reserve {}: no line is left to guard and the module stays idle", b.reserve));
}

std::string standing_text(const user_group& g, const group_standing& s) {
    std::vector<std::string> parts;
    parts.push_back(fmt::format("{} accounts", g.accounts));
    // A negative category stands for a group without a category key, so category_key is printed
    // only beside a category of 0 or more.
    if (s.category >= 0) parts.push_back(fmt::format("category {} ({})", s.category, s.category_key));
    else parts.push_back("no category key: never bumped");
    if (s.exempt) parts.push_back("exempt");
    if (s.watcher) parts.push_back("watcher");
    if (g.uncounted) parts.push_back("not counted in the report");
    return fmt::format("{}", fmt::join(parts, ", "));
}

// Each note is added only when its count is above 0, so a group with neither case gets an empty
// list and its block ends at the last measure.
std::vector<std::string> group_notes(const group_tally& t) {
    std::vector<std::string> notes;
    if (t.returned > 0)
        notes.push_back(fmt::format("Bumped callers who got back on: {}; the longest wait from bump to log-on {}.",
                                    t.returned, duration_text(t.longest_wait)));
    if (t.unplaced > 0)
        notes.push_back(fmt::format("Calls not made because every account of the group was on-line: {}.", t.unplaced));
    return notes;
}

std::string hours_text(int64_t us) { return fmt::format("{:.1f}", double(us) / double(us_per_hour)); }

// A slot in which no time passed has a whole of 0; the test avoids dividing by it and prints a
// dash, which differs from a true 0.0%.
std::string share_text(int64_t part, int64_t whole) {
    return whole > 0 ? fmt::format("{:.1f}%", 100.0 * double(part) / double(whole)) : std::string("-");
}

// The int64_t start value sets the type of the sum. With a plain 0 the microseconds would be added
// up in an int, which holds less than 36 minutes of them.
int64_t total_at_threshold(const run_tally& t) {
    return std::accumulate(t.at_threshold_us.begin(), t.at_threshold_us.end(), int64_t(0));
}

// This share runs from 0 to 100, while group_outcome::blocked_share runs from 0 to 1; the two must
// not be passed to the same formatter.
double blocked_share(const group_tally& t) {
    const uint64_t calls_made = t.total(calls);
    return calls_made > 0 ? 100.0 * double(t.total(blocked)) / double(calls_made) : 0.0;
}

// 3 blocked of 40 calls reads "3 (7.50%)". A group that made no calls gets the bare count, since a
// percentage of nothing would mislead.
std::string blocked_text(const group_tally& t) {
    const uint64_t calls_made = t.total(calls), lost = t.total(blocked);
    return calls_made > 0 ? fmt::format("{} ({:.2f}%)", lost, blocked_share(t)) : fmt::format("{}", lost);
}

/* The module's counts are 16-bit and wrap: whether the run took any
** category's count of a slot past them, over the groups it counts. */
bool outgrew_report(const board_facts& b, const run_tally& t) {
    constexpr uint64_t report_limit = 65535;
    // Groups of one category are added together before the test: two groups with 40000 log-ons
    // each in the same slot make 80000 and pass the limit, though neither does alone. A count of
    // exactly 65535 still fits.
    for (measure k : {logons, warnings, bumps, refused}) {
        // The sums start afresh for each measure, and a category met for the first time starts
        // with zeros in all its slots.
        std::map<int, slot_counts> by_category;
        for (size_t g = 0; g < b.groups.size(); g++) {
            if (!b.groups[g].counted) continue;
            slot_counts& sum = by_category[b.groups[g].category];
            for (size_t s = 0; s < sum.size(); s++) sum[s] += t.groups[g].by_slot[k][s];
        }
        // Each slot is tested by itself; a category whose slots are all within the limit passes,
        // however large its total over the day.
        for (const auto& [category, sum] : by_category)
            if (std::any_of(sum.begin(), sum.end(), [](uint64_t n) { return n > report_limit; })) return true;
    }
    return false;
}

std::string summary_text(const traffic_model& m, const board_facts& b, const run_tally& t) {
    std::string out = run_line(m, t) + "\n" + board_line(m, b) + "\n";
    for (size_t g = 0; g < m.groups.size(); g++) group_block(out, m.groups[g], b.groups[g], t.groups[g]);
    if (b.watching()) threshold_block(out, t);
    // The note concerns the module's own report, so a run without the module never carries it.
    if (t.with_module && outgrew_report(b, t)) out += fmt::format("\n{}\n", outgrew_report_note);
    return out;
}

std::string comparison_text(const traffic_model& m, const board_facts& board, const run_tally& without,
                            const run_tally& with) {
    std::string out = "\nThe same callers without and with the module\n";
    // The 28 columns of each upper heading span the calls (10) and blocked (18) columns below it;
    // change these widths together.
    out += fmt::format("{:<22}{:<28}{}\n", "", "without the module", "with the module");
    out += fmt::format("{:<22}{:<10}{:<18}{:<10}{:<18}{:<10}{}\n", "group", "calls", "blocked", "calls", "blocked",
                       "bumps", "refused");
    for (size_t g = 0; g < m.groups.size(); g++) {
        // Here a is the run without the module and b the run with it, which is why the board facts
        // have a longer name in this function. Bumps and refusals are taken from b alone.
        const group_tally &a = without.groups[g], &b = with.groups[g];
        out += fmt::format("{:<22}{:<10}{:<18}{:<10}{:<18}{:<10}{}\n", m.groups[g].name, a.total(calls),
                           blocked_text(a), b.total(calls), blocked_text(b), b.total(bumps), b.total(refused));
    }
    if (board.watching())
        out += fmt::format("Hours the guarded lines spent at the busy threshold: {} without the module, {} with it.\n",
                           hours_text(total_at_threshold(without)), hours_text(total_at_threshold(with)));
    return out;
}

}  // namespace sim
