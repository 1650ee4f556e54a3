/*
** The checker pool: answers come back on the host's thread, an unknown
** user-ID is answered as a wrong password, with the same hashing and in the
** same time, and the number of checks pending is bounded.
*/
#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "serve/accounts/password_checker.h"
#include "serve/accounts/password_hash.h"

namespace wgs {
namespace {

const std::string& anna_hash() {
    static const std::string hash = hash_password(secret_text("anna's word"));
    return hash;
}

struct answered {
    check_answer answer;
    std::thread::id on;
};

TEST(PasswordChecker, AnswersEachCheckOnTheHostThread) {
    const struct {
        const char* what;
        std::optional<std::string> hash;
        const char* password;
        check_answer expected;
    } cases[] = {
        {"the right password", anna_hash(), "anna's word", check_answer::right},
        {"a wrong password", anna_hash(), "anna's word ", check_answer::wrong},
        {"a prefix of it", anna_hash(), "anna", check_answer::wrong},
        {"an unknown user-ID", std::nullopt, "anna's word", check_answer::wrong},
        {"a malformed hash", "$argon2id$v=19$nonsense", "anna's word", check_answer::wrong},
        {"a password past the buffer", anna_hash(), nullptr, check_answer::wrong},
    };
    asio::io_context host;
    password_checker checker(host, {.threads = 3, .most_pending = 8});
    std::vector<answered> answers(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        secret_text password(cases[i].password ? cases[i].password : "");
        if (!cases[i].password) {
            password = secret_text("anna's word");
            while (password.push_back('x')) {}
        }
        checker.check(cases[i].hash, std::move(password),
                      [&answers, i](check_answer a) { answers[i] = {a, std::this_thread::get_id()}; });
    }
    EXPECT_EQ(checker.pending(), std::size(cases));
    host.run();   /* returns once every check is answered */
    EXPECT_EQ(checker.pending(), 0u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(answers[i].answer, cases[i].expected);
        EXPECT_EQ(answers[i].on, std::this_thread::get_id());
    }
}

/* "$argon2id$v=19$m=...,t=...,p=...": the function and its costs, without
** the salt and the hash. */
std::string costs_of(const std::string& hash) {
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = hash.find('$', end + 1);
    return hash.substr(0, end);
}

TEST(PasswordChecker, HashesAnUnknownUserIdAtTheCostsOfAStoredHash) {
    std::mutex mutex;
    std::vector<std::string> verified;   /* the hash of each verification, in order */
    asio::io_context host;
    password_checker checker(host, {.threads = 1, .most_pending = 4},
                             [&](const std::string& hash, const secret_text& password) {
                                 std::lock_guard lock(mutex);
                                 verified.push_back(hash);
                                 return password_matches(hash, password);
                             });
    const std::optional<std::string> checked[] = {anna_hash(), std::nullopt, std::nullopt};
    std::vector<check_answer> answers;
    for (const auto& hash : checked) {
        checker.check(hash, secret_text("not it"), [&](check_answer a) { answers.push_back(a); });
        host.restart();
        host.run();
    }
    EXPECT_EQ(answers, std::vector<check_answer>(3, check_answer::wrong));
    ASSERT_EQ(verified.size(), 3u) << "one verification for each check, no more, no less";
    EXPECT_EQ(verified[0], anna_hash());
    const std::string& stand_in = verified[1];
    EXPECT_TRUE(is_password_hash(stand_in)) << stand_in;
    const std::string costs = costs_of(anna_hash());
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

cost cost_of_check(password_checker& checker, asio::io_context& host, const std::optional<std::string>& hash) {
    const auto wall_start = std::chrono::steady_clock::now();
    const auto cpu_start = process_cpu_now();
    check_answer got = check_answer::busy;
    checker.check(hash, secret_text("not it"), [&](check_answer a) { got = a; });
    host.restart();
    host.run();
    const cost c{std::chrono::steady_clock::now() - wall_start, process_cpu_now() - cpu_start};
    EXPECT_EQ(got, check_answer::wrong);
    return c;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/* The two kinds of check are timed in turns, the first of each pair
** alternating, so that a spell of load on the machine falls on both alike;
** the median of the pairs' ratios leaves out the pairs it did split. */
TEST(PasswordChecker, TakesAsLongForAnUnknownUserIdAsForAWrongPassword) {
    asio::io_context host;
    password_checker checker(host, {.threads = 1, .most_pending = 4});
    cost_of_check(checker, host, anna_hash());
    cost_of_check(checker, host, std::nullopt);
    std::vector<double> wall_ratios, cpu_ratios;
    std::ostringstream times;
    times.precision(3);
    times << std::fixed;
    for (int pair = 0; pair < 9; ++pair) {
        cost wrong, unknown;
        if (pair % 2 == 0) {
            wrong = cost_of_check(checker, host, anna_hash());
            unknown = cost_of_check(checker, host, std::nullopt);
        } else {
            unknown = cost_of_check(checker, host, std::nullopt);
            wrong = cost_of_check(checker, host, anna_hash());
        }
        wall_ratios.push_back(unknown.wall / wrong.wall);
        cpu_ratios.push_back(unknown.cpu / wrong.cpu);
        times << " " << unknown.wall.count() << "/" << wrong.wall.count() << " s (" << unknown.cpu.count() << "/"
              << wrong.cpu.count() << " s CPU)";
    }
    /* Loose bounds: the point is that the unknown user-ID is hashed too. */
    const double wall = median(wall_ratios), cpu = median(cpu_ratios);
    EXPECT_GT(cpu, 0.5) << "unknown/wrong per pair:" << times.str();
    EXPECT_LT(cpu, 2.0) << "unknown/wrong per pair:" << times.str();
    EXPECT_GT(wall, 0.5) << "unknown/wrong per pair:" << times.str();
    EXPECT_LT(wall, 2.0) << "unknown/wrong per pair:" << times.str();
}

TEST(PasswordChecker, AnswersBusyAtOnceBeyondItsBound) {
    asio::io_context host;
    password_checker checker(host, {.threads = 1, .most_pending = 2});
    std::vector<check_answer> order;
    for (int i = 0; i < 5; ++i)
        checker.check(anna_hash(), secret_text("anna's word"), [&](check_answer a) { order.push_back(a); });
    EXPECT_EQ(checker.pending(), 2u);
    host.run();
    const std::vector<check_answer> expected{check_answer::busy, check_answer::busy, check_answer::busy,
                                             check_answer::right, check_answer::right};
    EXPECT_EQ(order, expected);
    /* Room again once the answers are in. */
    checker.check(anna_hash(), secret_text("anna's word"), [&](check_answer a) { order.push_back(a); });
    host.restart();
    host.run();
    EXPECT_EQ(order.back(), check_answer::right);
}

TEST(PasswordChecker, DropsQueuedChecksWhenItGoes) {
    asio::io_context host;
    int answers = 0;
    {
        password_checker checker(host, {.threads = 1, .most_pending = 8});
        for (int i = 0; i < 6; ++i)
            checker.check(anna_hash(), secret_text("anna's word"), [&](check_answer) { ++answers; });
    }
    host.run();
    /* At most the check that was running when it went is answered. */
    EXPECT_LE(answers, 1);
}

TEST(PasswordChecker, RefusesLimitsOutOfRange) {
    asio::io_context host;
    const password_checker::limits bad[] = {{0, 4}, {5, 4}, {2, 0}};
    for (const auto& l : bad)
        EXPECT_THROW(password_checker(host, l), std::invalid_argument) << l.threads << " " << l.most_pending;
}

}  // namespace
}  // namespace wgs
