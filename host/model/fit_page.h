/*
** A fit as a page: each group's observed calls through the day beside its
** fitted rates and their intervals, its call lengths beside the fitted
** law, the call-back shares, and the board's busy lines in the history
** beside a simulation of the fitted model.
*/
#ifndef QUELLAN_FIT_FIT_PAGE_H
#define QUELLAN_FIT_FIT_PAGE_H

#include "model/history_fit.h"
#include "model/history_inputs.h"
#include "pages/html_page.h"
#include "simulate/board_facts.h"
#include "simulate/run_tally.h"
#include "simulate/traffic_model.h"

namespace fit {

/* `m` is the model as written, read back, with its groups in the order of
** the fit's; `simulated` is its run with the module on board `b`. */
pages::html_page fit_page(const fit_inputs& in, const history_fit& f, const sim::traffic_model& m,
                          const sim::board_facts& b, const sim::run_tally& simulated);

}  // namespace fit

#endif
