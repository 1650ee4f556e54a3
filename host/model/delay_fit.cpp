#include "model/delay_fit.h"

#include <cmath>

namespace fit {

/* A fresh call at rate r comes first to those who do not mean to call back
** or have not yet. */
double callback_chance(const sim::duration_law& law, double share, double fresh_rate, double seconds) {
    const double x = std::max(seconds, 0.5);
    const double back = share * law_density(law, x);
    const double fresh = fresh_rate * (1 - share * cdf(law, x));
    return back + fresh > 0 ? back / (back + fresh) : 0;
}

/* Expectation and maximisation. A try at x is a call-back with the chance
** p f(x) / (p f(x) + r (1 - p F(x))); when it is a fresh call, its caller
** may have meant to call back later, which says of his delay only that it
** was longer than x. The law is fitted to the tries so weighed, as lengths
** and as lengths cut short, until the weights settle. A setback without a
** try says the same of those who meant to call back. */
duration_fit fit_delays(const std::vector<delay_try>& tries, double share) {
    std::vector<length> weighed;
    for (const delay_try& t : tries) {
        const double x = std::max(t.seconds, 0.5);
        weighed.push_back({x, false, t.tried ? 1.0 : 0.0});
        weighed.push_back({x, true, 0});
    }
    duration_fit fitted = fit_durations(weighed);
    for (int round = 0; round < 200; round++) {
        double moved = 0, total = 0;
        for (size_t i = 0; i < tries.size(); i++) {
            length& back_then = weighed[2 * i];
            length& later = weighed[2 * i + 1];
            const double x = back_then.seconds;
            const double waiting = share * (1 - cdf(fitted.law, x));
            const double w = tries[i].tried ? callback_chance(fitted.law, share, tries[i].fresh_rate, x) : 0;
            const double c = 1 - share + waiting > 0 ? (1 - w) * waiting / (1 - share + waiting) : 0;
            moved = std::max({moved, std::abs(w - back_then.weight), std::abs(c - later.weight)});
            back_then.weight = w;
            later.weight = c;
            total += w;
        }
        if (total < 1) break;
        fitted = fit_durations(weighed);
        if (moved < 1e-6) break;
    }
    return fitted;
}

}  // namespace fit
