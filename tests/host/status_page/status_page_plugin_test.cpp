/* The plug-in on a board that the real module guards, driven through the
** runtime as the live host drives it, read back as a browser would. */
#include <gtest/gtest.h>

#include <algorithm>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/civil_clock.h"
#include "status_page/status_page_plugin.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using nlohmann::json;
using wgs::status::status_page_plugin;

// Starts a five-line board with the module loaded and the plug-in listening, then lets each test
// move the board and fetch the page's JSON over HTTP. The constructor's order matters: the event
// handler is in place before the plug-in starts, and the plug-in starts before the module loads,
// so that both see the load. The plug-in is the last member, hence the first destroyed, while the
// directory and the event list still exist.
class PluginOnABoard : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port; status() takes the real one from the address.
    PluginOnABoard() : plugin({"127.0.0.1", 0, std::nullopt}) {
        wgs::board_setup setup;
        setup.channel_numbers = {1, 2, 3, 4, 5};
        setup.start = start;
        setup.data_dir = dir.path();
        setup.modules_dir = QUELLAN_MODULES_DIR;
        setup.option_overrides = {{18, "4"}};  /* guard 1..4; with the reserve of 1, three busy lines */
        for (const char* user : {"ANNA", "BERT", "CARL"})
            setup.accounts.push_back({user, {std::string(user) == "ANNA" ? "DEMO" : "MEMBER"}, 0, false});
        wgs::host_start(setup, [this](const wgs::event& e) {
            events.push_back(e);
            plugin.event(e);
        });
        plugin.started({setup, {"QUELLANS"}});
        wgs::host_load("QUELLANS");
        plugin.changed();
    }

    // Does the work on the host first, then tells the plug-in of an action and of a change, so the
    // next status() sees the result. The action reported is a logon whatever the work was.
    void step(const std::function<void()>& what) {
        what();
        wgs::board_action a;
        a.kind = wgs::board_action_kind::logon;
        a.at = wgs::host_clock();
        plugin.action(a);
        plugin.changed();
    }
    json status() {
        const std::string a = plugin.address();
        httplib::Client c("127.0.0.1", std::stoi(a.substr(a.rfind(':') + 1)));
        // ASSERT cannot be used in a function that returns a value, so a failed request is
        // recorded and null JSON returned.
        const auto res = c.Get("/status.json");
        EXPECT_TRUE(res);
        return res ? json::parse(res->body) : json();
    }

    const wgs::clock_seconds start = *wgs::clock_of({2024, 6, 14, 19, 0, 0});
    qtest::scratch_dir dir;
    std::vector<wgs::event> events;
    status_page_plugin plugin;
};

TEST_F(PluginOnABoard, TellsTheTranscriptWhereItListensBeforeTheLoad) {
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].type, wgs::event_type::http);
    EXPECT_EQ(events[0].address, plugin.address());
    EXPECT_TRUE(plugin.address().starts_with("127.0.0.1:"));
    // The search starts at the second event, which places the load after the address.
    EXPECT_TRUE(std::any_of(events.begin() + 1, events.end(),
                            [](const wgs::event& e) { return e.type == wgs::event_type::load; }));
}

TEST_F(PluginOnABoard, FollowsAWarningABumpAndTheDelayThatFollows) {
    auto s = status();
    EXPECT_EQ(s["guard"], (json{{"first", 1}, {"last", 4}, {"threshold", 3}, {"busy", 0}, {"active", true}}));
    ASSERT_EQ(s["lines"].size(), 5u);

    step([] {
        wgs::host_connect(1);
        wgs::host_logon("ANNA", 1);
        wgs::host_logon("BERT", 2);
        wgs::host_connect(3);
    });
    s = status();
    EXPECT_EQ(s["lines"][0]["user"], "ANNA");
    EXPECT_EQ(s["lines"][0]["category"], "DEMO");
    EXPECT_EQ(s["lines"][1]["category"], "MEMBER");
    EXPECT_EQ(s["lines"][2]["status"], "logging on");
    EXPECT_EQ(s["guard"]["busy"], 3);
    EXPECT_EQ(s["today"]["logons"], 2);

    /* The first poll, a minute on, warns the DEMO caller. */
    step([&] { wgs::host_advance_to(start + 60); });
    s = status();
    EXPECT_EQ(s["lines"][0]["warned"], true);
    EXPECT_EQ(s["lines"][0]["online_seconds"], 60);
    EXPECT_EQ(s["today"]["warnings"], 1);

    /* A warning period later he is bumped and must wait the delay out. */
    step([&] { wgs::host_advance_to(start + 120); });
    s = status();
    EXPECT_EQ(s["lines"][0]["status"], "free");
    EXPECT_EQ(s["lines"][0]["warned"], false);
    EXPECT_EQ(s["today"]["bumps"], 1);
    ASSERT_EQ(s["delayed"].size(), 1u);
    EXPECT_EQ(s["delayed"][0]["user"], "ANNA");
    // The bump comes at 19:02:00, and the delay of 1800 seconds runs to 19:32:00.
    EXPECT_EQ(s["delayed"][0]["until"]["time"], "19:32:00");

    // The clock still stands at 19:02:00, inside the delay, so the module turns ANNA away and the
    // line stays free.
    step([] { wgs::host_logon("ANNA", 1); });
    s = status();
    EXPECT_EQ(s["today"]["refusals"], 1);
    EXPECT_EQ(s["lines"][0]["status"], "free");
    const auto& recent = s["recent"];
    EXPECT_NE(recent.back()["line"].get<std::string>().find("refused"), std::string::npos) << recent.back();
}

}  // namespace
