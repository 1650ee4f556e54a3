/* Failed log-ons per caller address and the penalties they start. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "serve/penalty_box.h"

namespace wgs {
namespace {

using namespace std::chrono_literals;
using clock_type = penalty_box::clock;

asio::ip::address ip(const char* text) { return asio::ip::make_address(text); }

penalty_box::rules three_in_a_minute() {
    penalty_box::rules r;
    r.failures = 3;
    r.window = 60s;
    r.penalty = 300s;
    r.exempt = loopback_ranges();
    return r;
}

const clock_type::time_point t0 = clock_type::time_point() + 1000h;

TEST(PenaltyBox, TheFailureThatFillsTheWindowStartsOnePenaltyForItsTime) {
    penalty_box box(three_in_a_minute());
    const auto a = ip("192.0.2.7");
    EXPECT_FALSE(box.failed(a, t0));
    EXPECT_FALSE(box.failed(a, t0 + 10s));
    EXPECT_TRUE(box.may_call(a, t0 + 10s));
    const auto started = box.failed(a, t0 + 20s);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->caller, "192.0.2.7");
    EXPECT_EQ(started->failures, 3);
    EXPECT_FALSE(box.may_call(a, t0 + 20s));
    EXPECT_TRUE(box.may_call(ip("192.0.2.8"), t0 + 20s));
    /* What fails during the penalty neither starts another nor lengthens it. */
    for (int i = 0; i < 5; i++) EXPECT_FALSE(box.failed(a, t0 + 30s + i * 1s));
    EXPECT_FALSE(box.may_call(a, t0 + 319s));
    EXPECT_TRUE(box.may_call(a, t0 + 320s));
    /* Afterwards the count starts afresh. */
    EXPECT_FALSE(box.failed(a, t0 + 321s));
    EXPECT_FALSE(box.failed(a, t0 + 322s));
    EXPECT_TRUE(box.failed(a, t0 + 323s));
}

TEST(PenaltyBox, CountsOnlyTheFailuresWithinTheWindow) {
    penalty_box box(three_in_a_minute());
    const auto a = ip("192.0.2.7");
    /* Two a minute for an hour: never three within 60 s. */
    for (int i = 0; i < 120; i++) EXPECT_FALSE(box.failed(a, t0 + i * 30s)) << i;
    EXPECT_TRUE(box.may_call(a, t0 + 3600s));
    EXPECT_TRUE(box.failed(a, t0 + 3571s));   /* with those at 3540 s and 3570 s */
}

TEST(PenaltyBox, KnowsACallerByItsIpv4AddressOrItsIpv6Slash64) {
    const struct {
        const char* guesser;
        const char* other;
        bool same;
    } cases[] = {
        {"192.0.2.7", "192.0.2.8", false},
        {"192.0.2.7", "::ffff:192.0.2.7", true},
        {"2001:db8:1:2::a", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2::a", "2001:db8:1:3::a", false},
        {"2001:db8:1:2::a", "2001:db9:1:2::a", false},
    };
    for (const auto& c : cases) {
        penalty_box box(three_in_a_minute());
        std::optional<penalty_box::started> started;
        for (int i = 0; i < 3; i++) started = box.failed(ip(c.guesser), t0 + i * 1s);
        ASSERT_TRUE(started) << c.guesser;
        EXPECT_EQ(box.may_call(ip(c.other), t0 + 5s), !c.same) << c.guesser << " and " << c.other;
    }
    penalty_box box(three_in_a_minute());
    std::optional<penalty_box::started> started;
    for (int i = 0; i < 3; i++) started = box.failed(ip("2001:db8:1:2:3:4:5:6"), t0);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->caller, "2001:db8:1:2::/64");
}

TEST(PenaltyBox, NeverCountsAnExemptCaller) {
    auto rules = three_in_a_minute();
    rules.exempt.push_back(*address_range::of("198.51.100.0/24"));
    penalty_box box(rules);
    for (const char* a : {"127.0.0.1", "127.3.2.1", "::1", "::ffff:127.0.0.1", "198.51.100.200"}) {
        for (int i = 0; i < 10; i++) EXPECT_FALSE(box.failed(ip(a), t0)) << a;
        EXPECT_TRUE(box.may_call(ip(a), t0)) << a;
    }
    EXPECT_EQ(box.callers(), 0u);
    for (int i = 0; i < 3; i++) box.failed(ip("198.51.101.1"), t0);
    EXPECT_FALSE(box.may_call(ip("198.51.101.1"), t0));
}

