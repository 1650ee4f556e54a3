/*
** A traffic model's groups fitted to a history: one group per standing the
** module gives a caller (his category, and whether he is exempt, a watcher
** or uncounted), each with its rates through the day, its call lengths and
** what its callers do after a setback.
*/
#ifndef QUELLAN_FIT_HISTORY_FIT_H
#define QUELLAN_FIT_HISTORY_FIT_H

#include <optional>
#include <string>
#include <vector>

#include "common/guard_options.h"
#include "model/call_history.h"
#include "model/duration_fit.h"
#include "model/rate_fit.h"
#include "simulate/traffic_model.h"

namespace fit {

struct comeback {
    setback_kind kind;
    uint64_t setbacks = 0;
    uint64_t came_back = 0;          /* tried again within the window */
    double by_chance = 0;            /* of those, the fresh calls expected */
    double share = 0;                /* who call back, fresh calls taken out */
    interval range;
};

/* The rates of one kind of day, where weekdays and weekends are fitted
** apart. */
struct day_kind_fit {
    quarter_counts fresh{};
    std::vector<period> periods;
};

struct group_fit {
    sim::user_group group;           /* as the model will hold it */
    std::string standing;            /* "category 1 (GUEST), exempt" */
    uint64_t answered = 0, refused = 0, callbacks = 0, bumped = 0, unfinished = 0;
    double fresh_callbacks = 0;      /* of the call-backs, the fresh calls likely among them */
    double blocked = 0;              /* the busy signals laid to it */
    quarter_counts fresh{};          /* its fresh calls, blocked ones included */
    std::vector<period> periods;     /* of every day together */
    /* When the history holds both kinds of day: the model's rates. */
    std::optional<day_kind_fit> weekdays, weekends;
    std::vector<length> held;        /* the call lengths `lengths` was fitted to */
    std::optional<duration_fit> lengths;
    /* After a refused fresh call, a refused call-back and a bump; then the
    ** model's rule, which a bumped caller follows and, when refused,
    ** follows again. */
    std::vector<comeback> comebacks;
    std::optional<duration_fit> delays;
    /* What the module's event log names of its callers. */
    uint64_t logged_warnings = 0, logged_bumps = 0, logged_refusals = 0;
};

struct history_fit {
    std::vector<group_fit> groups;
    quarter_counts hours{};          /* of history per quarter hour of day */
    double days = 0;
    uint64_t blocked = 0;
    /* The same apart; the groups are split when each holds a day or more. */
    quarter_counts weekday_hours{}, weekend_hours{};
    double weekdays = 0, weekends = 0;
    bool split = false;
    double logged_days = 0;          /* the event logs' span; 0 with none */
};

/* The history a kind of day needs before it is fitted apart, in days. */
inline constexpr double fewest_days_apart = 1;

/* Throws bad_input for a history without a single call. */
history_fit fit_history(const history& h, const wgs::guard_options& options);

}  // namespace fit

#endif
