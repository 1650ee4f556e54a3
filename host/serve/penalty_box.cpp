/*
 * Keeps one record per caller in a list ordered by last failure, and a map from caller to list
 * node for lookup. A failure moves its record to the back, so expiry and eviction both take from
 * the front. The map stays right because splicing a list keeps its iterators valid, and whatever
 * leaves the list must leave the map as well.
 */
#include "serve/penalty_box.h"

#include <algorithm>
#include <stdexcept>

namespace wgs {

penalty_box::penalty_box(rules r) : rules_(std::move(r)) {
    if (rules_.failures < 1 || rules_.most_callers < 1) throw std::invalid_argument("penalty_box: empty rules");
}

bool penalty_box::exempt(const asio::ip::address& a) const {
    return std::any_of(rules_.exempt.begin(), rules_.exempt.end(), [&](const address_range& r) { return r.contains(a); });
}

void penalty_box::forget_done(clock::time_point at) {
    // With the default 600 and 900 seconds, a record whose last failure was at 0 goes at 900, when
    // any penalty it started is over too.
    const auto kept = std::max(rules_.window, rules_.penalty);
    while (!by_age_.empty() && by_age_.front().last + kept <= at) {
        index_.erase(by_age_.front().caller);
        by_age_.pop_front();
    }
}

std::optional<penalty_box::started> penalty_box::failed(const asio::ip::address& from, clock::time_point at) {
    if (exempt(from)) return std::nullopt;
    const caller_key caller = caller_of(from);
    const std::lock_guard lock(mutex_);
    forget_done(at);
    auto found = index_.find(caller);
    if (found == index_.end()) {
        if (by_age_.size() >= rules_.most_callers) {
            index_.erase(by_age_.front().caller);
            by_age_.pop_front();
        }
        by_age_.push_back({caller, {}, at, std::nullopt});
        found = index_.emplace(caller, std::prev(by_age_.end())).first;
    } else {
        by_age_.splice(by_age_.end(), by_age_, found->second);
    }
    record& r = *found->second;
    r.last = std::max(r.last, at);
    // During a penalty only the record's age and place in the list have changed.
    if (r.until && *r.until > at) return std::nullopt;
    r.until.reset();
    // A failure exactly one window old no longer counts.
    std::erase_if(r.recent, [&](clock::time_point t) { return t + rules_.window <= at; });
    r.recent.push_back(at);
    if (int(r.recent.size()) < rules_.failures) return std::nullopt;
    r.until = at + rules_.penalty;
    const int count = int(r.recent.size());
    r.recent.clear();
    return started{caller_text(caller), count};
}

bool penalty_box::may_call(const asio::ip::address& from, clock::time_point at) const {
    if (exempt(from)) return true;
    const std::lock_guard lock(mutex_);
    const auto found = index_.find(caller_of(from));
    // The penalty is over at `until` itself, as in failed().
    return found == index_.end() || !found->second->until || *found->second->until <= at;
}

size_t penalty_box::callers() const {
    const std::lock_guard lock(mutex_);
    return by_age_.size();
}

}  // namespace wgs
