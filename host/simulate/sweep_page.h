/* A sweep, or the search for a reserve, as a page: the blocked share and
** the bumps of each group against the option's value, and the table of
** every run. */
#ifndef QUELLAN_SIM_SWEEP_PAGE_H
#define QUELLAN_SIM_SWEEP_PAGE_H

#include "pages/html_page.h"
#include "simulate/sweep.h"

namespace sim {

pages::html_page sweep_page(const sweep_result& r);
pages::html_page target_page(const target_result& r);

}  // namespace sim

#endif
