/* The run's tally as a sysop reads it, and the pieces of it a page shows too. */
#ifndef QUELLAN_SIM_SUMMARY_H
#define QUELLAN_SIM_SUMMARY_H

#include <string>
#include <string_view>
#include <vector>

#include "simulate/board_facts.h"
#include "simulate/run_tally.h"
#include "simulate/traffic_model.h"

namespace sim {

/* "MODEL: N days from MM/DD/YY, seed S": what a run was. */
std::string run_heading(const std::string& label, int days, wgs::clock_seconds start, uint64_t seed);

std::string summary_text(const traffic_model& m, const board_facts& b, const run_tally& t);

/* The same callers without and with the module, group by group. */
std::string comparison_text(const traffic_model& m, const board_facts& b, const run_tally& without,
                            const run_tally& with);

/* The model, the days and the seed; the board's lines and threshold. */
std::string run_line(const traffic_model& m, const run_tally& t);
std::string board_line(const traffic_model& m, const board_facts& b);

/* How many accounts a group has and how the module treats them. */
std::string standing_text(const user_group& g, const group_standing& s);

/* Bumped callers who got back on, calls that found every account on-line. */
std::vector<std::string> group_notes(const group_tally& t);

std::string hours_text(int64_t us);
std::string share_text(int64_t part, int64_t whole);   /* "12.5%", "-" of nothing */
int64_t total_at_threshold(const run_tally& t);

/* Blocked calls in percent of the group's calls (0 of none), and as "N (P%)". */
double blocked_share(const group_tally& t);
std::string blocked_text(const group_tally& t);

bool outgrew_report(const board_facts& b, const run_tally& t);
inline constexpr std::string_view outgrew_report_note =
    "Some counts passed 65535: the module's activity report counts to 65535 and starts again at 0.";

}  // namespace sim

#endif
