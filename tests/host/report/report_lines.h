/* Activity report blocks written as the module writes them, for tests. */
#ifndef TESTS_REPORT_LINES_H
#define TESTS_REPORT_LINES_H

#include <string>
#include <vector>

namespace report::testing {

/* One block: rule, title, slot header and ten rows. Row r is named
** names[r] (or "KEYr"), and its count in slot s is r * 100 + s + base. */
std::string block(const std::string& dates, const std::string& table, int base = 0,
                  const std::vector<std::string>& names = {});

}  // namespace report::testing

#endif