TEST(PenaltyBox, KeepsAtMostItsBoundOfCallersPushingOutTheOldest) {
    auto rules = three_in_a_minute();
    rules.most_callers = 3;
    penalty_box box(rules);
    box.failed(ip("192.0.2.1"), t0);
    box.failed(ip("192.0.2.1"), t0 + 1s);
    box.failed(ip("192.0.2.2"), t0 + 2s);
    box.failed(ip("192.0.2.3"), t0 + 3s);
    box.failed(ip("192.0.2.2"), t0 + 4s);       /* .1 is now the oldest */
    box.failed(ip("192.0.2.4"), t0 + 5s);
    EXPECT_EQ(box.callers(), 3u);
    EXPECT_TRUE(box.failed(ip("192.0.2.2"), t0 + 6s));    /* .2 kept its two */
    EXPECT_FALSE(box.failed(ip("192.0.2.1"), t0 + 7s));   /* .1's two were forgotten */
    EXPECT_FALSE(box.failed(ip("192.0.2.1"), t0 + 8s));
    EXPECT_TRUE(box.failed(ip("192.0.2.1"), t0 + 9s));
    EXPECT_EQ(box.callers(), 3u);
}

TEST(PenaltyBox, ForgetsCallersWhoseFailuresAndPenaltyAreOver) {
    penalty_box box(three_in_a_minute());
    for (int i = 0; i < 50; i++) box.failed(asio::ip::address_v4(0xc0000200u + unsigned(i)), t0);
    EXPECT_EQ(box.callers(), 50u);
    box.failed(ip("192.0.2.200"), t0 + 300s);
    EXPECT_EQ(box.callers(), 1u);
}

TEST(PenaltyBox, TakesFailuresFromSeveralThreadsAtOnce) {
    auto rules = three_in_a_minute();
    rules.most_callers = 64;
    penalty_box box(rules);
    std::vector<std::thread> feeders;
    std::atomic<int> penalties{0};
    for (unsigned t = 0; t < 4; t++)
        feeders.emplace_back([&, t] {
            for (unsigned i = 0; i < 3000; i++) {
                const asio::ip::address_v4 a(0xc6336400u + (t * 3000 + i) % 48);
                if (box.failed(a, t0)) penalties++;
                (void)box.may_call(a, t0);
            }
        });
    for (auto& f : feeders) f.join();
    EXPECT_EQ(penalties.load(), 48);
    EXPECT_EQ(box.callers(), 48u);
}

TEST(AddressRange, TakesAddressesAndNetworksOfBothFamilies) {
    const struct {
        const char* text;
        bool valid;
        const char* inside;
        const char* outside;
    } cases[] = {
        {"127.0.0.0/8", true, "127.255.0.1", "128.0.0.1"},
        {"192.0.2.7", true, "::ffff:192.0.2.7", "192.0.2.8"},
        {"10.1.2.3/16", true, "10.1.200.1", "10.2.0.1"},
        {"0.0.0.0/0", true, "203.0.113.9", "2001:db8::1"},
        {"::1", true, "::1", "::2"},
        {"2001:db8::/32", true, "2001:db8:ffff::1", "2001:db9::1"},
        {"192.0.2.0/33", false, nullptr, nullptr},
        {"2001:db8::/129", false, nullptr, nullptr},
        {"192.0.2.0/", false, nullptr, nullptr},
        {"192.0.2.0/8x", false, nullptr, nullptr},
        {"192.0.2.0/-1", false, nullptr, nullptr},
        {"localhost", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto r = address_range::of(c.text);
        ASSERT_EQ(r.has_value(), c.valid) << c.text;
        if (!r) continue;
        EXPECT_TRUE(r->contains(ip(c.inside))) << c.text << " " << c.inside;
        EXPECT_FALSE(r->contains(ip(c.outside))) << c.text << " " << c.outside;
    }
}

}  // namespace
}  // namespace wgs
