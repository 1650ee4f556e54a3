/*
** Password checks off the host thread: a small fixed pool of worker threads
** looks up each user-ID's hash and verifies the password against it, and
** each answer is posted back to the host's io_context, so neither the
** hashing nor an account store that another process holds ever stalls the
** lines. A right answer brings the accounts the look-up read with the hash
** (or the keys), so that the board takes its caller's account as it is now
** without reading the store itself.
**
** check(), withdraw() and every answer run on the thread that runs the
** io_context: the pending checks are the host thread's alone. An unknown
** user-ID (no hash) is checked against a stand-in hash made with the same
** limits, so its answer (wrong) and the time it takes are those of a wrong
** password.
**
** An SSH caller's public key is checked the same way, through the same
** queue and bounds: the user-ID's keys are looked up on a worker, and an
** unknown user-ID has none, so it is answered as a known one without that
** key. A key check needs no hashing.
**
** Every password check, known user-ID or not, is one call of the verifier
** (password_matches; a test may pass one that watches the calls), unless it
** is withdrawn while still queued or its hash cannot be looked up.
**
** The number of checks pending (queued or running) is bounded, and so is
** the number from one source (the caller's address), so that one address
** cannot fill the queue: a check beyond either bound is answered `busy`,
** posted at once without any hashing. So is a check whose look-up fails
** (the store cannot be read); the failure's reason goes to the host first.
** The host says `busy` to the caller (it is neither right nor wrong).
**
** Destroy the checker before its io_context: checks still queued then are
** dropped unanswered and their passwords wiped; answers already posted
** still run.
*/
#ifndef WGSERVER_PASSWORD_CHECKER_H
#define WGSERVER_PASSWORD_CHECKER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>

#include "serve/accounts/account_store.h"
#include "serve/accounts/password_hash.h"
#include "serve/accounts/secret_text.h"

namespace wgs {

enum class check_answer { right, wrong, busy };

class password_checker {
public:
    struct limits {
        int threads = 2;                    /* 1 to 4 */
        size_t most_pending = 32;           /* queued or running; at least 1 */
        size_t most_pending_per_source = 16; /* of those, from one source; at least 1 */
    };
    /* With a right answer, the accounts its look-up read; none read otherwise. */
    using answer_handler = std::function<void(check_answer, accounts_seen)>;
    /* The hash of a user-ID, or none (an unknown user-ID or no password
    ** set), and the accounts as read with it. Runs on the workers, one
    ** look-up at a time; may block (a busy store) and throws bad_input when
    ** the hash cannot be read. */
    using hash_lookup = std::function<log_on_lookup(const std::string& user_id)>;
    /* "TYPE BASE64" of each key the user-ID may log on with (none for an
    ** unknown one), and the accounts as read with them. As hash_lookup: on
    ** the workers, may block or throw. */
    using key_lookup = std::function<key_log_on_lookup(const std::string& user_id)>;
    /* On the host thread: why a look-up failed. */
    using lookup_failure = std::function<void(const std::string& why)>;
    /* Whether the password matches the hash; runs on the workers. */
    using verifier = std::function<bool(const std::string& hash, const secret_text& password)>;
    /* Names a pending check, for withdraw(). */
    using ticket = uint64_t;

    /* Starts the workers; makes the stand-in hash (~0.1 s). std::invalid_argument
    ** for limits out of range. */
    password_checker(asio::io_context& host, limits l, hash_lookup lookup, key_lookup keys, lookup_failure failed,
                     verifier verify = password_matches);
    ~password_checker();
    password_checker(const password_checker&) = delete;
    password_checker& operator=(const password_checker&) = delete;

    /* Looks up the user-ID's hash, checks the password against it and
    ** posts the answer to the io_context. Each pending check keeps the
    ** io_context's run() from returning until it is answered or withdrawn. */
    ticket check(std::string user_id, secret_text password, std::string source, answer_handler done);
    /* The same for an offered key ("TYPE BASE64"): right when the user-ID
    ** may log on with it. */
    ticket check_key(std::string user_id, std::string offered_key, std::string source, answer_handler done);
    /* The caller is gone: the check is never answered. Still queued, it is
    ** dropped unhashed, its password wiped; already running, its answer is
    ** thrown away. Nothing for a ticket answered or withdrawn already. */
    void withdraw(ticket t);

    size_t pending() const;
    size_t pending_from(const std::string& source) const;

private:
    struct job;
    struct host_side;
    void work();
    void post_answer(ticket t, check_answer a, accounts_seen seen, std::optional<std::string> failure = std::nullopt);
    ticket queue(std::unique_ptr<job> j, std::string source, answer_handler done);
    /* The answer, and with a right one the accounts read for it. */
    std::pair<check_answer, accounts_seen> answer_of(job& j);

    asio::io_context& host_;
    const limits limits_;
    const hash_lookup lookup_;
    const key_lookup keys_;
    const verifier verify_;
    const std::string stand_in_hash_;
    /* Host thread only; shared with the answers posted but not yet run. */
    std::shared_ptr<host_side> pending_;
    ticket last_ticket_ = 0;

    std::mutex lookup_mutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace wgs

#endif
