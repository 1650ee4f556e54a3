/*
 * Drives one SSH terminal session as a blocking client. The constructor goes all the way to an
 * open shell or throws, after which say and await alternate as a person at a terminal would, and
 * hung_up watches for the far end closing. Failures in the first three surface as exceptions, and
 * end() releases the handles on both the failure path and destruction.
 */
#include "bench/ssh_caller.h"

#include "bench/live_host_process.h"

#include <stdexcept>

#include <fmt/format.h>

namespace qbench {

namespace {

// Bounds each wait for output, and in whole seconds (30000 / 1000 = 30) the session's own timeout.
constexpr int read_limit_ms = 30000;

}  // namespace

ssh_caller::ssh_caller(int port, const std::string& user_id, const std::string& password) : session_(ssh_new()) {
    if (!session_) throw std::bad_alloc();
    const bool no = false;
    const long limit_s = read_limit_ms / 1000;
    // Keeps libssh from reading the user's and system's SSH configuration, which could change the
    // connection from one machine to the next.
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session_, SSH_OPTIONS_USER, user_id.c_str());
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &limit_s);
    ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // A constructor that throws never gets its destructor run, so the handles are released here.
    // The error text belongs to the session and must be copied before end() frees it.
    const auto fail = [this](const char* step) {
        const std::string why = fmt::format("ssh {}: {}", step, ssh_get_error(session_));
        end();
        throw std::runtime_error(why);
    };
    if (ssh_connect(session_) != SSH_OK) fail("connect");
    if (ssh_userauth_password(session_, nullptr, password.c_str()) != SSH_AUTH_SUCCESS) fail("password");
    channel_ = ssh_channel_new(session_);
    if (!channel_ || ssh_channel_open_session(channel_) != SSH_OK) fail("session channel");
    if (ssh_channel_request_pty(channel_) != SSH_OK) fail("terminal");
    if (ssh_channel_request_shell(channel_) != SSH_OK) fail("shell");
}

ssh_caller::~ssh_caller() { end(); }

// The channel belongs to the session, so it goes first. Both pointers are cleared, which makes a
// second call harmless.
void ssh_caller::end() {
    if (channel_) ssh_channel_free(channel_);
    channel_ = nullptr;
    if (session_) {
        ssh_disconnect(session_);
        ssh_free(session_);
    }
    session_ = nullptr;
}

void ssh_caller::say(std::string_view text) {
    // A short write counts as a failure just as an error does.
    if (ssh_channel_write(channel_, text.data(), uint32_t(text.size())) != int(text.size()))
        throw std::runtime_error("the SSH line hung up");
}

std::string ssh_caller::await(std::string_view text) {
    auto got = read_through(seen_, text, [this](char* buf, size_t size) {
        return ssh_channel_read_timeout(channel_, buf, uint32_t(size), 0, read_limit_ms);
    });
    if (!got) throw std::runtime_error(fmt::format("the SSH line did not send \"{}\" after \"{}\"", text, tail_of(seen_)));
    return *got;
}

// Up to 100 reads of 100 ms, so a silent line is given about 10 s. What arrives meanwhile is
// thrown away and never reaches seen_, so use this as the last step of a conversation.
bool ssh_caller::hung_up() {
    char buf[4096];
    for (int i = 0; i < 100; i++) {
        if (ssh_channel_read_timeout(channel_, buf, sizeof buf, 0, 100) < 0) return true;
        if (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_)) return true;
    }
    return false;
}

}  // namespace qbench
