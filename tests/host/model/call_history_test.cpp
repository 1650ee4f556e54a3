/*
** The host's events of one board made into calls and setbacks: a bumped
** call is cut short, a try soon after a setback is a call-back and one
** long after it a fresh call, a busy signal is a call of nobody's.
*/
#include <gtest/gtest.h>

#include "model/call_history.h"

namespace {

wgs::event at(wgs::event_type type, wgs::clock_seconds t, const std::string& user = {}, int channel = -1,
              const std::string& by = {}) {
    wgs::event e{};
    e.type = type;
    e.at = t;
    e.user = user;
    e.channel = channel;
    e.by = by;
    return e;
}

TEST(CallHistory, CallsSetbacksAndCallBacks) {
    using wgs::event_type;
    fit::history h;
    fit::history_builder b(h, {{"ANN", {"GUEST"}, 0, false}, {"BOB", {"MEMBER"}, 0, false}}, 1000);
    const int64_t late = fit::callback_window + 1;
    for (const wgs::event& e : {
             at(event_type::logon, 1000, "ANN", 1),
             at(event_type::logon, 1010, "BOB", 2),
             at(event_type::hangup, 1100, "ANN", 1),          /* bumped: cut short at 100 s */
             at(event_type::refused, 1400, "ANN", 1, "vector"), /* his call-back, refused */
             at(event_type::busy, 1500),
             at(event_type::logoff, 1610, "BOB", 2),          /* ended of itself at 600 s */
             at(event_type::logon, 1400 + late, "ANN", 3),    /* too late to be a call-back */
             at(event_type::lost, 1500 + late, {}, 3),        /* his line dropped: he left */
             at(event_type::logon, 1600 + late, "NOBODY", 4),  /* refused by the host: no account */
             at(event_type::logon, 1700 + late, "BOB", 2),    /* still on at the end */
         })
        b.event(e);
    b.finish();

    ASSERT_EQ(h.calls.size(), 6u);
    EXPECT_EQ(h.from, 1000);
    EXPECT_EQ(h.until, 1700 + late);
    struct expected_call {
        int account;
        fit::outcome result;
        std::optional<int64_t> held;
        bool bumped, callback;
    };
    const expected_call calls[] = {
        {0, fit::outcome::answered, 100, true, false},   {1, fit::outcome::answered, 600, false, false},
        {0, fit::outcome::refused, std::nullopt, false, true}, {-1, fit::outcome::blocked, std::nullopt, false, false},
        {0, fit::outcome::answered, 100, false, false},  {1, fit::outcome::answered, std::nullopt, false, false},
    };
    for (size_t i = 0; i < h.calls.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.calls[i].account, calls[i].account);
        EXPECT_EQ(h.calls[i].result, calls[i].result);
        EXPECT_EQ(h.calls[i].held, calls[i].held);
        EXPECT_EQ(h.calls[i].bumped, calls[i].bumped);
        EXPECT_EQ(h.calls[i].callback, calls[i].callback);
    }
    ASSERT_EQ(h.setbacks.size(), 3u);
    EXPECT_EQ(h.setbacks[0].kind, fit::setback_kind::bump);
    EXPECT_EQ(h.setbacks[0].back_after, 300);
    EXPECT_EQ(h.setbacks[1].kind, fit::setback_kind::refusal);
    EXPECT_EQ(h.setbacks[1].back_after, std::nullopt);
    EXPECT_EQ(h.setbacks[1].came_from, 0u);
    EXPECT_EQ(h.setbacks[0].came_from, std::nullopt);
    EXPECT_EQ(h.setbacks[2].kind, fit::setback_kind::busy);
    EXPECT_EQ(h.setbacks[2].account, -1);
}

}  // namespace
