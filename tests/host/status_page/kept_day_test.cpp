#include <gtest/gtest.h>

#include <string>

#include "common/civil_clock.h"
#include "status_page/kept_day.h"
#include "status_page/status_tracker.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using namespace wgs::status;

wgs::clock_seconds at(int day, int h, int m, int s) { return *wgs::clock_of({2024, 6, day, h, m, s}); }

constexpr int four_am = 4 * 3600;

TEST(KeptDay, ReadsBackWhatItWrites) {
    qtest::scratch_dir dir;
    const auto file = dir.path() / kept_day_file;
    EXPECT_FALSE(read_kept_day(file));
    const kept_day day{{7, 3, 2, 4294967295u, 1}, at(14, 19, 42, 10)};
    qtest::write_file(file, kept_day_text(day));
    EXPECT_EQ(read_kept_day(file), day);
}

TEST(KeptDay, AnythingElseIsRefusedNamingTheFileAndTheWayOut) {
    const std::string good_tail = R"("logons":1,"warnings":0,"bumps":0,"refusals":0,"already_online":0)";
    const struct {
        const char* name;
        std::string text;
        const char* found;
    } cases[] = {
        {"empty", "", "found no JSON"},
        {"cut short", R"({"as_of":"2024-06-14 19:00:00","logons":1,"warn)", "found no JSON"},
        {"binary", std::string("SQLite format 3\0\x10\x00", 18), "found no JSON"},
        {"an array", "[1,2,3]", "found no JSON object"},
        {"another program's", R"({"name":"quellan","version":2})", "found a field \"name\""},
        {"no as_of", "{" + good_tail + "}", "found no \"as_of\""},
        {"no real date", R"({"as_of":"2024-02-30 19:00:00",)" + good_tail + "}", "found no \"as_of\""},
        {"a count missing", R"({"as_of":"2024-06-14 19:00:00","logons":1,"warnings":0,"bumps":0,"refusals":0})",
         "found no count \"already_online\""},
        {"a negative count", R"({"as_of":"2024-06-14 19:00:00","logons":-1,"warnings":0,"bumps":0,"refusals":0,)"
                             R"("already_online":0})", "found no count \"logons\""},
        {"a count too large", R"({"as_of":"2024-06-14 19:00:00","logons":4294967296,"warnings":0,"bumps":0,)"
                              R"("refusals":0,"already_online":0})", "found no count \"logons\""},
        {"a count as text", R"({"as_of":"2024-06-14 19:00:00","logons":"1","warnings":0,"bumps":0,"refusals":0,)"
                            R"("already_online":0})", "found no count \"logons\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::scratch_dir dir;
        const auto file = dir.path() / kept_day_file;
        qtest::write_file(file, c.text);
        try {
            read_kept_day(file);
            ADD_FAILURE() << "taken";
        } catch (const wgs::bad_input& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.rfind(file.string() + ": expected the day's counts", 0), 0u) << said;
            EXPECT_NE(said.find(c.found), std::string::npos) << said;
            EXPECT_NE(said.find("remove the file to count the day from zero"), std::string::npos) << said;
        }
    }
}

TEST(KeptDay, AFolderInItsPlaceIsRefused) {
    qtest::scratch_dir dir;
    std::filesystem::create_directory(dir.path() / kept_day_file);
    EXPECT_THROW(read_kept_day(dir.path() / kept_day_file), wgs::bad_input);
}

TEST(KeptDay, CountsGoOnUntilTheNextDailyCall) {
    const day_counts counts{5, 2, 1, 1, 0};
    const struct {
        wgs::clock_seconds as_of, now;
        std::optional<int> daily_at;
        bool kept;
    } cases[] = {
        {at(14, 19, 0, 0), at(14, 21, 0, 0), four_am, true},
        {at(14, 19, 0, 0), at(15, 0, 30, 0), four_am, true},    /* midnight is no daily call */
        {at(14, 19, 0, 0), at(15, 3, 59, 59), four_am, true},
        {at(14, 19, 0, 0), at(15, 4, 0, 0), four_am, false},
        {at(14, 3, 0, 0), at(14, 5, 0, 0), four_am, false},
        {at(14, 4, 0, 0), at(14, 5, 0, 0), four_am, true},      /* counted just after the call */
        {at(14, 19, 0, 0), at(21, 19, 0, 0), four_am, false},   /* a week later */
        {at(14, 21, 0, 0), at(14, 19, 0, 0), four_am, true},    /* a clock set back within the day */
        {at(15, 5, 0, 0), at(14, 19, 0, 0), four_am, false},    /* ... or to the day before */
        {at(14, 19, 0, 0), at(14, 23, 59, 59), std::nullopt, true},
        {at(14, 19, 0, 0), at(15, 0, 0, 0), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << wgs::clock_text(c.as_of) << " -> " << wgs::clock_text(c.now));
        EXPECT_EQ(counts_to_go_on_from(kept_day{counts, c.as_of}, c.now, c.daily_at), c.kept ? counts : day_counts{});
    }
    EXPECT_EQ(counts_to_go_on_from(std::nullopt, at(14, 19, 0, 0), four_am), day_counts{});
}

wgs::event event_at(wgs::clock_seconds t, wgs::event_type type) {
    wgs::event e;
    e.type = type;
    e.at = t;
    e.channel = 1;
    e.user = "ANNA";
    return e;
}

TEST(TrackerWithADailyCall, GoesOnFromTheKeptCountsPastMidnightAndBeginsAgainAtTheCall) {
    qtest::scratch_dir dir;
    status_tracker tracker(dir.path() / "quellans.dat", four_am, day_counts{5, 2, 1, 1, 3});
    EXPECT_EQ(tracker.snapshot(at(14, 23, 0, 0), {}).today, (day_counts{5, 2, 1, 1, 3}));
    tracker.note(event_at(at(14, 23, 59, 0), wgs::event_type::logon));
    tracker.note(event_at(at(15, 0, 1, 0), wgs::event_type::logon));
    EXPECT_EQ(tracker.snapshot(at(15, 3, 0, 0), {}).today.logons, 7u);
    tracker.note(event_at(at(15, 4, 0, 0), wgs::event_type::daily));
    EXPECT_EQ(tracker.today(), day_counts{});
    tracker.note(event_at(at(15, 4, 0, 0), wgs::event_type::logon));
    EXPECT_EQ(tracker.snapshot(at(15, 4, 0, 5), {}).today, (day_counts{1, 0, 0, 0, 0}));
}

}  // namespace
