/* A sweep's and a search's figures as a sysop reads them. */
#ifndef QUELLAN_SIM_SWEEP_TEXT_H
#define QUELLAN_SIM_SWEEP_TEXT_H

#include <string>

#include "simulate/sweep.h"

namespace sim {

/* What was run, as the text and the page head it. */
std::string sweep_heading(const sweep_model& m);

/* A share of 1 as "100.00%". */
std::string percent_text(double share);

/* One table: a row per run and group. */
std::string sweep_text(const sweep_result& r);

/* The reserve found, or plainly that none was, and what it costs every
** other group beside the model's own reserve. */
std::string target_text(const target_result& r);

}  // namespace sim

#endif
