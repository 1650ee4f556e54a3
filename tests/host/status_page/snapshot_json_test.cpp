/*
 * Follows a board snapshot on its way to the browser: turned into JSON, wrapped as an event frame,
 * and handed to waiting readers by the publisher. One hand-made board serves nearly all the tests,
 * with the caller's name as the part that varies. The JSON tests parse the text again and compare
 * values, or look at the raw bytes where line breaks matter. The publisher tests check version
 * numbers and how long a wait lasts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "status_page/event_stream.h"
#include "status_page/snapshot_json.h"
#include "status_page/snapshot_publisher.h"

namespace {

using namespace wgs::status;
using nlohmann::json;

// The user's text lands in three places: the second line, the delayed list and the end of the
// recent entry. Tests therefore look for it at lines[1], delayed[0] and recent[0].
board_snapshot board_with_user(const std::string& user) {
    board_snapshot s;
    s.now = wgs::from_civil({2024, 6, 14, 19, 30, 5});
    s.lines.push_back({1, line_state::free, "", "", 0, true, false});
    s.lines.push_back({2, line_state::online, user, "DEMO", 754, true, true});
    s.lines.push_back({9, line_state::in_program, "BERT", "", 61, false, false});
    s.guard = guard_state{1, 8, 7, 2, true};
    s.today = {5, 2, 1, 3, 4};
    s.delayed.push_back({user, wgs::from_civil({2024, 6, 14, 20, 0, 0})});
    s.recent.push_back({s.now, "06/14/24 19:30:05  logon  2  " + user});
    return s;
}

TEST(SnapshotJson, CarriesEveryFieldTheTextsUnchanged) {
    // Holds markup, both kinds of quote, a control byte and a line end. Parsing undoes the JSON
    // escapes, so equality below shows that nothing was dropped or rewritten.
    const std::string hostile = "<img src=x onerror=alert(1)>\"&'\x07\n";
    const json j = json::parse(snapshot_json(board_with_user(hostile)));
    EXPECT_EQ(j["now"]["date"], "06/14/24");
    EXPECT_EQ(j["now"]["time"], "19:30:05");
    ASSERT_EQ(j["lines"].size(), 3u);
    EXPECT_EQ(j["lines"][1]["user"], hostile);
    EXPECT_EQ(j["lines"][1]["status"], "on-line");
    EXPECT_EQ(j["lines"][1]["category"], "DEMO");
    EXPECT_EQ(j["lines"][1]["online_seconds"], 754);
    EXPECT_EQ(j["lines"][1]["warned"], true);
    EXPECT_EQ(j["lines"][0]["status"], "free");
    EXPECT_EQ(j["lines"][2]["status"], "in a program");
    EXPECT_EQ(j["lines"][2]["guarded"], false);
    EXPECT_EQ(j["guard"], (json{{"first", 1}, {"last", 8}, {"threshold", 7}, {"busy", 2}, {"active", true}}));
    EXPECT_EQ(j["today"], (json{{"logons", 5}, {"warnings", 2}, {"bumps", 1}, {"refusals", 3}, {"already_online", 4}}));
    EXPECT_EQ(j["delayed"][0]["user"], hostile);
    EXPECT_EQ(j["delayed"][0]["until"]["time"], "20:00:00");
    EXPECT_EQ(j["recent"][0]["line"], "06/14/24 19:30:05  logon  2  " + hostile);
}

TEST(SnapshotJson, OneLineWhateverTheBytes) {
    // The length 9 is given because the text has a NUL inside. 0xff and 0xfe never occur in UTF-8,
    // and the final 0xc3 is the start of a two-byte character that is cut off.
    const std::string bytes = std::string("A\nB\r\0\xff\xfe<\xc3", 9);
    const std::string text = snapshot_json(board_with_user(bytes));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_TRUE(json::accept(text));
    /* An event frame is then one data line: nothing a caller types can end it early. */
    const std::string frame = event_frame(board_with_user(bytes));
    // find gives the first blank line, so a match at size - 2 proves there is none before the end
    // of the frame.
    EXPECT_EQ(frame.find("\n\n"), frame.size() - 2);
    EXPECT_TRUE(frame.starts_with("id: 0\ndata: {"));
}

TEST(SnapshotJson, NoGuardBeforeTheModuleIsLoaded) {
    EXPECT_TRUE(json::parse(snapshot_json(board_snapshot{}))["guard"].is_null());
}

TEST(SnapshotPublisher, NumbersEachSnapshotAndHandsOutTheLatest) {
    snapshot_publisher p;
    // Before anything is published there is already a snapshot to read, numbered 0.
    EXPECT_EQ(p.latest()->version, 0u);
    p.publish(board_with_user("ANNA"));
    const auto first = p.latest();
    p.publish(board_with_user("BERT"));
    EXPECT_EQ(first->version, 1u);
    EXPECT_EQ(first->lines[1].user, "ANNA");  /* a reader's snapshot never changes under him */
    EXPECT_EQ(p.latest()->version, 2u);
    EXPECT_EQ(p.latest()->lines[1].user, "BERT");
}

TEST(SnapshotPublisher, WaitEndsAtOnceWhenNewerAtTheDeadlineWhenNot) {
    using clock = std::chrono::steady_clock;
    snapshot_publisher p;
    p.publish(board_with_user("ANNA"));
    // The deadline has already come, yet version 1 is newer than 0 and is returned.
    EXPECT_EQ(p.wait_newer(0, clock::now())->version, 1u);

    auto start = clock::now();
    EXPECT_EQ(p.wait_newer(1, start + std::chrono::milliseconds(100)), nullptr);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(100));

    start = clock::now();
    std::thread publisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p.publish(board_with_user("BERT"));
    });
    const auto woken = p.wait_newer(1, start + std::chrono::seconds(10));
    // Joined before the ASSERT, which may leave the test: destroying a thread that is still
    // joinable ends the process.
    publisher.join();
    ASSERT_NE(woken, nullptr);
    EXPECT_EQ(woken->lines[1].user, "BERT");
    // Five seconds lies far from both the 50 ms publish and the 10 s deadline, so a slow machine
    // passes but a wait that slept to its deadline does not.
    EXPECT_LT(clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
