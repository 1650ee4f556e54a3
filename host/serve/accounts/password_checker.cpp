/*
 * Passes each check from the host thread to a pool of workers and its answer back. queue() enters
 * the caller's handler in a table the host thread alone uses, and the job in a deque under mutex_;
 * a worker takes the job, looks up and verifies, and posts the answer, which finds the handler
 * again by ticket. A ticket no longer in the table means nobody waits, which is how withdraw()
 * silences a check that is already running.
 */
#include "serve/accounts/password_checker.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <sodium.h>

#include "serve/accounts/password_hash.h"

namespace wgs {

namespace {

/* A hash of random bytes nobody knows, made at the same limits as every
** stored hash, so that checking against it costs what a real check does. */
std::string make_stand_in_hash() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    unsigned char noise[32];
    randombytes_buf(noise, sizeof noise);
    secret_text unknown;
    for (const unsigned char c : noise)
        unknown.push_back(char(c));
    sodium_memzero(noise, sizeof noise);
    return hash_password(unknown);
}

const password_checker::limits& checked(const password_checker::limits& l) {
    if (l.threads < 1 || l.threads > 4)
        throw std::invalid_argument("a password checker takes 1 to 4 threads");
    if (l.most_pending < 1)
        throw std::invalid_argument("a password checker takes at least one pending check");
    if (l.most_pending_per_source < 1)
        throw std::invalid_argument("a password checker takes at least one pending check from one source");
    return l;
}

}  // namespace

struct password_checker::job {
    ticket id;
    std::string user_id;
    secret_text password;
    std::optional<std::string> offered_key;   /* a key check instead */
    // Goes with the job, which the worker lets go after posting the answer, so run() cannot return
    // between the two.
    asio::executor_work_guard<asio::io_context::executor_type> keeps_host_running;
};

// Held by shared_ptr, because an answer already posted may run after the checker is gone. No lock
// guards it: the host thread alone touches it.
struct password_checker::host_side {
    struct waiting {
        answer_handler done;
        std::string source;
    };
    std::map<ticket, waiting> checks;
    lookup_failure failed;
};

password_checker::password_checker(asio::io_context& host, limits l, hash_lookup lookup, key_lookup keys,
                                   lookup_failure failed, verifier verify)
    : host_(host),
      limits_(checked(l)),
      lookup_(std::move(lookup)),
      keys_(std::move(keys)),
      verify_(std::move(verify)),
      stand_in_hash_(make_stand_in_hash()),
      pending_(std::make_shared<host_side>(host_side{{}, std::move(failed)})) {
    for (int i = 0; i < limits_.threads; ++i)
        workers_.emplace_back([this] { work(); });
}

password_checker::~password_checker() {
    {
        // Set under the lock, so that a worker which has just tested the condition and is about to
        // sleep cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_)
        w.join();
}

size_t password_checker::pending() const { return pending_->checks.size(); }

size_t password_checker::pending_from(const std::string& source) const {
    return size_t(std::count_if(pending_->checks.begin(), pending_->checks.end(),
                                [&](const auto& c) { return c.second.source == source; }));
}

password_checker::ticket password_checker::check(std::string user_id, secret_text password, std::string source,
                                                 answer_handler done) {
    return queue(std::make_unique<job>(job{0, std::move(user_id), std::move(password), std::nullopt,
                                           asio::make_work_guard(host_)}),
                 std::move(source), std::move(done));
}

password_checker::ticket password_checker::check_key(std::string user_id, std::string offered_key, std::string source,
                                                     answer_handler done) {
    return queue(std::make_unique<job>(job{0, std::move(user_id), secret_text(), std::move(offered_key),
                                           asio::make_work_guard(host_)}),
                 std::move(source), std::move(done));
}

password_checker::ticket password_checker::queue(std::unique_ptr<job> j, std::string source, answer_handler done) {
    // With the default limits, a 17th check from one source is busy while other sources still have
    // 16 of the 32 places.
    if (pending() >= limits_.most_pending || pending_from(source) >= limits_.most_pending_per_source) {
        j->password.wipe();
        // Posted, not called, so the handler does not run inside check() before the caller has its
        // ticket. Tickets count from 1, so the 0 returned here names no check and withdraw()
        // ignores it.
        asio::post(host_, [done = std::move(done)] { done(check_answer::busy, {}); });
        return 0;
    }
    j->id = ++last_ticket_;
    const ticket id = j->id;
    pending_->checks.emplace(id, host_side::waiting{std::move(done), std::move(source)});
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(j));
    }
    wake_.notify_one();
    return id;
}

void password_checker::withdraw(ticket t) {
    if (!pending_->checks.erase(t))
        return;
    std::unique_ptr<job> dropped;   /* wiped and let go outside the lock */
    std::lock_guard lock(mutex_);
    const auto queued = std::find_if(queue_.begin(), queue_.end(), [t](const auto& j) { return j->id == t; });
    if (queued != queue_.end()) {
        dropped = std::move(*queued);
        queue_.erase(queued);
    }
}

// Runs on a worker and captures the shared table, not the checker. The reason for a failed look-up
// is told even when the check itself was withdrawn.
void password_checker::post_answer(ticket t, check_answer a, accounts_seen seen, std::optional<std::string> failure) {
    asio::post(host_, [state = pending_, t, a, seen = std::move(seen), failure = std::move(failure)]() mutable {
        if (failure)
            state->failed(*failure);
        const auto it = state->checks.find(t);
        if (it == state->checks.end())
            return;   /* withdrawn while it ran */
        const answer_handler done = std::move(it->second.done);
        // Erased before the handler is called: the handler may then queue or withdraw checks
        // itself, and this one no longer counts against the bounds.
        state->checks.erase(it);
        done(a, std::move(seen));
    });
}

void password_checker::work() {
    for (;;) {
        std::unique_ptr<job> j;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue, so checks still queued at the end are not begun.
            if (stopping_)
                return;
            j = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            auto [a, seen] = answer_of(*j);
            j->password.wipe();
            post_answer(j->id, a, std::move(seen));
        } catch (const std::exception& e) {
            j->password.wipe();
            post_answer(j->id, check_answer::busy, {}, e.what());
        }
    }
}

// The look-up lock covers the look-up alone, so one worker can hash while another reads the store.
// A wrong answer carries an empty accounts_seen, with read number 0.
std::pair<check_answer, accounts_seen> password_checker::answer_of(job& j) {
    const auto answer = [](bool right, accounts_seen& seen) {
        return right ? std::pair(check_answer::right, std::move(seen)) : std::pair(check_answer::wrong, accounts_seen{});
    };
    if (j.offered_key) {
        key_log_on_lookup found;
        {
            std::lock_guard lock(lookup_mutex_);
            found = keys_(j.user_id);
        }
        return answer(std::find(found.keys.begin(), found.keys.end(), *j.offered_key) != found.keys.end(),
                      found.seen);
    }
    log_on_lookup found;
    {
        std::lock_guard lock(lookup_mutex_);
        found = lookup_(j.user_id);
    }
    // Verified before anything else is tested: placed after found.hash in the condition below, it
    // would be skipped for an unknown user-ID and the quick answer would give that away. A
    // password cut at the capacity is wrong even if the part kept matches.
    const bool matches = verify_(found.hash ? *found.hash : stand_in_hash_, j.password);
    return answer(found.hash && j.password.fits() && matches, found.seen);
}

}  // namespace wgs
