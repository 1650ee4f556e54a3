/*
 * Feeds the status tracker made-up events and line views and checks the snapshots it builds from
 * them. Warnings, daily counts and recent entries come from the events given to note(); who is on
 * which line comes from the views given to snapshot(); delayed callers come from the bumped-user
 * file. The guard's range and threshold come from the settings handed over with set_guard(). Small
 * helpers build each of these inputs, and times are offsets from one fixed evening.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/civil_clock.h"
#include "common/transcript.h"
#include "runtime/keyed_file.h"
#include "runtime/option_file.h"
#include "status_page/status_tracker.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using namespace wgs::status;
using wgs::event;
using wgs::event_type;

const wgs::clock_seconds evening = *wgs::clock_of({2024, 6, 14, 19, 0, 0});

// Starts from the shipped option file and replaces single options in memory, so a test names just
// the numbers it cares about.
guard_settings shipped_guard(std::vector<std::pair<int, std::string>> overrides = {}) {
    auto options = wgs::option_file::load(qtest::shipped_file("quellans.mcv"));
    for (const auto& [n, v] : overrides) options->override_option(n, v);
    return read_guard_settings(*options);
}

event at(wgs::clock_seconds t, event_type type, int channel, std::string user, std::vector<int> messages = {}) {
    event e;
    e.type = type;
    e.at = t;
    e.channel = channel;
    e.user = std::move(user);
    for (int m : messages) e.messages.push_back({m, {}});
    return e;
}

// The state is online here whatever the status word; the tracker reads the word to tell a caller
// in a program (6 below) from one who is merely on line (2).
wgs::line_view on_line(uint16_t n, std::string user, wgs::clock_seconds since, std::vector<std::string> keys,
                       uint16_t status = 2) {
    return {n, wgs::line_state::online, status, std::move(user), since, std::move(keys), 0};
}
wgs::line_view not_on_line(uint16_t n, wgs::line_state state) {
    return {n, state, uint16_t(state == wgs::line_state::free ? 0 : 1), "", 0, {}, 0};
}

/* A bumped-user record as the module writes one: user-ID, packed date, packed time. */
std::vector<uint8_t> bump_record(const std::string& user, int y, int mo, int d, int h, int mi, int s) {
    // Of the 34 bytes the user-ID takes the first 30, filled up with zeros; date and time follow,
    // low byte first. A longer user-ID would run into the date.
    std::vector<uint8_t> r(34, 0);
    std::memcpy(r.data(), user.data(), user.size());
    // 2024-06-14 packs to 44 << 9 | 6 << 5 | 14 = 0x58ce and 19:10:00 to 19 << 11 | 10 << 5 =
    // 0x9940. Seconds are stored halved, so an odd second is lost.
    const uint16_t date = uint16_t((y - 1980) << 9 | mo << 5 | d), time = uint16_t(h << 11 | mi << 5 | s / 2);
    r[30] = uint8_t(date), r[31] = uint8_t(date >> 8), r[32] = uint8_t(time), r[33] = uint8_t(time >> 8);
    return r;
}

TEST(GuardSettings, AsTheModuleReadsThem) {
    // The two ends of the range are given in reverse, 20 and 5, and come back in order. They span
    // 16 lines, and with 2 held in reserve the threshold is 14.
    const auto g = shipped_guard({{17, "20"}, {18, "5"}, {15, "2"}, {23, "600"}});
    EXPECT_EQ(g.first, 5);
    EXPECT_EQ(g.last, 20);
    EXPECT_EQ(g.threshold, 14);
    EXPECT_EQ(g.delay_seconds, 600);
    EXPECT_EQ(g.category_of({"member", "demo"}), "DEMO");  /* category 0 comes first, names fold */
    EXPECT_EQ(g.category_of({"SYSOP"}), "");
    // A reserve of 8 uses up all of the shipped range 1..8, which leaves a threshold of 0.
    EXPECT_EQ(shipped_guard({{15, "8"}}).threshold, 0);
    EXPECT_THROW(shipped_guard({{15, "256"}}), wgs::bad_input);
}

// The tracker has its guard settings as if the module were loaded. The bumped-user file does not
// exist until a test creates it.
class Tracker : public ::testing::Test {
protected:
    Tracker() : tracker(dir.path() / "quellans.dat") { tracker.set_guard(shipped_guard()); }
    qtest::scratch_dir dir;
    status_tracker tracker;
};

