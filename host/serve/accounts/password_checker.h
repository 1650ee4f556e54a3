/*
** Password checks off the host thread: a small fixed pool of worker threads
** verifies Argon2id hashes, and each answer is posted back to the host's
** io_context, so a log-on never stalls the lines.
**
** check() and every answer run on the thread that runs the io_context: the
** pending count is the host thread's alone. An unknown user-ID (no hash) is
** checked against a stand-in hash made with the same limits, so its answer
** (wrong) and the time it takes are those of a wrong password.
**
** Every check, known user-ID or not, is one call of the verifier
** (password_matches; a test may pass one that watches the calls).
**
** The number of checks pending (queued or running) is bounded: a check
** beyond it is answered `busy`, posted at once without any hashing. The host
** says so to the caller (it is neither right nor wrong).
**
** Destroy the checker before its io_context: checks still queued then are
** dropped unanswered and their passwords wiped; answers already posted
** still run.
*/
#ifndef WGSERVER_PASSWORD_CHECKER_H
#define WGSERVER_PASSWORD_CHECKER_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "serve/accounts/password_hash.h"
#include "serve/accounts/secret_text.h"

namespace wgs {

enum class check_answer { right, wrong, busy };

class password_checker {
public:
    struct limits {
        int threads = 2;            /* 1 to 4 */
        size_t most_pending = 32;   /* queued or running; at least 1 */
    };
    using answer_handler = std::function<void(check_answer)>;
    /* Whether the password matches the hash; runs on the workers. */
    using verifier = std::function<bool(const std::string& hash, const secret_text& password)>;

    /* Starts the workers; makes the stand-in hash (~0.1 s). std::invalid_argument
    ** for limits out of range. */
    password_checker(asio::io_context& host, limits l, verifier verify = password_matches);
    explicit password_checker(asio::io_context& host) : password_checker(host, limits{}) {}
    ~password_checker();
    password_checker(const password_checker&) = delete;
    password_checker& operator=(const password_checker&) = delete;

    /* Checks the password against the hash (none: an unknown user-ID or no
    ** password set) and posts the answer to the io_context. Each pending
    ** check keeps the io_context's run() from returning until it is answered. */
    void check(std::optional<std::string> hash, secret_text password, answer_handler done);

    size_t pending() const { return *pending_; }

private:
    struct job;
    void work();

    asio::io_context& host_;
    const limits limits_;
    const verifier verify_;
    const std::string stand_in_hash_;
    /* Host thread only; shared with the answers posted but not yet run. */
    std::shared_ptr<size_t> pending_ = std::make_shared<size_t>(0);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace wgs

#endif
