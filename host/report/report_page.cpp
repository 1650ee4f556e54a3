/*
 * Lays out parsed daily reports as a page: an introduction, charts, then every report's tables
 * under its own heading. The charts by slot and by category use just the last report, because
 * counts run on from the module's start; the chart of totals shows how they grew from one report
 * to the next. Chart values and labels are matched by position, so each series has to hold one
 * value per label. Report labels are computed from the whole list, and the chart of totals and the
 * headings share them.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "report/report_views.h"

namespace report {

namespace {

std::string table_title(table_kind k) {
    // Indexed by table_kind, so the order here must follow the enum.
    constexpr std::array<const char*, table_kind_count> titles = {"Log-ons", "Warnings", "Bumps", "Delayed log-ons"};
    return titles[k];
}

pages::table page_table(const report_table& t) {
    pages::table table{table_title(t.kind), {"category"}, {}};
    // The header gets the slot labels between "category" and "total", matching the order in which
    // add_row fills a row.
    table.head.insert(table.head.end(), sim::slot_labels.begin(), sim::slot_labels.end());
    table.head.push_back("total");
    const auto add_row = [&](const std::string& name, const slot_counts& counts) {
        std::vector<std::string> row{name};
        for (const uint32_t n : counts) row.push_back(fmt::format("{}", n));
        row.push_back(fmt::format("{}", total_of(counts)));
        table.rows.push_back(std::move(row));
    };
    for (const category_row& r : t.rows) add_row(r.name, r.counts);
    // The closing row goes through the same helper, so its last cell is the grand total of the
    // table.
    add_row("total", column_totals(t));
    return table;
}

/* The day of each report and, where a day has more than one (a run that
** ends on the day of a daily call makes one more), which it is in the
** order they were written: "06/08/97 (2nd that day)". */
std::vector<std::string> report_days(const std::vector<daily_report>& reports) {
    std::vector<std::string> days;
    for (size_t i = 0; i < reports.size(); ++i) {
        const auto same_day = [&](const daily_report& d) { return d.to == reports[i].to; };
        // Counts only the reports ahead of this one with the same closing date, so the first of a
        // day gets 0 and n becomes 1.
        const auto before = std::count_if(reports.begin(), reports.begin() + ptrdiff_t(i), same_day);
        const bool alone = std::count_if(reports.begin(), reports.end(), same_day) == 1;
        constexpr std::array<const char*, 4> endings = {"th", "st", "nd", "rd"};
        const auto n = before + 1;
        // A tens digit of 1 takes "th" whatever follows, so 11 and 112 are "11th" and "112th",
        // while 22 takes index 2, "nd". A last digit of 0 picks index 0, again "th".
        const char* ending = n % 100 / 10 == 1 || n % 10 > 3 ? endings[0] : endings[size_t(n % 10)];
        days.push_back(alone ? reports[i].to : fmt::format("{} ({}{} that day)", reports[i].to, n, ending));
    }
    return days;
}

/* Each table's grand total, report by report: how the counts grew. */
pages::chart totals_chart(const std::vector<daily_report>& reports) {
    pages::chart c;
    c.title = "Totals in each daily report";
    c.x_title = "day of the report";
    c.y_title = "count since the module started";
    std::array<pages::series, table_kind_count> lines;
    for (int k = 0; k < table_kind_count; k++) lines[size_t(k)].label = table_title(table_kind(k));
    std::array<bool, table_kind_count> present{};
    c.x_labels = report_days(reports);
    for (const daily_report& d : reports) {
        // Starts at zero for every kind, so a table missing from one report still adds a value and
        // its line stays in step with the labels.
        std::array<double, table_kind_count> day{};
        for (const report_table& t : d.tables) {
            day[t.kind] = double(total_of(column_totals(t)));
            present[t.kind] = true;
        }
        for (int k = 0; k < table_kind_count; k++) lines[size_t(k)].values.push_back(day[size_t(k)]);
    }
    // A kind found in no report is dropped here; otherwise it would show as a flat line at zero.
    for (int k = 0; k < table_kind_count; k++)
        if (present[size_t(k)]) c.lines.push_back(std::move(lines[size_t(k)]));
    return c;
}

/* A bar chart of the last report, a bar per table. */
pages::chart last_report_chart(const daily_report& d, std::string_view by, std::string x_title) {
    // Sets what the two bar charts share; the callers add the labels and the series.
    pages::chart c;
    c.kind = pages::chart::bar;
    c.title = fmt::format("The report of {}, by {}", d.to, by);
    c.x_title = std::move(x_title);
    c.y_title = "count";
    return c;
}

pages::chart by_slot_chart(const daily_report& d) {
    pages::chart c = last_report_chart(d, "time slot", "time slot");
    c.x_labels.assign(sim::slot_labels.begin(), sim::slot_labels.end());
    for (const report_table& t : d.tables) {
        const slot_counts sum = column_totals(t);
        // Each table becomes one series, its counts summed over the categories and widened to
        // double for the chart.
        c.lines.push_back({table_title(t.kind), std::vector<double>(sum.begin(), sum.end())});
    }
    return c;
}

pages::chart by_category_chart(const daily_report& d) {
    pages::chart c = last_report_chart(d, "category", "category key");
    // Category names come from the first table alone, and the other tables' rows are matched to
    // them by position. The report must hold at least one table, which the reader ensures by
    // adding a table to each report it starts.
    for (const category_row& r : d.tables.front().rows) c.x_labels.push_back(r.name);
    for (const report_table& t : d.tables) {
        pages::series s{table_title(t.kind), {}};
        for (const category_row& r : t.rows) s.values.push_back(double(total_of(r.counts)));
        c.lines.push_back(std::move(s));
    }
    return c;
}

}  // namespace

// Needs at least one report, since back() on an empty list is undefined; read_activity_report
// throws rather than return none.
pages::html_page report_page(const std::string& label, const std::vector<daily_report>& reports) {
    pages::html_page page(fmt::format("Activity report: {}", label));
    page.paragraph(reports_line(label, reports));
    page.paragraph(since_start_note);
    // A single report has no growth to show, so the chart of totals is left out.
    if (reports.size() > 1) page.add(totals_chart(reports));
    page.add(by_slot_chart(reports.back()));
    page.add(by_category_chart(reports.back()));
    const auto days = report_days(reports);
    for (size_t i = 0; i < reports.size(); ++i) {
        const daily_report& d = reports[i];
        page.heading(fmt::format("Report of {}-{}", d.from, days[i]));
        for (const report_table& t : d.tables) page.add(page_table(t));
    }
    return page;
}

}  // namespace report
