/*
** The outcome of a sweep, one model run once per value of one or two
** module options, and of the search for the smallest reserve that meets a
** group's target. Plain figures only: the text and the page are drawn from
** them elsewhere.
*/
#ifndef QUELLAN_SIM_SWEEP_H
#define QUELLAN_SIM_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host_runtime.h"

namespace sim {

/* OPTION=FIRST..LAST:STEP, as the sysop gave it. */
struct option_range {
    int option = 0;
    int64_t first = 0, last = 0, step = 1;

    std::vector<int64_t> values() const {
        std::vector<int64_t> v;
        for (int64_t x = first; x <= last; x += step) v.push_back(x);
        return v;
    }
};

/* What one group of callers met in one run, over the whole run. */
struct group_outcome {
    uint64_t calls = 0, blocked = 0, bumps = 0, refused = 0;

    /* 0..1 of its calls; 0 for a group that made none. */
    double blocked_share() const { return calls > 0 ? double(blocked) / double(calls) : 0.0; }
};

struct option_setting {
    int option = 0;
    int64_t value = 0;
};

/* One run of a sweep or a search. */
struct sweep_point {
    std::vector<option_setting> settings;   /* the swept options' values in this run */
    int reserve = 0;                        /* as the module read it, with the settings applied */
    int busy_threshold = 0;                 /* 0 or less: the module did not watch */
    std::vector<group_outcome> groups;      /* as the model's groups */
    int64_t at_threshold_us = 0;            /* simulated time the guarded lines spent at the threshold */
    int64_t run_us = 0;                     /* simulated time of the run */

    /* 0..1 of the run. */
    double at_threshold_share() const { return run_us > 0 ? double(at_threshold_us) / double(run_us) : 0.0; }
};

/* What every run shared. */
struct sweep_model {
    std::string label;                      /* the model file, as messages name it */
    int days = 0;
    uint64_t seed = 0;
    wgs::clock_seconds start = 0;
    std::vector<std::string> group_names;   /* as the model's groups */
};

struct sweep_result {
    sweep_model model;
    std::vector<option_range> options;      /* one or two */
    std::vector<sweep_point> points;        /* the first option's values outermost, each value once */
};

/* The smallest reserve for which one group's blocked calls are at most a
** share of its calls. */
struct target_result {
    sweep_model model;
    size_t group = 0;                       /* index into model.group_names */
    double percent = 0;                     /* the target, 0..100 */
    int most_reserve = 0;                   /* the largest reserve tried: one less than the guarded lines */
    std::optional<sweep_point> found;       /* none when no reserve up to most_reserve meets it */
    sweep_point as_modelled;                /* the model's own reserve, for what the change costs */
    std::vector<sweep_point> tried;         /* every reserve run, in increasing order */
};

}  // namespace sim

#endif
