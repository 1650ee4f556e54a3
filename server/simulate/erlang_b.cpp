#include "server/simulate/erlang_b.h"

namespace sim {

/* B(E, n) = E B(E, n-1) / (n + E B(E, n-1)), B(E, 0) = 1: no factorials,
** and every step stays within [0, 1]. */
double erlang_b(double traffic, int lines) {
    double b = 1.0;
    for (int n = 1; n <= lines; n++) b = traffic * b / (n + traffic * b);
    return b;
}

}  // namespace sim
