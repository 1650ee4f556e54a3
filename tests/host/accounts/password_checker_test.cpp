/*
** The checker pool: answers come back on the host's thread, an unknown
** user-ID is answered as a wrong password in the same time, and the number
** of checks pending is bounded.
*/
#include <algorithm>
#include <chrono>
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

/* The median of a few checks, so that one slow moment of a busy machine
** does not decide it. */
std::chrono::duration<double> time_of_check(password_checker& checker, asio::io_context& host,
                                            const std::optional<std::string>& hash) {
    std::vector<std::chrono::duration<double>> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        check_answer got = check_answer::busy;
        checker.check(hash, secret_text("not it"), [&](check_answer a) { got = a; });
        host.restart();
        host.run();
        times.push_back(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(got, check_answer::wrong);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

TEST(PasswordChecker, TakesAsLongForAnUnknownUserIdAsForAWrongPassword) {
    asio::io_context host;
    password_checker checker(host, {.threads = 1, .most_pending = 4});
    const auto wrong = time_of_check(checker, host, anna_hash());
    const auto unknown = time_of_check(checker, host, std::nullopt);
    /* Loose bounds: the point is that the unknown user-ID is hashed too. */
    EXPECT_GT(unknown / wrong, 0.5) << unknown.count() << " s against " << wrong.count() << " s";
    EXPECT_LT(unknown / wrong, 2.0) << unknown.count() << " s against " << wrong.count() << " s";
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
