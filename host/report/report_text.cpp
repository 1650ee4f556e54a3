/*
 * Prints daily reports as plain text in columns padded with blanks, and sums the counts for it.
 * The sums are worked out from the rows on each call, since a table brings none of its own. The
 * sum functions and the opening line stand outside the unnamed namespace, so that the page can use
 * them too.
 */
#include <numeric>

#include <fmt/format.h>

#include "common/visible_text.h"
#include "report/report_views.h"

namespace report {

namespace {

// Least widths, not limits: a longer text is printed whole and shifts the rest of its row.
constexpr int name_width = 13, count_width = 7;

void table_text(std::string& out, const report_table& t) {
    out += fmt::format("{:<{}}", table_names[t.kind], name_width);
    for (std::string_view label : sim::slot_labels) out += fmt::format("{:<{}}", label, count_width);
    out += "total\n";
    const auto line = [&](const std::string& name, const slot_counts& counts) {
        out += fmt::format("{:<{}}", name, name_width);
        for (const uint32_t n : counts) out += fmt::format("{:<{}}", n, count_width);
        out += fmt::format("{}\n", total_of(counts));
    };
    for (const category_row& r : t.rows) line(wgs::visible(r.name), r.counts);
    // Takes the same path as a category row, so its last column is the grand total.
    line("total", column_totals(t));
}

}  // namespace

// The uint64_t start value makes accumulate add in 64 bits.
uint64_t total_of(const slot_counts& counts) { return std::accumulate(counts.begin(), counts.end(), uint64_t(0)); }

slot_counts column_totals(const report_table& t) {
    slot_counts sum{};
    for (const category_row& r : t.rows)
        for (size_t s = 0; s < sum.size(); s++) sum[s] += r.counts[s];
    return sum;
}

// Needs at least one report: front() and back() of an empty vector are undefined.
std::string reports_line(const std::string& label, const std::vector<daily_report>& reports) {
    return fmt::format("{}: {} daily report{}, the first of {}, the last of {}", label, reports.size(),
                       reports.size() == 1 ? "" : "s", reports.front().to, reports.back().to);
}

std::string report_text(const std::string& label, const std::vector<daily_report>& reports) {
    std::string out = reports_line(wgs::visible(label), reports) + "\n" + since_start_note + "\n";
    for (const daily_report& d : reports) {
        out += fmt::format("\nReport of {}-{}\n", d.from, d.to);
        for (const report_table& t : d.tables) {
            out += "\n";
            table_text(out, t);
        }
    }
    return out;
}

}  // namespace report
