/*
** The delay before a call-back. A caller's next try within the window after
** a setback may be a fresh call that happened to fall there, which has no
** delay of the law's: left in, such tries stretch the delay and hide its
** family. Each try is weighed by how likely it is a call-back.
*/
#ifndef QUELLAN_FIT_DELAY_FIT_H
#define QUELLAN_FIT_DELAY_FIT_H

#include <vector>

#include "model/duration_fit.h"

namespace fit {

struct delay_try {
    double seconds;          /* from the setback to the try, or to the end of the window */
    double fresh_rate;       /* the caller's own fresh calls per second then */
    bool tried = true;       /* else none came in the window */
};

/* `share`: of the callers after such a setback, those who call back. One
** or more tries, and the setbacks that had none: a law with a long tail
** shows only some of it in the window. */
duration_fit fit_delays(const std::vector<delay_try>& tries, double share);

/* The chance that a try `seconds` after the setback is a call-back by the
** law and share, not a fresh call at `fresh_rate` per second. */
double callback_chance(const sim::duration_law& law, double share, double fresh_rate, double seconds);

}  // namespace fit

#endif
