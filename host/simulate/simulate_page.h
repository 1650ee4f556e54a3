/* A simulated run as a page: the summary's tables, and charts of the busy
** lines through the day and of each group's blocked calls. */
#ifndef QUELLAN_SIM_SIMULATE_PAGE_H
#define QUELLAN_SIM_SIMULATE_PAGE_H

#include "pages/html_page.h"
#include "simulate/board_facts.h"
#include "simulate/run_tally.h"
#include "simulate/traffic_model.h"

namespace sim {

/* `without` is the run without the module, or null when there was none. */
pages::html_page simulate_page(const traffic_model& m, const board_facts& b, const run_tally& with,
                               const run_tally* without);

}  // namespace sim

#endif
