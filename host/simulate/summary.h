/* The run's tally as a sysop reads it. */
#ifndef QUELLAN_SIM_SUMMARY_H
#define QUELLAN_SIM_SUMMARY_H

#include <string>

#include "simulate/board_facts.h"
#include "simulate/run_tally.h"
#include "simulate/traffic_model.h"

namespace sim {

std::string summary_text(const traffic_model& m, const board_facts& b, const run_tally& t);

/* The same callers without and with the module, group by group. */
std::string comparison_text(const traffic_model& m, const board_facts& b, const run_tally& without,
                            const run_tally& with);

}  // namespace sim

#endif
