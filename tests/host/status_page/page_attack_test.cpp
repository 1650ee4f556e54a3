/* The page server under the attacks that once blinded it, from loopback:
** many event subscribers and connections that trickle their requests. The
** honest request's time is printed; what the attack took must come back. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <httplib.h>

#include "process_usage.h"
#include "raw_http_client.h"
#include "status_page/page_server.h"

namespace {

using namespace std::chrono_literals;
using namespace wgs::status;
using pagetest::raw_http_client;
using clock_type = std::chrono::steady_clock;

board_snapshot board(int lines) {
    board_snapshot s;
    for (int i = 1; i <= lines; ++i)
        s.lines.push_back({static_cast<uint16_t>(i), line_state::online, "USER" + std::to_string(i), "MEMBER", 60, true, false});
    s.guard = guard_state{1, lines, lines - 1, lines, true};
    return s;
}

struct attack {
    const char* name;
    int subscribers;   /* each asks /events and keeps his socket */
    int slowloris;     /* each sends a request's first line, then a header byte a second */
};

struct figures {
    int streams = 0, busy = 0, unanswered = 0;
    clock_type::duration slowest_honest{};
};

class PageUnderAttack : public ::testing::Test {
protected:
    void SetUp() override {
        /* The attack as from many addresses: here every client is 127.0.0.1.
        ** Room for all its connections at once, so that every refusal seen
        ** is the stream bound's, however late the server accepts. */
        limits.per_address = 1000;
        limits.connections = 1000;
        limits.heartbeat = 500ms;   /* a gone subscriber's stream is found soon after */
        server = std::make_unique<page_server>(publisher, page_settings{"127.0.0.1", 0, std::nullopt}, limits);
        server->start();
        const std::string a = server->address();
        port = std::stoi(a.substr(a.rfind(':') + 1));
        publisher.publish(board(16));
    }

    clock_type::duration honest_request() {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(5, 0);
        const auto start = clock_type::now();
        const auto res = c.Get("/status.json");
        const auto took = clock_type::now() - start;
        EXPECT_TRUE(res && res->status == 200);
        return res ? took : clock_type::duration(1h);
    }

    figures run(const attack& a) {
        figures f;
        std::vector<std::unique_ptr<raw_http_client>> slow, subscribers;
        for (int i = 0; i < a.slowloris; ++i) {
            slow.push_back(std::make_unique<raw_http_client>(port));
            slow.back()->try_send("GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        for (int i = 0; i < a.subscribers; ++i) {
            subscribers.push_back(std::make_unique<raw_http_client>(port));
            subscribers.back()->try_send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        std::atomic<bool> over{false};
        std::thread trickler([&] {
            for (int second = 0; second < 10 && !over; ++second) {
                for (auto& s : slow) s->try_send("X");
                for (int i = 0; i < 10 && !over; ++i) std::this_thread::sleep_for(100ms);
            }
        });
        /* Seven honest requests over about three seconds, as a script would ask. */
        for (int i = 0; i < 7; ++i) {
            f.slowest_honest = std::max(f.slowest_honest, honest_request());
            std::this_thread::sleep_for(400ms);
        }
        for (auto& s : subscribers) {
            if (s->read_until("HTTP/1.1 200", 3s))
                ++f.streams;
            else if (s->received().starts_with("HTTP/1.1 503"))
                ++f.busy;
            else
                ++f.unanswered;
        }
        /* Each trickler is cut by the request deadline, though he never stopped. */
        const auto cut_by = clock_type::now() + limits.request_deadline + 2s;
        for (auto& s : slow)
            EXPECT_TRUE(s->closed_within(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::max<clock_type::duration>(cut_by - clock_type::now(), 0ms))));
        over = true;
        trickler.join();
        return f;
    }

    /* Waits, bounded, for what the server holds to fall back to the baseline. */
    bool back_to(size_t descriptors, std::chrono::milliseconds within) {
        const auto deadline = clock_type::now() + within;
        while ((pagetest::open_descriptors() > descriptors || server->open_connections() > 0) &&
               clock_type::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return pagetest::open_descriptors() <= descriptors && server->open_connections() == 0;
    }

    page_limits limits;
    snapshot_publisher publisher;
    std::unique_ptr<page_server> server;
    int port = 0;
};

TEST_F(PageUnderAttack, StatusJsonIsAnsweredWithinASecondAndTheAttackLeavesNothingBehind) {
    /* The first answers make what the server keeps for good. */
    honest_request();
    ASSERT_TRUE(back_to(pagetest::open_descriptors(), 3s));
    const size_t descriptors = pagetest::open_descriptors();
    const size_t heap = pagetest::heap_in_use();

    for (const attack& a : {attack{"200 subscribers", 200, 0}, attack{"64 slowloris", 0, 64},
                            attack{"200 subscribers and 64 slowloris", 200, 64}}) {
        SCOPED_TRACE(a.name);
        const figures f = run(a);
        EXPECT_LT(f.slowest_honest, 1s);
        EXPECT_EQ(f.streams, std::min<int>(a.subscribers, static_cast<int>(limits.event_streams)));
        EXPECT_EQ(f.busy + f.unanswered, a.subscribers - f.streams);
        EXPECT_EQ(f.unanswered, 0);
        EXPECT_TRUE(back_to(descriptors, 10s)) << pagetest::open_descriptors() << " descriptors against " << descriptors;
        const size_t heap_after = pagetest::heap_in_use();
        /* Far less than one connection's buffers for each connection of the attack. */
        EXPECT_LT(heap_after, heap + 256 * 1024);
        std::printf("page under %s: slowest honest /status.json %.0f ms; %d streams, %d answered 503, %d unanswered; "
                    "descriptors %zu (baseline %zu); heap in use %+lld bytes from the baseline\n",
                    a.name, std::chrono::duration<double, std::milli>(f.slowest_honest).count(), f.streams, f.busy,
                    f.unanswered, pagetest::open_descriptors(), descriptors,
                    static_cast<long long>(heap_after) - static_cast<long long>(heap));
    }
}

}  // namespace
