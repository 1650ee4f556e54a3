/*
 * Builds one table of an activity report as text, with counts that follow from row and slot so
 * that a test can work out any cell.
 */
#include "report_lines.h"

#include <fmt/format.h>

namespace report::testing {

std::string block(const std::string& dates, const std::string& table, int base, const std::vector<std::string>& names) {
    std::string out = std::string(80, '-') + "\n";
    out += fmt::format("{} Orvimax Quellan Activity Report: {}\n", dates, table);
    out += "             06-12 13-15 16-18 19    20    21    22    23    24    01    02-05\n";
    for (int r = 0; r < 10; r++) {
        // Cut to 12 characters and padded to 13, so a space always follows the name.
        out += fmt::format("{:<13.12}", size_t(r) < names.size() ? names[size_t(r)] : fmt::format("KEY{}", r));
        for (int s = 0; s < 11; s++) out += fmt::format("{:<6}", r * 100 + s + base);
        out += "\n";
    }
    return out;
}

}  // namespace report::testing
