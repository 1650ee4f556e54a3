/*
** `wgserver ctl [--data DIR] COMMAND ...`: the sysop's console of a running
** board. The words go to the board's control socket in its data directory
** and its answer is shown; the board itself checks and carries out the
** command, so a command means the same from every front end.
*/
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "runtime/host_runtime.h"
#include "serve/control_protocol.h"
#include "wgserver/command.h"

namespace wgs {

namespace {

using stream = asio::local::stream_protocol;

/* A board that takes longer than this to answer is hung, not busy. */
constexpr int answer_wait_seconds = 10;

control_answer ask(const std::filesystem::path& socket_path, const std::vector<std::string>& words) {
    asio::io_context io;
    stream::socket s(io);
    asio::error_code ec;
    s.connect(stream::endpoint(socket_path.string()), ec);
    if (ec)
        throw bad_input(fmt::format("{}: no board answers on this control socket ({}); is wgserver serve running "
                                    "with this --data?",
                                    socket_path.string(), ec.message()));
    const timeval wait{answer_wait_seconds, 0};
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    asio::write(s, asio::buffer(request_line(words)), ec);
    std::string reply;
    if (!ec) asio::read(s, asio::dynamic_buffer(reply), ec);
    const auto answer = answer_of(reply.substr(0, reply.find('\n')));
    if (!answer)
        throw bad_input(fmt::format("{}: the board gave no answer ({})", socket_path.string(),
                                    ec && ec != asio::error::eof ? ec.message() : "the connection closed"));
    return *answer;
}

}  // namespace

command add_ctl_command(CLI::App& app) {
    struct words {
        std::filesystem::path data_dir = "wgserver-data";
    };
    auto given = std::make_shared<words>();
    auto* ctl = app.add_subcommand("ctl", "act on a running board: who, hangup, send, broadcast, lift, lock, "
                                          "unlock, reload, status");
    ctl->add_option("--data", given->data_dir, "the running board's data directory")->capture_default_str();
    /* Words from the command on are its own, even those that begin with '-'. */
    ctl->prefix_command();
    ctl->footer("COMMAND: who | status | hangup LINE [TEXT] | send LINE TEXT | broadcast TEXT | lift UID | "
                "lock UID | unlock UID | reload");
    return {ctl, [given, ctl] {
                const std::vector<std::string> words = ctl->remaining();
                if (words.empty())
                    throw bad_input("wgserver ctl: expected a command (see wgserver ctl --help)");
                const control_answer answer = ask(control_socket_path(given->data_dir), words);
                if (answer.status != 0) throw bad_input(answer.text);
                fmt::print("{}\n", answer.text);
            }};
}

}  // namespace wgs
