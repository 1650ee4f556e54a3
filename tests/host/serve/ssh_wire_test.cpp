/* An SSH connection's object on the host thread: whatever the host hands
** it, it answers and lets go of once its thread is over, so that neither
** it nor the session whose write it holds outlives the call. */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "serve/ssh/host_keys.h"
#include "serve/ssh/ssh_server.h"
#include "serve/ssh/ssh_wire.h"
#include "tests/module/support/scratch_dir.h"

namespace wgs {
namespace {

size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& _ : std::filesystem::directory_iterator("/proc/self/task")) n++;
    return n;
}

struct ssh_call {
    ssh_call() : server(io, keys(), 5), acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}), client(io) {
        client.connect(acceptor.local_endpoint());
        wire = server.wire(acceptor.accept());
    }
    std::vector<std::filesystem::path> keys() {
        make_missing_host_keys(dir.path());
        return default_host_key_files(dir.path());
    }
    /* Until the server's side has said all it will and hung up. */
    void read_to_end() {
        asio::error_code ec;
        std::string got;
        asio::read(client, asio::dynamic_buffer(got), ec);
        ASSERT_EQ(ec, asio::error::eof) << ec.message();
    }
    /* Started as a session starts it, less the log-on tries. */
    void start() {
        wire->start({[](const char*, size_t) {}, [this] { closed = true; }, [this] { closed = true; }, {}, {}, {}});
    }
    /* A write as a session's: its answer holds what holds the wire. */
    void write_then_let_go() {
        wire->write("greeting\r\n", [this, keep = wire](bool ok) { sent = ok; });
        std::weak_ptr<ssh_wire> held = wire;
        wire.reset();
        io.run_for(std::chrono::seconds(5));
        EXPECT_TRUE(closed);
        EXPECT_EQ(sent, std::optional(false)) << "the write was never answered";
        EXPECT_TRUE(held.expired()) << "the wire outlived its call";
    }

    qtest::scratch_dir dir;
    asio::io_context io;
    ssh_server server;
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket client;
    std::shared_ptr<ssh_wire> wire;
    bool closed = false;
    std::optional<bool> sent;
};

/* The host runs late: the connection's thread is over before the host
** thread writes the greeting it queued when the call came. */
TEST(SshWire, AWriteAfterItsThreadEndedIsAnsweredAndTheWireLetGo) {
    const auto before = thread_count();
    ssh_call call;
    call.start();
    asio::write(call.client, asio::buffer(std::string_view("GET / HTTP/1.0\r\n\r\n")));
    call.read_to_end();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread_count() > before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(thread_count(), before) << "the connection's thread did not end";
    call.write_then_let_go();
}

/* Out of descriptors for the connection's own: it never gets a thread. */
TEST(SshWire, AWriteToAConnectionThatNeverStartedIsAnsweredAndTheWireLetGo) {
    const auto before = thread_count();
    ssh_call call;
    {
        rlimit was{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
        const int lowest_free = ::dup(0);
        ASSERT_GE(lowest_free, 0);
        ::close(lowest_free);
        rlimit none_left = was;
        none_left.rlim_cur = rlim_t(lowest_free);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
        call.start();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
    }
    EXPECT_EQ(thread_count(), before);
    call.write_then_let_go();
}

}  // namespace
}  // namespace wgs