TEST_F(Tracker, LinesCarryCategoryTimeOnLineGuardAndTheWarning) {
    tracker.note(at(evening, event_type::logon, 2, "ANNA"));
    tracker.note(at(evening + 5, event_type::logon, 9, "BERT"));
    // Message 35 sent to a caller is what marks him as warned.
    tracker.note(at(evening + 60, event_type::output, 2, "ANNA", {35}));
    const std::vector<wgs::line_view> lines = {
        not_on_line(1, wgs::line_state::logging_on),
        on_line(2, "ANNA", evening, {"DEMO"}),
        not_on_line(3, wgs::line_state::free),
        on_line(9, "BERT", evening + 5, {"MEMBER"}, 6),
    };
    const auto s = tracker.snapshot(evening + 90, lines);
    ASSERT_EQ(s.lines.size(), 4u);
    EXPECT_EQ(s.lines[1].category_key, "DEMO");
    // Ninety seconds is the snapshot's time less the view's logon time.
    EXPECT_EQ(s.lines[1].online_seconds, 90);
    EXPECT_TRUE(s.lines[1].warned);
    EXPECT_TRUE(s.lines[1].guarded);
    EXPECT_EQ(s.lines[0].state, line_state::logging_on);
    EXPECT_EQ(s.lines[2].state, line_state::free);
    EXPECT_EQ(s.lines[3].state, line_state::in_program);
    EXPECT_FALSE(s.lines[3].guarded);  /* 9 is past the shipped range 1..8 */
    EXPECT_EQ(s.lines[3].category_key, "MEMBER");
    EXPECT_FALSE(s.lines[3].warned);
    EXPECT_EQ(s.lines[0].category_key, "");
    ASSERT_TRUE(s.guard);
    EXPECT_EQ(s.guard->busy, 2);       /* the caller logging on counts, as the module counts him */
    EXPECT_EQ(s.guard->threshold, 7);
    EXPECT_TRUE(s.guard->active);
    EXPECT_EQ(s.today.logons, 2u);
    EXPECT_EQ(s.today.warnings, 1u);
}

// One tracker takes all the steps, so each row gives the running totals after its event. Message
// 35 adds a warning and 36 a bump, while 38 adds nothing. The bump itself leaves the warning
// standing; hangup, logoff and lost each clear it. The last row is five hours after 19:00, exactly
// midnight, where the counts start afresh and then take in that one logon.
TEST_F(Tracker, AWarningEndsWhenTheCallerGoesAndCountsRollOverAtMidnight) {
    struct step {
        event e;
        unsigned logons, warnings, bumps, refusals;
        bool anna_warned;
    } steps[] = {
        {at(evening, event_type::logon, 2, "ANNA"), 1, 0, 0, 0, false},
        {at(evening + 60, event_type::output, 2, "ANNA", {35}), 1, 1, 0, 0, true},
        {at(evening + 120, event_type::output, 2, "ANNA", {36, 38}), 1, 1, 1, 0, true},
        {at(evening + 120, event_type::hangup, 2, "ANNA"), 1, 1, 1, 0, false},
        {at(evening + 130, event_type::refused, 2, "ANNA"), 1, 1, 1, 1, false},
        {at(evening + 140, event_type::logon, 2, "ANNA"), 2, 1, 1, 1, false},
        {at(evening + 150, event_type::output, 2, "ANNA", {35}), 2, 2, 1, 1, true},
        {at(evening + 160, event_type::logoff, 2, "ANNA"), 2, 2, 1, 1, false},
        {at(evening + 170, event_type::logon, 2, "ANNA"), 3, 2, 1, 1, false},
        {at(evening + 180, event_type::output, 2, "ANNA", {35}), 3, 3, 1, 1, true},
        {at(evening + 190, event_type::lost, 2, "ANNA"), 3, 3, 1, 1, false},
        {at(evening + 5 * 3600, event_type::logon, 2, "ANNA"), 1, 0, 0, 0, false},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(wgs::human_line(st.e));
        tracker.note(st.e);
        // The view shows ANNA on line even after she hung up, so a cleared warning can come from
        // the events alone.
        const auto s = tracker.snapshot(st.e.at, {on_line(2, "ANNA", evening, {"DEMO"})});
        EXPECT_EQ(s.today.logons, st.logons);
        EXPECT_EQ(s.today.warnings, st.warnings);
        EXPECT_EQ(s.today.bumps, st.bumps);
        EXPECT_EQ(s.today.refusals, st.refusals);
        EXPECT_EQ(s.lines[0].warned, st.anna_warned);
    }
}

