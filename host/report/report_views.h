/* The activity report file as a sysop reads it: plain text, or a page. */
#ifndef WGSERVER_REPORT_REPORT_VIEWS_H
#define WGSERVER_REPORT_REPORT_VIEWS_H

#include <string>
#include <vector>

#include "pages/html_page.h"
#include "report/activity_report_file.h"

namespace report {

/* Each daily report's tables, with a total of each row and column. */
std::string report_text(const std::string& label, const std::vector<daily_report>& reports);

/* The same tables, a chart of the totals report by report, and charts of
** the last report by time slot and by category. */
pages::html_page report_page(const std::string& label, const std::vector<daily_report>& reports);

/* What the two share. */
std::string reports_line(const std::string& label, const std::vector<daily_report>& reports);
inline constexpr const char* since_start_note =
    "Each report holds the counts since the module started, not those of its day alone.";
uint64_t total_of(const slot_counts& counts);
slot_counts column_totals(const report_table& t);

}  // namespace report

#endif
