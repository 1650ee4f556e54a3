/* The Erlang B formula: the share of calls that find every line busy. */
#ifndef QUELLAN_SIM_ERLANG_B_H
#define QUELLAN_SIM_ERLANG_B_H

namespace sim {

/* Offered traffic in erlangs (calls per unit time times mean call length)
** on `lines` lines, lost calls cleared. */
double erlang_b(double traffic, int lines);

}  // namespace sim

#endif