// The event's `by` decides the count: "vector" goes to refusals, "host" to already_online. The
// pairs are running totals.
TEST_F(Tracker, CountsTheModulesRefusalsApartFromTheHosts) {
    const std::pair<const char*, std::pair<unsigned, unsigned>> refusals[] = {
        {"vector", {1, 0}}, {"host", {1, 1}}, {"vector", {2, 1}}};
    for (const auto& [by, counts] : refusals) {
        SCOPED_TRACE(by);
        event e = at(evening, event_type::refused, 2, "ANNA");
        e.by = by;
        tracker.note(e);
        const auto s = tracker.snapshot(evening, {});
        EXPECT_EQ(s.today.refusals, counts.first);
        EXPECT_EQ(s.today.already_online, counts.second);
    }
}

TEST_F(Tracker, KeepsTheLastEventsWithTheirControlBytesShown) {
    // Forty logons, one output and one audit make 42 events. The last 15 are those two and the 13
    // logons U27 to U39, so U27 must be in front.
    for (int i = 0; i < 40; ++i) tracker.note(at(evening + i, event_type::logon, 1, fmt::format("U{}", i)));
    tracker.note(at(evening + 50, event_type::output, 1, "U39", {}));
    auto e = at(evening + 51, event_type::audit, -1, "");
    e.title = "Bad log-on";
    e.detail = "<b>\x1b[2J\n";
    tracker.note(e);
    const auto s = tracker.snapshot(evening + 60, {});
    ASSERT_EQ(s.recent.size(), 15u);
    EXPECT_NE(s.recent.front().line.find("U27"), std::string::npos);
    // The escape byte appears as <ESC> and the line end as a backslash and n, while the markup
    // stays as it is.
    EXPECT_NE(s.recent.back().line.find("<b><ESC>[2J\\n"), std::string::npos) << s.recent.back().line;
    EXPECT_EQ(s.recent.back().at, evening + 51);
}

TEST_F(Tracker, DelayedCallersComeFromTheBumpedUserFileUntilTheirDelayIsOver) {
    {
        // The inner block lets go of the file before the tracker reads it.
        auto file = wgs::keyed_file::open(dir.path() / "quellans.dat", 34);
        ASSERT_TRUE(file->insert(bump_record("ANNA", 2024, 6, 14, 19, 10, 0).data()));
        ASSERT_TRUE(file->insert(bump_record("BERT", 2024, 6, 14, 18, 50, 0).data()));
        ASSERT_TRUE(file->insert(bump_record("CARL", 2024, 6, 14, 17, 0, 0).data()));  /* long over */
        ASSERT_TRUE(file->insert(bump_record("DORA", 2024, 13, 40, 19, 0, 0).data()));  /* no real date */
    }
    auto s = tracker.snapshot(evening + 60, {});
    // The delay is 1800 seconds. CARL's ended at 17:30 and DORA's month 13 gives no time at all,
    // so both are left out.
    ASSERT_EQ(s.delayed.size(), 2u);
    // The list goes by the end of the delay: BERT at 19:20 comes before ANNA at 19:40, though ANNA
    // was inserted first.
    EXPECT_EQ(s.delayed[0].user, "BERT");
    EXPECT_EQ(s.delayed[0].until, evening - 600 + 1800);
    EXPECT_EQ(s.delayed[1].user, "ANNA");
    /* BERT's half hour ends at 19:20; ANNA waits on. */
    s = tracker.snapshot(evening + 20 * 60, {});
    // The snapshot is taken at 19:20:00 sharp, so a delay counts as over in the very second it
    // ends.
    ASSERT_EQ(s.delayed.size(), 1u);
    EXPECT_EQ(s.delayed[0].user, "ANNA");

    /* A bump is read from the file at the next snapshot. */
    wgs::keyed_file::open(dir.path() / "quellans.dat", 34)->insert(bump_record("ERIC", 2024, 6, 14, 19, 21, 0).data());
    // The record is in the file before the event with message 36 is noted, so the snapshot that
    // follows finds it.
    tracker.note(at(evening + 21 * 60, event_type::output, 3, "ERIC", {36}));
    s = tracker.snapshot(evening + 21 * 60, {});
    ASSERT_EQ(s.delayed.size(), 2u);
    // ERIC's delay ends at 19:51, after ANNA's.
    EXPECT_EQ(s.delayed[1].user, "ERIC");
}

// Without set_guard() the categories are unknown too, so a caller holding the DEMO key gets none.
// Time on line needs no settings and is still shown.
TEST(TrackerWithoutModule, ShowsLinesButNoGuard) {
    qtest::scratch_dir dir;
    status_tracker tracker(dir.path() / "quellans.dat");
    const auto s = tracker.snapshot(evening, {on_line(1, "ANNA", evening - 30, {"DEMO"})});
    EXPECT_FALSE(s.guard);
    EXPECT_EQ(s.lines[0].online_seconds, 30);
    EXPECT_EQ(s.lines[0].category_key, "");
    EXPECT_TRUE(s.delayed.empty());
}

}  // namespace
