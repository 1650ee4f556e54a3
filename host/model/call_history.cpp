/*
 * Turns one board's events, fed in time order, into calls and setbacks appended to a history. The
 * builder's maps hold what is still open: the call of each account on-line, the setback each
 * account has yet to follow with a try, and who is at which channel. They refer to calls and
 * setbacks by index, since the vectors grow and a pointer into them would go stale.
 */
#include "model/call_history.h"

#include <algorithm>

namespace fit {

std::map<std::string, int> index_accounts(history& h, const std::vector<wgs::account_setup>& accounts) {
    std::map<std::string, int> index;
    for (const auto& a : accounts) {
        const auto known = std::find_if(h.accounts.begin(), h.accounts.end(),
                                        [&](const wgs::account_setup& b) { return b.user_id == a.user_id; });
        // Taken before the push, which may invalidate the iterator. For a new account the end is
        // the place it is about to get: with three held, its index is 3.
        index[a.user_id] = int(known - h.accounts.begin());
        if (known == h.accounts.end()) h.accounts.push_back(a);
    }
    return index;
}

history_builder::history_builder(history& h, const std::vector<wgs::account_setup>& accounts, wgs::clock_seconds start)
    : h_(h), index_(index_accounts(h, accounts)) {
    h_.from = std::min(h_.from, start);
    h_.until = std::max(h_.until, start);
}

int history_builder::account_of(const std::string& user) const {
    const auto it = index_.find(user);
    return it == index_.end() ? -1 : it->second;
}

/* A try soon enough after the caller's setback is his call-back. */
void history_builder::begin_try(int account, wgs::clock_seconds at) {
    const auto w = waiting_.find(account);
    if (w == waiting_.end()) return;
    const size_t index = w->second;
    // Removed before the window is tested: in time or too late, a try uses up the setback, and the
    // one after it is not matched again.
    waiting_.erase(w);
    setback& s = h_.setbacks[index];
    // A try exactly 7200 seconds later still counts as a call-back; one at 7201 does not.
    if (at - s.at > callback_window) return;
    s.back_after = at - s.at;
    // The last call must be the try itself, so event pushes the call before it calls begin_try.
    h_.calls.back().callback = true;
    h_.calls.back().after_setback = index;
}

void history_builder::end_call(int account, wgs::clock_seconds at, bool bumped) {
    const auto on = on_line_.find(account);
    // A log-off or a lost connection that follows a hangup finds no entry here, so the call keeps
    // its bumped mark and its length.
    if (on == on_line_.end()) return;
    call& c = h_.calls[on->second];
    c.bumped = bumped;
    c.held = at - c.at;
    on_line_.erase(on);
    for (auto it = at_channel_.begin(); it != at_channel_.end(); ++it)
        if (it->second == account) {
            // Erasing ends the life of the iterator, so the loop has to stop at once.
            at_channel_.erase(it);
            break;
        }
}

void history_builder::set_back(int account, wgs::clock_seconds at, setback_kind kind) {
    h_.setbacks.push_back({at, account, kind, std::nullopt, std::nullopt});
    // A busy signal names no caller, so no later try can be matched to it.
    if (account >= 0) waiting_[account] = h_.setbacks.size() - 1;
}

void history_builder::event(const wgs::event& e) {
    // Done before the account is tested, so an event that is passed over still extends the time
    // covered.
    h_.until = std::max(h_.until, e.at);
    if (!e.user.empty() && account_of(e.user) < 0) return;
    switch (e.type) {
    case wgs::event_type::logon: {
        const int a = account_of(e.user);
        h_.calls.push_back({e.at, a, outcome::answered, std::nullopt});
        begin_try(a, e.at);
        on_line_[a] = h_.calls.size() - 1;
        at_channel_[e.channel] = a;
        break;
    }
    case wgs::event_type::refused: {
        const int a = account_of(e.user);
        h_.calls.push_back({e.at, a, outcome::refused, std::nullopt});
        begin_try(a, e.at);
        if (e.by == "vector") {
            // Comes after begin_try: the other way round, the refused call would be taken for a
            // call-back to its own refusal, after 0 seconds.
            set_back(a, e.at, setback_kind::refusal);
            if (h_.calls.back().callback) h_.setbacks.back().came_from = h_.calls.back().after_setback;
        }
        break;
    }
    case wgs::event_type::busy:
        h_.calls.push_back({e.at, -1, outcome::blocked, std::nullopt});
        set_back(-1, e.at, setback_kind::busy);
        break;
    case wgs::event_type::hangup: {
        const int a = account_of(e.user);
        end_call(a, e.at, true);
        set_back(a, e.at, setback_kind::bump);
        break;
    }
    case wgs::event_type::logoff:
        end_call(account_of(e.user), e.at, false);
        break;
    case wgs::event_type::lost: {
        // The caller is found by his channel, not by the user the event names; a channel whose
        // call has already ended has no entry.
        const auto it = at_channel_.find(e.channel);
        if (it != at_channel_.end()) end_call(it->second, e.at, false);
        break;
    }
    default:
        break;
    }
}

void history_builder::finish() {
    on_line_.clear();
    waiting_.clear();
    at_channel_.clear();
}

}  // namespace fit
