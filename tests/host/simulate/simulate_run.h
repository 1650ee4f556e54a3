/*
** Running `wgserver simulate` on the models here, and reading its summary
** and the module's activity report back as tables.
*/
#ifndef TESTS_SIMULATE_RUN_H
#define TESTS_SIMULATE_RUN_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace sim::testing {

using slot_row = std::array<uint64_t, 11>;

std::filesystem::path model_path(const std::string& name);

/* A group's block of the summary: its heading, and each measure's counts
** by slot ("log-ons", "bumps", ...). Fails the test if it is missing. */
struct group_summary {
    std::string heading;
    std::map<std::string, slot_row> rows;
};
group_summary summary_of(const std::string& summary, const std::string& group);

/* The last set of tables the activity report holds, by table name and
** category key. */
std::map<std::string, std::map<std::string, slot_row>> last_report(const std::filesystem::path& file);

}  // namespace sim::testing

#endif
