/*
** The checker pool: answers come back on the host's thread, an unknown
** user-ID is answered as a wrong password, with the same hashing and in the
** same time, the number of checks pending is bounded, in all and from one
** source, a withdrawn check is never hashed nor answered, a look-up that
** fails is answered busy with its reason told, and only a right answer
** brings the accounts its look-up read.
*/
#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "serve/accounts/password_checker.h"
#include "runtime/host_runtime.h"
#include "serve/accounts/password_hash.h"

namespace wgs {
namespace {

// The hash is made on the first call and the same string is returned from then on, so tests can
// compare it byte for byte with what a verifier was handed. A function-local static is initialised
// once even if several threads get here together.
const std::string& anna_hash() {
    static const std::string hash = hash_password(secret_text("anna's word"));
    return hash;
}

/* The store as the checker sees it: ANNA has a password, BROKEN a hash
** that is not one, GONE cannot be read; every other user-ID is unknown.
** Every read finds the same accounts, as read number 7. */
constexpr uint64_t the_read = 7;
// The read number is not 0, so an answer that brings these accounts can be told from one whose
// accounts_seen was left at its default.
const accounts_seen& every_read() {
    static const accounts_seen seen{{{"ANNA", {"MEMBER"}, 0, false}}, the_read};
    return seen;
}

// User-IDs are compared exactly, so "anna" is unknown while "ANNA" is not. An unknown user-ID
// gives nullopt, apart from BROKEN, which has a hash that no password can match. All but GONE
// return the accounts read, even where the answer will be wrong, so the tests can see that the
// checker holds them back.
log_on_lookup stored_hash(const std::string& user_id) {
    const accounts_seen& seen = every_read();
    if (user_id == "ANNA") return {anna_hash(), seen};
    if (user_id == "BROKEN") return {"$argon2id$v=19$nonsense", seen};
    if (user_id == "GONE") throw bad_input("board-accounts.sqlite: cannot use the account store (database is locked)");
    return {std::nullopt, seen};
}

/* ANNA logs on with two keys; GONE cannot be read, as above. */
key_log_on_lookup stored_keys(const std::string& user_id) {
    if (user_id == "ANNA") return {{"ssh-ed25519 AAAAanna1", "ecdsa-sha2-nistp256 AAAAanna2"}, every_read()};
    if (user_id == "GONE") throw bad_input("board-accounts.sqlite: cannot use the account store (database is locked)");
    return {{}, every_read()};
}

// The handler keeps a pointer to this object, so it has to outlive the checker: tests declare it
// first. The list has no lock, and tests read it only after host.run() has returned.
struct failures {
    std::vector<std::string> why;
    password_checker::lookup_failure handler() {
        return [this](const std::string& w) { why.push_back(w); };
    }
};

// Look-up failures are ignored here; a test that counts them builds its checker itself. The
// checker is built directly in the caller's variable, so it need not be movable.
password_checker checker_of(asio::io_context& host, password_checker::limits l,
                             password_checker::verifier verify = password_matches) {
    return password_checker(host, l, stored_hash, stored_keys, [](const std::string&) {}, std::move(verify));
}

/* A verifier that holds each worker until let go, counting its calls. */
struct gate {
    // Guards open and calls, which the workers and the test's thread share.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int calls = 0;
    std::promise<void> first_call;

