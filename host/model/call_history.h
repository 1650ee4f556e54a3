/*
** A board's history as calls: who called when, whether a line answered,
** the module let him on or turned him away, how long he stayed and how his
** call ended; and each setback (a busy signal, a refusal, a bump) with the
** caller's next try, if he made one. Built from the host's events, which
** are the same whether a recording is replayed or a transcript is read.
*/
#ifndef QUELLAN_FIT_CALL_HISTORY_H
#define QUELLAN_FIT_CALL_HISTORY_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host_runtime.h"

namespace fit {

enum class outcome { answered, refused, blocked };
enum class setback_kind { busy, refusal, bump };

struct call {
    wgs::clock_seconds at;
    int account;                      /* -1: a blocked call, which names nobody */
    outcome result;
    std::optional<int64_t> held;      /* seconds on-line, once the call ended */
    bool bumped = false;              /* ended by the module: cut short */
    bool callback = false;            /* the caller's next try after a setback */
    size_t after_setback = 0;         /* a call-back's: that setback */
};

struct setback {
    wgs::clock_seconds at;
    int account;                      /* -1 for a busy signal */
    setback_kind kind;
    std::optional<int64_t> back_after;   /* seconds to his next try */
    /* A refusal of a call-back: the setback he called back after. */
    std::optional<size_t> came_from;
};

/* An entry of the module's event log, which names the caller of each
** warning, bump and refused log-on, and records no log-on or log-off. */
enum class logged_kind { warning, bump, refusal };
struct logged_entry {
    wgs::clock_seconds at;
    int account;
    logged_kind kind;
};

struct history {
    std::vector<wgs::account_setup> accounts;
    std::vector<call> calls;
    std::vector<setback> setbacks;
    /* The time covered, from the first board's start to the last event. */
    wgs::clock_seconds from = INT64_MAX, until = INT64_MIN;
    /* Apart from the calls: an event log's time is not theirs. */
    std::vector<logged_entry> logged;
    wgs::clock_seconds logged_from = INT64_MAX, logged_until = INT64_MIN;
};

/* Each account's index in the history's accounts, which take in those it
** does not hold yet. */
std::map<std::string, int> index_accounts(history& h, const std::vector<wgs::account_setup>& accounts);

/* A next try later than this after a setback is taken for a fresh call. */
inline constexpr int64_t callback_window = 2 * 3600;

/* Feeds one board's events, in order, into a history (which may hold
** earlier boards' already). */
class history_builder {
public:
    history_builder(history& h, const std::vector<wgs::account_setup>& accounts, wgs::clock_seconds start);
    /* An event naming an account the board does not hold is passed over:
    ** the host refused the log-on. */
    void event(const wgs::event& e);
    bool holds(const std::string& user) const { return index_.contains(user); }
    /* The board is over: calls still on-line are left without a length. */
    void finish();

private:
    int account_of(const std::string& user) const;
    void begin_try(int account, wgs::clock_seconds at);
    void end_call(int account, wgs::clock_seconds at, bool bumped);
    void set_back(int account, wgs::clock_seconds at, setback_kind kind);

    history& h_;
    std::map<std::string, int> index_;          /* user-ID to account */
    std::map<int, size_t> on_line_;             /* account to its call */
    std::map<int, size_t> waiting_;             /* account to his latest setback */
    std::map<int, int> at_channel_;             /* channel number to account */
};

}  // namespace fit

#endif
