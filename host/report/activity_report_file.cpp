/*
 * Parses a report file strictly, line by line, into daily reports. The reader splits the text into
 * lines once and then moves a single position through them: a rule, a title, the slot header and
 * ten rows make a table, and consecutive tables are grouped into reports by their dates and order.
 * Each parsing step looks at the current line, checks it and only then moves on, so a fault always
 * names the line it concerns. The first fault ends the reading with an exception.
 */
#include "report/activity_report_file.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include "common/visible_text.h"
#include "runtime/host_runtime.h"

namespace report {

namespace {

using wgs::bad_input;

const std::string rule(80, '-');
const std::string slot_header = "             06-12 13-15 16-18 19    20    21    22    23    24    01    02-05";
constexpr size_t name_width = 13, count_width = 6;
// With 11 slots this is 13 + 6 * 11 = 79 characters.
constexpr size_t row_width = name_width + count_width * sim::slot_count;
constexpr uint32_t largest_count = 65535;

/* A line as an error shows it: visible, and cut short. */
std::string shown(std::string_view line) {
    constexpr size_t most = 60;
    const std::string text = wgs::visible(line.substr(0, most));
    return fmt::format("\"{}{}\"", text, line.size() > most ? "..." : "");
}

class reader {
public:
    reader(const std::filesystem::path& file, std::string text) : file_(file.string()) {
        std::istringstream in(std::move(text));
        for (std::string line; std::getline(in, line);) lines_.push_back(std::move(line));
    }

    std::vector<daily_report> reports() {
        std::vector<daily_report> all;
        while (at_ < lines_.size()) {
            expect_rule();
            const auto [from, to, kind] = title();
            expect_exactly(slot_header, "the row of time slots");
            report_table table{kind, {}};
            for (int r = 0; r < category_rows; r++) table.rows.push_back(row());
            // Blocks carry no mark of where a report begins, so a table joins the last report only
            // if the dates match and its kind comes later in the fixed order. LOGONS, BUMPS,
            // LOGONS with the same dates thus make two reports: the second LOGONS does not come
            // after BUMPS.
            const bool same_report = !all.empty() && all.back().from == from && all.back().to == to &&
                                     all.back().tables.back().kind < kind;
            if (!same_report) all.push_back(daily_report{from, to, {}});
            all.back().tables.push_back(std::move(table));
        }
        if (all.empty()) throw bad_input(fmt::format("{}: expected a daily activity report, found an empty file", file_));
        return all;
    }

private:
    // Lines are counted from 1 in messages while at_ counts from 0. Call this before at_ moves, or
    // the message names the line after the faulty one.
    [[noreturn]] void fault(std::string_view expected, std::string_view found) const {
        throw bad_input(fmt::format("{}:{}: expected {}, found {}", file_, at_ + 1, expected, found));
    }

    // Returns the current line without passing it; the caller advances at_ once the line is
    // accepted.
    const std::string& next(std::string_view expected) {
        if (at_ >= lines_.size()) fault(expected, "the end of the file");
        return lines_[at_];
    }

    void expect_exactly(const std::string& wanted, std::string_view what) {
        const std::string& line = next(what);
        if (line != wanted) fault(what, shown(line));
        at_++;
    }

    void expect_rule() { expect_exactly(rule, "the rule that starts a table (80 dashes)"); }

    std::tuple<std::string, std::string, table_kind> title() {
        static const std::regex form(
            R"((\d\d/\d\d/\d\d)-(\d\d/\d\d/\d\d) Orvimax Quellan Activity Report: (LOGONS|WARNINGS|BUMPS|DELAYS))");
        constexpr std::string_view what = "a title \"MM/DD/YY-MM/DD/YY Orvimax Quellan Activity Report: TABLE\"";
        const std::string& line = next(what);
        std::smatch m;
        if (!std::regex_match(line, m, form)) fault(what, shown(line));
        // The position in table_names is the enum value, so both must keep the same order. The
        // pattern admits only those four names, hence the search cannot miss.
        const auto kind = table_kind(std::find(table_names.begin(), table_names.end(), m[3].str()) - table_names.begin());
        at_++;
        return {m[1].str(), m[2].str(), kind};
    }

    category_row row() {
        static const std::regex count_form(R"((\d{1,5}) *)");
        constexpr std::string_view what = "a row of a category key and 11 counts (79 characters)";
        const std::string& line = next(what);
        // The exact width is checked first, which keeps every substr below within the line.
        if (line.size() != row_width || line[name_width - 1] != ' ') fault(what, shown(line));
        category_row r;
        // Cuts the padding off the key by searching back from the separator column. A key of
        // blanks finds nothing, and npos + 1 wraps to 0, giving an empty name.
        r.name = line.substr(0, line.find_last_not_of(' ', name_width - 1) + 1);
        for (size_t s = 0; s < r.counts.size(); s++) {
            const std::string field = line.substr(name_width + s * count_width, count_width);
            std::smatch m;
            // A count starts at the left edge of its column with blanks after it. Five digits at
            // most keep stoul within range, and the second test refuses values such as 70000.
            if (!std::regex_match(field, m, count_form) || std::stoul(m[1].str()) > largest_count)
                fault(fmt::format("a count from 0 to {} in column {}", largest_count, sim::slot_labels[s]), shown(field));
            r.counts[s] = uint32_t(std::stoul(m[1].str()));
        }
        at_++;
        return r;
    }

    std::string file_;
    std::vector<std::string> lines_;
    size_t at_ = 0;
};

}  // namespace

std::vector<daily_report> read_activity_report(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw bad_input(fmt::format("{}: expected a daily activity report, found a folder", file.string()));
    return reader(file, wgs::read_file(file)).reports();
}

}  // namespace report
