/*
** The module's daily activity report file, read back. At each daily call
** the module appends one block per table switched on, in the order
** LOGONS, WARNINGS, BUMPS, DELAYS: a rule, a title with yesterday's and
** today's date, the time slots, and a row of counts per category key.
** Each block holds the counts since the module started.
*/
#ifndef WGSERVER_REPORT_ACTIVITY_REPORT_FILE_H
#define WGSERVER_REPORT_ACTIVITY_REPORT_FILE_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "simulate/time_slots.h"

namespace report {

enum table_kind { logons, warnings, bumps, delays, table_kind_count };

inline constexpr std::array<std::string_view, table_kind_count> table_names = {"LOGONS", "WARNINGS", "BUMPS",
                                                                               "DELAYS"};
inline constexpr int category_rows = 10;

using slot_counts = std::array<uint32_t, sim::slot_count>;

struct category_row {
    std::string name;     /* the first 12 characters of the category key */
    slot_counts counts{};
};

struct report_table {
    table_kind kind = logons;
    std::vector<category_row> rows;
};

/* What one daily call wrote: the tables that were switched on, in order. */
struct daily_report {
    std::string from, to;     /* "MM/DD/YY": yesterday and the day of the call */
    std::vector<report_table> tables;
};

/* Throws wgs::bad_input naming the file, and the line of the first fault. */
std::vector<daily_report> read_activity_report(const std::filesystem::path& file);

}  // namespace report

#endif
