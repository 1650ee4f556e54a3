/*
** Which of the simulator's length laws fits a sample of lengths best: each
** family by maximum likelihood, the choice by Akaike's criterion, and a
** Kolmogorov-Smirnov test of the choice. Some lengths may be cut short (a
** bumped call): they say only that the length was longer, and count so.
*/
#ifndef QUELLAN_FIT_DURATION_FIT_H
#define QUELLAN_FIT_DURATION_FIT_H

#include <cstdint>
#include <optional>
#include <vector>

#include "simulate/traffic_model.h"

namespace fit {

struct length {
    double seconds;
    bool cut_short = false;
    /* How surely it is a length of the law at all (a fit of mixed lengths
    ** weighs each by that). */
    double weight = 1;
};

struct family_fit {
    sim::duration_law law;          /* seconds */
    double log_likelihood = 0;
    double aic = 0;
};

struct duration_fit {
    uint64_t sample = 0;             /* lengths that ended of themselves, by weight */
    uint64_t cut_short = 0;
    sim::duration_law law;           /* the one chosen, in seconds */
    /* Both laws with a likelihood; none when every whole length is within
    ** a second of the others (a fixed length, as seconds show it). */
    std::optional<family_fit> exponential, lognormal;
    /* Of the chosen law from the sample's distribution (Kaplan and Meier's
    ** where lengths were cut short). */
    double ks_distance = 0;
    double ks_p_value = 1;
};

/* The share of lengths at most `x` seconds under the law, and its density
** there. */
double cdf(const sim::duration_law& law, double x);
double law_density(const sim::duration_law& law, double x);

/* Lengths in whole seconds, as a recording gives them; one or more that
** ended of themselves. A length of 0 (on and off within one second) counts
** as half a second. */
duration_fit fit_durations(std::vector<length> lengths);
inline duration_fit fit_durations(const std::vector<double>& seconds) {
    std::vector<length> whole;
    for (double s : seconds) whole.push_back({s});
    return fit_durations(whole);
}

}  // namespace fit

#endif
