/*
** `wgserver report FILE [--html OUT]`: the module's daily activity report
** file, as tables with totals, or as a page with charts.
*/
#include <memory>
#include <optional>

#include "report/report_views.h"
#include "wgserver/command.h"

namespace wgs {

command add_report_command(CLI::App& app) {
    struct words {
        std::filesystem::path file;
        std::optional<std::filesystem::path> html;
    };
    auto given = std::make_shared<words>();
    auto* report = app.add_subcommand("report", "show the module's daily activity report file, as text or a page");
    report->add_option("FILE", given->file, "the activity report file (quellans.rpt)")->required();
    report->add_option("--html", given->html, "write a page with tables and charts to this file instead");
    return {report, [given] {
                const auto reports = report::read_activity_report(given->file);
                const std::string label = given->file.string();
                if (given->html) pages::write_page(*given->html, report::report_page(label, reports));
                else std::fputs(report::report_text(label, reports).c_str(), stdout);
            }};
}

}  // namespace wgs
