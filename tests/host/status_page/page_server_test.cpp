#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>

#include "raw_http_client.h"
#include "runtime/host_runtime.h"
#include "status_page/page_server.h"

namespace {

using namespace std::chrono_literals;
using namespace wgs::status;
using pagetest::raw_http_client;
using clock_type = std::chrono::steady_clock;

const std::string token = "page-token-0123456789abcdef";

board_snapshot board(int lines, const std::string& user = "ANNA") {
    board_snapshot s;
    for (int i = 1; i <= lines; ++i)
        s.lines.push_back({static_cast<uint16_t>(i), line_state::online, user + std::to_string(i), "MEMBER", 60, true, false});
    s.guard = guard_state{1, lines, lines - 1, lines, true};
    return s;
}

page_settings loopback(std::optional<std::string> with_token = std::nullopt) {
    return {"127.0.0.1", 0, std::move(with_token)};
}

int port_of(const page_server& server) {
    const std::string a = server.address();
    return std::stoi(a.substr(a.rfind(':') + 1));
}

class PageServer : public ::testing::Test {
protected:
    void serve(page_settings settings = loopback(), page_limits limits = {}, page_callers callers = {}) {
        server = std::make_unique<page_server>(publisher, std::move(settings), limits, std::move(callers));
        server->start();
        client = std::make_unique<httplib::Client>("127.0.0.1", port_of(*server));
        client->set_read_timeout(5, 0);
        client->set_connection_timeout(5, 0);
    }
    /* Waits, bounded, for the server's count of open streams to reach n. */
    bool streams_become(size_t n, std::chrono::milliseconds within) {
        const auto deadline = clock_type::now() + within;
        while (server->open_streams() != n && clock_type::now() < deadline) std::this_thread::sleep_for(10ms);
        return server->open_streams() == n;
    }
    bool connections_become(size_t n, std::chrono::milliseconds within) {
        const auto deadline = clock_type::now() + within;
        while (server->open_connections() != n && clock_type::now() < deadline) std::this_thread::sleep_for(10ms);
        return server->open_connections() == n;
    }
    snapshot_publisher publisher;
    std::unique_ptr<page_server> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(PageServer, APortOfZeroTakesAFreeOneAndThePageNeedsNothingFromElsewhere) {
    serve();
    EXPECT_TRUE(server->address().starts_with("127.0.0.1:"));
    EXPECT_GT(port_of(*server), 0);
    const auto res = client->Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(res->body.find("<script>"), std::string::npos);
    EXPECT_NE(res->body.find("<style>"), std::string::npos);
    for (const char* outside : {"src=", "href=", "@import", "url(", "http:", "https:", "innerHTML", "outerHTML",
                                "insertAdjacentHTML", "document.write"})
        EXPECT_EQ(res->body.find(outside), std::string::npos) << outside;
}

TEST_F(PageServer, ListensOnTheIPv6LoopbackToo) {
    serve({"::1", 0, std::nullopt});
    EXPECT_TRUE(server->address().starts_with("[::1]:"));
    httplib::Client v6("::1", port_of(*server));
    v6.set_connection_timeout(5, 0);
    const auto res = v6.Get("/status.json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(PageServer, StatusJsonIsTheLatestSnapshot) {
    serve();
    publisher.publish(board(3));
    auto res = client->Get("/status.json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    auto j = nlohmann::json::parse(res->body);
    EXPECT_EQ(j["version"], 1);
    EXPECT_EQ(j["lines"][2]["user"], "ANNA3");
    publisher.publish(board(2, "BERT"));
    res = client->Get("/status.json");
    ASSERT_TRUE(res);
    j = nlohmann::json::parse(res->body);
    EXPECT_EQ(j["version"], 2);
    EXPECT_EQ(j["lines"].size(), 2u);
}

TEST_F(PageServer, OnlyGetIsServed) {
    serve();
    for (const auto& res : {client->Post("/status.json", "x", "text/plain"), client->Put("/", "x", "text/plain"),
                            client->Delete("/events")}) {
        ASSERT_TRUE(res);
        EXPECT_GE(res->status, 400);
    }
}

TEST_F(PageServer, EveryPathWantsTheTokenWhenOneIsSet) {
    serve(loopback(token));
    for (const std::string path : {"/", "/status.json", "/events"}) {
        SCOPED_TRACE(path);
        for (const httplib::Headers& h : {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer nope"}},
                                          httplib::Headers{{"Authorization", "Bearer " + token + "x"}}}) {
            const auto res = client->Get(path, h);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 401);
            EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
            EXPECT_EQ(res->body.find(token), std::string::npos);
        }
        const auto wrong_query = client->Get(path + "?token=nope");
        ASSERT_TRUE(wrong_query);
        EXPECT_EQ(wrong_query->status, 401);
        /* Each good way in, on a connection of its own since /events never ends. */
        for (const std::string& way : {std::string("Authorization: Bearer ") + token + "\r\n", std::string()}) {
            raw_http_client c(port_of(*server));
            c.get(way.empty() ? path + "?token=" + token : path, way);
            EXPECT_TRUE(c.read_until("HTTP/1.1 200", 3s)) << c.received();
        }
    }
}

TEST_F(PageServer, EventsCarryANewSnapshotWithinASecondAndSkipWhatAClientMissed) {
    serve();
    publisher.publish(board(2));
    raw_http_client c(port_of(*server));
    c.get("/events");
    ASSERT_TRUE(c.read_until("id: 1\ndata: {", 3s)) << c.received();
    EXPECT_NE(c.received().find("Content-Type: text/event-stream"), std::string::npos);

    const auto published = clock_type::now();
    publisher.publish(board(2, "CARL"));
    ASSERT_TRUE(c.read_until("id: 2\n", 3s));
    EXPECT_LT(clock_type::now() - published, 1s);
    EXPECT_NE(c.received().find("CARL1"), std::string::npos);

    /* A burst reaches the client as its last snapshot, not as fifty. */
    for (int i = 0; i < 50; ++i) publisher.publish(board(2, "DORA"));
    ASSERT_TRUE(c.read_until("id: 52\n", 3s));
    EXPECT_LT(c.count("\ndata: "), 10u);
}

TEST_F(PageServer, EventStreamsAreBoundedAndAClosedOneFreesItsPlace) {
    page_limits limits;
    limits.event_streams = 2;
    limits.heartbeat = 100ms;
    serve(loopback(), limits);
    auto first = std::make_unique<raw_http_client>(port_of(*server));
    raw_http_client second(port_of(*server));
    first->get("/events");
    second.get("/events");
    ASSERT_TRUE(first->read_until("data: ", 3s));
    ASSERT_TRUE(second.read_until("data: ", 3s));
    EXPECT_EQ(server->open_streams(), 2u);

    raw_http_client third(port_of(*server));
    third.get("/events");
    EXPECT_TRUE(third.read_until("HTTP/1.1 503", 3s)) << third.received();

    first.reset();  /* the next heartbeat finds him gone */
    ASSERT_TRUE(streams_become(1, 5s));
    raw_http_client fourth(port_of(*server));
    fourth.get("/events");
    EXPECT_TRUE(fourth.read_until("HTTP/1.1 200", 3s)) << fourth.received();
}

TEST_F(PageServer, AClientThatNeverReadsIsDroppedAndTheOthersGoOn) {
    page_limits limits;
    limits.io_timeout = 500ms;
    limits.send_buffer = 16 * 1024;
    limits.least_gap = 10ms;
    serve(loopback(), limits);
    raw_http_client reader(port_of(*server));
    raw_http_client sleeper(port_of(*server), 4096);
    reader.get("/events");
    sleeper.get("/events");
    ASSERT_TRUE(reader.read_until("data: ", 3s));
    ASSERT_TRUE(streams_become(2, 3s));

    /* Big snapshots, quickly: the sleeper's buffers fill, his writes time out. */
    const auto deadline = clock_type::now() + 20s;
    size_t reader_frames = 0;
    while (server->open_streams() == 2 && clock_type::now() < deadline) {
        publisher.publish(board(256, "A-LONG-USER-ID-OF-TWENTY-"));
        /* The reader keeps up, so he stays. */
        reader.read_until("\n\n{never}", 20ms);
        reader_frames = reader.count("\ndata: ");
    }
    EXPECT_EQ(server->open_streams(), 1u);
    EXPECT_TRUE(sleeper.closed_within(3s));
    EXPECT_GT(reader_frames, 1u);

    publisher.publish(board(1, "AFTER"));
    EXPECT_TRUE(reader.read_until("AFTER1", 3s));
}

TEST_F(PageServer, SilentConnectionsCannotHoldItLong) {
    page_limits limits;
    limits.request_deadline = 1s;
    serve(loopback(), limits);
    std::vector<std::unique_ptr<raw_http_client>> silent;
    for (int i = 0; i < 6; ++i) silent.push_back(std::make_unique<raw_http_client>(port_of(*server)));
    const auto start = clock_type::now();
    const auto res = client->Get("/status.json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    /* They hold no thread, so the honest request waits for none of them. */
    EXPECT_LT(clock_type::now() - start, 1s);
    for (auto& s : silent) EXPECT_TRUE(s->closed_within(3s));
}

TEST_F(PageServer, ARequestMustBeWholeByItsDeadlineHoweverItTrickles) {
    page_limits limits;
    limits.request_deadline = 1s;
    serve(loopback(), limits);
    const std::string whole = "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct trickle_case {
        const char* name;
        std::string first;   /* sent at once */
        bool answered_first; /* the first bytes are a whole request, answered before the trickle */
        std::string trickle; /* then a byte every 200 ms */
    };
    const std::vector<trickle_case> cases = {
        {"its head", "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n", false, std::string(40, 'X')},
        {"its body", "POST /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n", false,
         std::string(40, 'a')},
        {"the next request after an answer", whole, true, "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Y: zzzzz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        raw_http_client slow(port_of(*server));
        slow.send(c.first);
        if (c.answered_first) {
            ASSERT_TRUE(slow.read_until("\"version\"", 3s)) << slow.received();
        }
        const auto start = clock_type::now();
        bool closed = false;
        for (const char byte : c.trickle) {
            if (!slow.try_send(std::string_view(&byte, 1)) || slow.closed_within(200ms)) {
                closed = true;
                break;
            }
        }
        const auto took = clock_type::now() - start;
        EXPECT_TRUE(closed || slow.closed_within(1s));
        /* Cut by the deadline, well before the trickle would have ended. */
        EXPECT_GT(took, 700ms);
        EXPECT_LT(took, 3s);
        EXPECT_EQ(slow.count("HTTP/1.1 "), c.answered_first ? 1u : 0u) << slow.received();
    }
}

TEST_F(PageServer, ConnectionsPastTheCapsAreNotAnsweredUntilOneEnds) {
    struct cap_case {
        const char* name;
        size_t per_address, connections;
        bool closed;  /* past the cap: closed at once, or left waiting to be taken */
    };
    for (const auto& c : {cap_case{"from one address", 3, 100, true}, cap_case{"in all", 100, 3, false}}) {
        SCOPED_TRACE(c.name);
        page_limits limits;
        limits.per_address = c.per_address;
        limits.connections = c.connections;
        serve(loopback(), limits);
        std::vector<std::unique_ptr<raw_http_client>> held;
        for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<raw_http_client>(port_of(*server)));
        ASSERT_TRUE(connections_become(3, 3s));

        raw_http_client one_more(port_of(*server));
        one_more.try_send("GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(one_more.closed_within(1s), c.closed);
        EXPECT_EQ(one_more.received(), "");

        held.pop_back();
        if (c.closed) {
            ASSERT_TRUE(connections_become(2, 3s));
            raw_http_client again(port_of(*server));
            again.get("/status.json");
            EXPECT_TRUE(again.read_until("\"version\"", 3s)) << again.received();
        } else {
            /* The one that waited is taken in the place freed. */
            EXPECT_TRUE(one_more.read_until("\"version\"", 3s)) << one_more.received();
        }
        server.reset();
    }
}

TEST_F(PageServer, FailedTokensAreReportedWithTheAddressAndARefusedAddressIsNotAnswered) {
    std::mutex mutex;
    std::vector<std::string> failed;
    std::atomic<bool> refuse_all{false};
    page_callers callers;
    callers.refused = [&](const asio::ip::address&) { return refuse_all.load(); };
    callers.failed_token = [&](const asio::ip::address& a) {
        std::lock_guard lock(mutex);
        failed.push_back(a.to_string());
    };
    serve(loopback(token), {}, callers);

    for (const auto& [headers, want] : std::vector<std::pair<httplib::Headers, int>>{
             {{}, 401}, {{{"Authorization", "Bearer wrong-token-0123456789"}}, 401}, {{{"Authorization", "Bearer " + token}}, 200}}) {
        const auto res = client->Get("/status.json", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, want);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(failed, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    }

    refuse_all = true;
    raw_http_client refused(port_of(*server));
    refused.try_send("GET /status.json?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(refused.closed_within(2s));
    EXPECT_EQ(refused.received(), "");
}

TEST_F(PageServer, AnOverlongBodyIsRefusedUnread) {
    serve();
    for (const std::string& head : {std::string("Content-Length: 1025\r\n"), std::string("Content-Length: 99999999999999999999999\r\n")}) {
        raw_http_client c(port_of(*server));
        c.send("POST /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "\r\n");
        EXPECT_TRUE(c.read_until("HTTP/1.1 413", 3s)) << c.received();
        EXPECT_TRUE(c.closed_within(3s));
    }
}

TEST_F(PageServer, StopEndsOpenStreamsPromptly) {
    serve();
    raw_http_client c(port_of(*server));
    c.get("/events");
    ASSERT_TRUE(c.read_until("data: ", 3s));
    const auto start = clock_type::now();
    server->stop();
    EXPECT_LT(clock_type::now() - start, 2s);
    EXPECT_TRUE(c.closed_within(2s));
}

TEST_F(PageServer, AnAddressInUseIsRefusedInOneLine) {
    serve();
    page_settings same = loopback();
    same.port = static_cast<uint16_t>(port_of(*server));
    page_server second(publisher, same);
    try {
        second.start();
        FAIL() << "bound twice";
    } catch (const wgs::bad_input& e) {
        EXPECT_EQ(std::string(e.what()), "the status page cannot listen on " + server->address());
    }
}

}  // namespace