    password_checker::verifier verifier() {
        // The verifier points back to the gate, so the gate must be declared before the checker
        // that uses it. The count goes up before the wait, so called() includes a check that is
        // still held.
        return [this](const std::string& hash, const secret_text& password) {
            std::unique_lock lock(mutex);
            // A promise can be fulfilled once only; a second set_value would throw, hence the test
            // for the first call.
            if (++calls == 1) first_call.set_value();
            // Waiting releases the mutex, so other workers can come in and let_go() can take it.
            // Because the flag is tested first, a gate opened beforehand holds nobody up.
            opened.wait(lock, [this] { return open; });
            // The lock is still held here, so checks through one gate hash one after another,
            // however many workers there are.
            return password_matches(hash, password);
        };
    }
    void let_go() {
        {
            // The flag changes under the mutex so that a worker cannot test it, find it false and
            // then miss the notification before it sleeps.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    int called() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// A slot that is never filled keeps a default thread id, which equals that of no running thread,
// so a missing answer fails the comparison of threads.
struct answered {
    check_answer answer;
    std::thread::id on;
    accounts_seen seen;
};

TEST(PasswordChecker, AnswersEachCheckOnTheHostThread) {
    // A null password marks the case whose text is filled until the buffer refuses more. The
    // others differ from the right one by little: a trailing space, a missing end, or the user-ID
    // in small letters.
    const struct {
        const char* what;
        const char* user_id;
        const char* password;
        check_answer expected;
    } cases[] = {
        {"the right password", "ANNA", "anna's word", check_answer::right},
        {"a wrong password", "ANNA", "anna's word ", check_answer::wrong},
        {"a prefix of it", "ANNA", "anna", check_answer::wrong},
        {"an unknown user-ID", "anna", "anna's word", check_answer::wrong},
        {"a malformed hash", "BROKEN", "anna's word", check_answer::wrong},
        {"a password past the buffer", "ANNA", nullptr, check_answer::wrong},
        {"a store that cannot be read", "GONE", "anna's word", check_answer::busy},
    };
    asio::io_context host;
    failures failed;
    password_checker checker(host, {.threads = 3, .most_pending = 8}, stored_hash, stored_keys, failed.handler());
    std::vector<answered> answers(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        secret_text password(cases[i].password ? cases[i].password : "");
        if (!cases[i].password) {
            password = secret_text("anna's word");
            // Push until a byte is refused, so that the text has been offered more than it holds.
            // With a capacity of 256, the 11 bytes of "anna's word" leave room for 245 x's, and
            // the 246th ends the loop.
            while (password.push_back('x')) {}
        }
        // Three workers may finish in any order, so each answer goes to the slot of its own index,
        // captured by value. The vector has its full size beforehand and never moves.
        checker.check(cases[i].user_id, std::move(password), "192.0.2.1",
                      [&answers, i](check_answer a, accounts_seen seen) {
                          answers[i] = {a, std::this_thread::get_id(), std::move(seen)};
                      });
    }
    // A check stays pending until its answer is delivered, which happens only inside host.run().
    // The count is therefore all seven, even if workers have already finished some.
    EXPECT_EQ(checker.pending(), std::size(cases));
    host.run();   /* returns once every check is answered */
    EXPECT_EQ(checker.pending(), 0u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(answers[i].answer, cases[i].expected);
        EXPECT_EQ(answers[i].on, std::this_thread::get_id());
        const bool right = cases[i].expected == check_answer::right;
        // The look-up returned accounts for the wrong passwords too; a read number of 0 shows that
        // they were dropped on the way.
        EXPECT_EQ(answers[i].seen.read_number, right ? the_read : 0u);
        EXPECT_EQ(answers[i].seen.accounts.size(), right ? 1u : 0u);
    }
    // The malformed hash counts as a wrong password, not as a failure of the store, so one reason
    // is told and not two.
    ASSERT_EQ(failed.why.size(), 1u) << "only the store that cannot be read is a failure";
    EXPECT_NE(failed.why[0].find("database is locked"), std::string::npos) << failed.why[0];
}

/* A key is right only as the account holds it, whole; an unknown user-ID
** holds none. No key check hashes. */
TEST(PasswordChecker, AnswersAnOfferedKeyByTheAccountsKeysWithoutHashing) {
    // Keys match as whole strings, type and data together: "ssh-rsa AAAAanna1" has the data of a
    // held key but another type, and "ssh-ed25519 AAAAanna" lacks its last character.
    const struct {
        const char* what;
        const char* user_id;
        const char* key;
        check_answer expected;
    } cases[] = {
        {"the first key", "ANNA", "ssh-ed25519 AAAAanna1", check_answer::right},
        {"the second key", "ANNA", "ecdsa-sha2-nistp256 AAAAanna2", check_answer::right},
        {"a key it does not hold", "ANNA", "ssh-ed25519 AAAAother", check_answer::wrong},
        {"its key under another type", "ANNA", "ssh-rsa AAAAanna1", check_answer::wrong},
        {"a part of its key", "ANNA", "ssh-ed25519 AAAAanna", check_answer::wrong},
        {"an unknown user-ID", "NOBODY", "ssh-ed25519 AAAAanna1", check_answer::wrong},
        {"a store that cannot be read", "GONE", "ssh-ed25519 AAAAanna1", check_answer::busy},
    };
    asio::io_context host;
    failures failed;
    gate counted;
    // Opened before any check, the gate only counts. A key check that did hash would show up in
    // called() instead of hanging the run.
    counted.let_go();
    password_checker checker(host, {.threads = 2, .most_pending = 8}, stored_hash, stored_keys, failed.handler(),
                             counted.verifier());
    std::vector<answered> answers(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        checker.check_key(cases[i].user_id, cases[i].key, "192.0.2.1",
                          [&answers, i](check_answer a, accounts_seen seen) {
                              answers[i] = {a, std::this_thread::get_id(), std::move(seen)};
                          });
    host.run();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(answers[i].answer, cases[i].expected);
        EXPECT_EQ(answers[i].on, std::this_thread::get_id());
        const bool right = cases[i].expected == check_answer::right;
        EXPECT_EQ(answers[i].seen.read_number, right ? the_read : 0u);
    }
    EXPECT_EQ(counted.called(), 0);
    ASSERT_EQ(failed.why.size(), 1u);
    EXPECT_NE(failed.why[0].find("database is locked"), std::string::npos) << failed.why[0];
}

/* "$argon2id$v=19$m=...,t=...,p=...": the function and its costs, without
** the salt and the hash. */
std::string costs_of(const std::string& hash) {
    // Each search starts one past the last find, so the leading '$' is skipped and the third find
    // is the fourth '$' of the string. "$argon2id$v=19$m=1,t=2,p=3$salt$hash" gives
    // "$argon2id$v=19$m=1,t=2,p=3". With too few fields, end becomes npos and the whole string
    // comes back.
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = hash.find('$', end + 1);
    return hash.substr(0, end);
}

TEST(PasswordChecker, HashesAnUnknownUserIdAtTheCostsOfAStoredHash) {
    std::mutex mutex;
    std::vector<std::string> verified;   /* the hash of each verification, in order */
    asio::io_context host;
    // The lambda holds references to mutex and verified, which are declared before the checker and
    // so outlive its worker.
    password_checker checker = checker_of(host, {.threads = 1, .most_pending = 4},
                                          [&](const std::string& hash, const secret_text& password) {
                                              std::lock_guard lock(mutex);
                                              verified.push_back(hash);
                                              return password_matches(hash, password);
                                          });
    std::vector<check_answer> answers;
    for (const char* user_id : {"ANNA", "NOBODY", "ELSE"}) {
        checker.check(user_id, secret_text("not it"), "192.0.2.1", [&](check_answer a, accounts_seen) { answers.push_back(a); });
        // Once run() has returned for lack of work the context is stopped, and another run() would
        // return at once without delivering the answer. The checks go one at a time, so verified
        // is in the order of the user-IDs.
        host.restart();
        host.run();
    }
    EXPECT_EQ(answers, std::vector<check_answer>(3, check_answer::wrong));
    ASSERT_EQ(verified.size(), 3u) << "one verification for each check, no more, no less";
    EXPECT_EQ(verified[0], anna_hash());
    const std::string& stand_in = verified[1];
    EXPECT_TRUE(is_password_hash(stand_in)) << stand_in;
    const std::string costs = costs_of(anna_hash());
    // Makes sure that costs_of() found the cost fields; otherwise the comparison below could pass
    // on strings that say nothing about costs. A whole hash would have five '$', not three.
    ASSERT_TRUE(costs.find(",t=") != std::string::npos && std::count(costs.begin(), costs.end(), '$') == 3) << costs;
    EXPECT_EQ(costs_of(stand_in), costs);
    EXPECT_NE(stand_in, anna_hash());
    EXPECT_EQ(verified[2], stand_in) << "the stand-in is made once, not at each check";
}

/* CPU time of the whole process: while the host thread waits for the
** answer, that is the worker's hashing, whatever else the machine runs. */
std::chrono::duration<double> process_cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

struct cost {
    std::chrono::duration<double> wall, cpu;
};

// Times one check from its request to its answer, with nothing else queued. The answer starts as
// busy, so a check that is never answered fails the expectation of wrong.
cost cost_of_check(password_checker& checker, asio::io_context& host, const std::string& user_id) {
    const auto wall_start = std::chrono::steady_clock::now();
    const auto cpu_start = process_cpu_now();
    check_answer got = check_answer::busy;
    checker.check(user_id, secret_text("not it"), "192.0.2.1", [&](check_answer a, accounts_seen) { got = a; });
    host.restart();
    host.run();
    const cost c{std::chrono::steady_clock::now() - wall_start, process_cpu_now() - cpu_start};
    EXPECT_EQ(got, check_answer::wrong);
    return c;
}

// Takes a copy because it sorts. The list must not be empty; of nine values it returns index 4,
// the fifth smallest, so up to four outliers on one side cannot set the result.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/* The two kinds of check are timed in turns, the first of each pair
** alternating, so that a spell of load on the machine falls on both alike;
** the median of the pairs' ratios leaves out the pairs it did split. */
TEST(PasswordChecker, TakesAsLongForAnUnknownUserIdAsForAWrongPassword) {
    asio::io_context host;
    password_checker checker = checker_of(host, {.threads = 1, .most_pending = 4});
    // These two results are thrown away: a first check may also pay for work done once, such as
    // making ANNA's hash, which would distort the first pair.
    cost_of_check(checker, host, "ANNA");
    cost_of_check(checker, host, "NOBODY");
    std::vector<double> wall_ratios, cpu_ratios;
    std::ostringstream times;
    times.precision(3);
    times << std::fixed;
    for (int pair = 0; pair < 9; ++pair) {
        cost wrong, unknown;
        if (pair % 2 == 0) {
            wrong = cost_of_check(checker, host, "ANNA");
            unknown = cost_of_check(checker, host, "NOBODY");
        } else {
            unknown = cost_of_check(checker, host, "NOBODY");
            wrong = cost_of_check(checker, host, "ANNA");
        }
        wall_ratios.push_back(unknown.wall / wrong.wall);
        cpu_ratios.push_back(unknown.cpu / wrong.cpu);
        times << " " << unknown.wall.count() << "/" << wrong.wall.count() << " s (" << unknown.cpu.count() << "/"
              << wrong.cpu.count() << " s CPU)";
    }
    /* Loose bounds: the point is that the unknown user-ID is hashed too. */
    const double wall = median(wall_ratios), cpu = median(cpu_ratios);
    // If the unknown user-ID were answered without hashing, its ratio would fall close to 0. Times
    // of 0.08 s and 0.10 s give 0.8, well inside the bounds.
    EXPECT_GT(cpu, 0.5) << "unknown/wrong per pair:" << times.str();
    EXPECT_LT(cpu, 2.0) << "unknown/wrong per pair:" << times.str();
    EXPECT_GT(wall, 0.5) << "unknown/wrong per pair:" << times.str();
    EXPECT_LT(wall, 2.0) << "unknown/wrong per pair:" << times.str();
}

TEST(PasswordChecker, AnswersBusyAtOnceBeyondItsBound) {
    asio::io_context host;
    // The share of one source equals the bound in all, so that the share does not refuse a check
    // before the bound would.
    password_checker checker = checker_of(host, {.threads = 1, .most_pending = 2, .most_pending_per_source = 2});
    std::vector<check_answer> order;
    for (int i = 0; i < 5; ++i)
        checker.check("ANNA", secret_text("anna's word"), "192.0.2.1", [&](check_answer a, accounts_seen) { order.push_back(a); });
    EXPECT_EQ(checker.pending(), 2u);
    host.run();
    // The refusals come first although their checks were asked last: they need no worker, while
    // the two accepted checks must be hashed before they can be answered.
    const std::vector<check_answer> expected{check_answer::busy, check_answer::busy, check_answer::busy,
                                             check_answer::right, check_answer::right};
    EXPECT_EQ(order, expected);
    /* Room again once the answers are in. */
    checker.check("ANNA", secret_text("anna's word"), "192.0.2.1", [&](check_answer a, accounts_seen) { order.push_back(a); });
    host.restart();
    host.run();
    EXPECT_EQ(order.back(), check_answer::right);
}

TEST(PasswordChecker, DropsQueuedChecksWhenItGoes) {
    asio::io_context host;
    int answers = 0;
    {
        // The checker goes at the end of this block, with checks still queued. The counter lives
        // outside it because an answer already on its way may still be delivered by the run()
        // below.
        password_checker checker = checker_of(host, {.threads = 1, .most_pending = 8});
        for (int i = 0; i < 6; ++i)
            checker.check("ANNA", secret_text("anna's word"), "192.0.2.1", [&](check_answer, accounts_seen) { ++answers; });
    }
    host.run();
    /* At most the check that was running when it went is answered. */
    EXPECT_LE(answers, 1);
}

TEST(PasswordChecker, RefusesLimitsOutOfRange) {
    asio::io_context host;
    // Threads, most pending and most pending per source, in that order. Three rows have a zero,
    // each in another place; the second asks for five threads.
    const password_checker::limits bad[] = {{0, 4, 1}, {5, 4, 1}, {2, 0, 1}, {2, 4, 0}};
    for (const auto& l : bad)
        EXPECT_THROW(checker_of(host, l), std::invalid_argument)
            << l.threads << " " << l.most_pending << " " << l.most_pending_per_source;
}

TEST(PasswordChecker, DropsAWithdrawnCheckUnhashedAndAnswersNobody) {
    asio::io_context host;
    gate held;
    password_checker checker = checker_of(host, {.threads = 1, .most_pending = 8}, held.verifier());
    std::map<std::string, check_answer> answers;
    // The name is captured by value, since the inner handler is called long after this call has
    // returned.
    const auto answer_to = [&](std::string who) { return [&answers, who](check_answer a, accounts_seen) { answers[who] = a; }; };
    const auto running = checker.check("ANNA", secret_text("anna's word"), "192.0.2.1", answer_to("running"));
    // Waits until the worker is inside the verifier, so that the first check is truly running and
    // the next two are queued behind it. Without this the first could be withdrawn unhashed, and
    // the count of 2 below would not hold. The time limit turns a hang into a failure.
    ASSERT_EQ(held.first_call.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto queued = checker.check("ANNA", secret_text("anna's word"), "192.0.2.1", answer_to("queued"));
    checker.check("ANNA", secret_text("anna's word"), "192.0.2.1", answer_to("kept"));
    EXPECT_EQ(checker.pending(), 3u);
    checker.withdraw(queued);
    // A running check is not interrupted: its hash is finished once the gate opens, but its answer
    // is dropped.
    checker.withdraw(running);
    checker.withdraw(queued);   /* twice: nothing more */
    EXPECT_EQ(checker.pending(), 1u) << "a withdrawn check no longer takes room";
    held.let_go();
    host.run();
    EXPECT_EQ(held.called(), 2) << "the running check and the one kept; the withdrawn queued one is not hashed";
    EXPECT_EQ(answers, (std::map<std::string, check_answer>{{"kept", check_answer::right}}));
    EXPECT_EQ(checker.pending(), 0u);
}

TEST(PasswordChecker, KeepsOneSourceToItsShareOfTheQueue) {
    asio::io_context host;
    gate held;
    // Five checks are asked for and the bound in all is six, so only the share of two per source
    // can cause a refusal.
    password_checker checker =
        checker_of(host, {.threads = 1, .most_pending = 6, .most_pending_per_source = 2}, held.verifier());
    std::vector<std::pair<std::string, check_answer>> answers;
    const auto from = [&](const char* source) {
        checker.check("ANNA", secret_text("anna's word"), source,
                      [&answers, source](check_answer a, accounts_seen) { answers.emplace_back(source, a); });
    };
    for (int i = 0; i < 4; ++i) from("192.0.2.66");
    from("192.0.2.7");
    EXPECT_EQ(checker.pending_from("192.0.2.66"), 2u);
    EXPECT_EQ(checker.pending_from("192.0.2.7"), 1u);
    // Opened only now, so the refusals are already queued on the host before any hash can finish.
    // That and the single worker fix the order expected below.
    held.let_go();
    host.run();
    const std::vector<std::pair<std::string, check_answer>> expected{
        {"192.0.2.66", check_answer::busy}, {"192.0.2.66", check_answer::busy}, {"192.0.2.66", check_answer::right},
        {"192.0.2.66", check_answer::right}, {"192.0.2.7", check_answer::right}};
    EXPECT_EQ(answers, expected);
    /* Its share is free again once its checks are answered. */
    from("192.0.2.66");
    host.restart();
    host.run();
    EXPECT_EQ(answers.back(), std::make_pair(std::string("192.0.2.66"), check_answer::right));
}

}  // namespace
}  // namespace wgs
