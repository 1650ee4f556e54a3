#include "serve/accounts/password_checker.h"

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
    return l;
}

}  // namespace

struct password_checker::job {
    std::optional<std::string> hash;
    secret_text password;
    answer_handler done;
    asio::executor_work_guard<asio::io_context::executor_type> keeps_host_running;
};

password_checker::password_checker(asio::io_context& host, limits l, verifier verify)
    : host_(host), limits_(checked(l)), verify_(std::move(verify)), stand_in_hash_(make_stand_in_hash()) {
    for (int i = 0; i < limits_.threads; ++i)
        workers_.emplace_back([this] { work(); });
}

password_checker::~password_checker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_)
        w.join();
}

void password_checker::check(std::optional<std::string> hash, secret_text password, answer_handler done) {
    if (*pending_ >= limits_.most_pending) {
        asio::post(host_, [done = std::move(done)] { done(check_answer::busy); });
        return;
    }
    ++*pending_;
    auto j = std::make_unique<job>(
        job{std::move(hash), std::move(password), std::move(done), asio::make_work_guard(host_)});
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(j));
    }
    wake_.notify_one();
}

void password_checker::work() {
    for (;;) {
        std::unique_ptr<job> j;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            j = std::move(queue_.front());
            queue_.pop_front();
        }
        const bool matches = verify_(j->hash ? *j->hash : stand_in_hash_, j->password);
        const bool right = j->hash && j->password.fits() && matches;
        j->password.wipe();
        asio::post(host_, [pending = pending_, done = std::move(j->done), right] {
            --*pending;
            done(right ? check_answer::right : check_answer::wrong);
        });
    }
}

}  // namespace wgs
