/*
** Failed log-ons counted per caller (caller_address.h), and the callers
** whose new calls are refused for a while because of them: `failures`
** within `window` start a penalty of `penalty`. Whatever fails during a
** penalty neither counts nor lengthens it, and the count starts afresh
** after it. Callers in an exempt range are never counted.
**
** The table keeps at most `most_callers` callers; a new one pushes out the
** caller whose last failure is oldest, and a caller whose failures and
** penalty are all over is forgotten.
**
** Thread-safe: the host thread counts its lines' failures, and other
** servers of the board (the status page) may count theirs and ask from
** their own threads.
*/
#ifndef WGSERVER_PENALTY_BOX_H
#define WGSERVER_PENALTY_BOX_H

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serve/caller_address.h"

namespace wgs {

class penalty_box {
public:
    using clock = std::chrono::steady_clock;
    struct rules {
        int failures = 10;
        std::chrono::seconds window{600};
        std::chrono::seconds penalty{900};
        std::vector<address_range> exempt;
        size_t most_callers = 4096;
    };
    /* A penalty that a failure has just started: to be audited, once. */
    struct started {
        std::string caller;           /* caller_text */
        int failures;                 /* within the window, this one included */
    };

    explicit penalty_box(rules r);

    /* A failed log-on from `from` at `at`. */
    std::optional<started> failed(const asio::ip::address& from, clock::time_point at);
    /* Whether a call from `from` at `at` is taken. */
    bool may_call(const asio::ip::address& from, clock::time_point at) const;
    bool exempt(const asio::ip::address& a) const;
    size_t callers() const;

private:
    struct record {
        caller_key caller;
        std::vector<clock::time_point> recent;   /* within the window, oldest first */
        clock::time_point last;
        std::optional<clock::time_point> until;
    };
    void forget_done(clock::time_point at);

    const rules rules_;
    mutable std::mutex mutex_;
    std::list<record> by_age_;                   /* by last failure, oldest first */
    std::map<caller_key, std::list<record>::iterator> index_;
};

}  // namespace wgs

#endif
