/*
** The live host: the runtime driven by real callers. One io_context on the
** host thread runs every line, the clock and every module call, one at a
** time; only the password checks and the uses of the account store run on
** worker threads, and their answers come back through the io_context.
**
** The clock steps in whole seconds: before a caller's input or a finished
** password check is handled in second T, the runtime is moved to T, which
** runs the timers due at or before T first.
*/
#ifndef WGSERVER_LIVE_HOST_H
#define WGSERVER_LIVE_HOST_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include "serve/board_clock.h"
#include "serve/board_file.h"
#include "serve/penalty_box.h"
#include "serve/serve_observer.h"
#include "serve/transcript_file.h"

namespace wgs {

class password_checker;
class store_worker;
struct accounts_seen;
class session;
class hunt_group;
class ssh_server;
enum class check_answer;
class secret_text;
class control_socket;
class day_counts_keeper;
class sysop_actions;
struct control_peer;
namespace status {
class board_status;
}

/* A log-on check's answer, on the host thread; with a right one, the
** accounts read with it. */
using check_done = std::function<void(check_answer, accounts_seen)>;

struct serve_options {
    std::filesystem::path data_dir = "wgserver-data";
    std::filesystem::path modules_dir;
    bool json = false;
    /* Read again by a reload; none: a board given in memory (tests). */
    std::optional<std::filesystem::path> board_file;
};

class live_host {
public:
    /* Checks the board and the modules, starts the runtime and loads the
    ** modules, telling the plug-ins from the start; bad_input before any
    ** line is opened. */
    live_host(board_config board, const serve_options& options, std::FILE* transcript,
              serve_observers plug_ins = {});
    ~live_host();
    live_host(const live_host&) = delete;
    live_host& operator=(const live_host&) = delete;

    /* Opens the lines and the control socket and serves them until SIGINT
    ** or SIGTERM (or stop()), then tells every caller, shuts the board
    ** down, closes every line and removes the socket. SIGHUP opens the
    ** transcript file and the audit trail again and reloads. */
    void run();
    /* The same as a signal: from the host thread. */
    void stop();

    /* For the lines, on the host thread. */
    asio::io_context& io() { return io_; }
    const security_limits& limits() const { return board_.limits; }
    void step_clock();
    /* A call on a listener: the lowest free line of the group, or none. */
    std::optional<uint16_t> free_line(const std::vector<uint16_t>& group) const;
    /* Whether a call from `from` is taken: not while it is penalised. */
    bool may_call(const asio::ip::address& from) const;
    /* Within most_logging_on, and within its share of it unless it is exempt. */
    bool may_log_on_another(const asio::ip::address& from) const;
    /* Every connection the host holds, closing or not, counts against the
    ** descriptors it may have; these keep the count. */
    bool room_for_another_connection(size_t descriptors) const {
        return call_descriptors_ + descriptors <= connection_room_;
    }
    void connection_opened(size_t descriptors) { call_descriptors_ += descriptors; }
    void connection_closed(size_t descriptors) { call_descriptors_ -= descriptors; }
    void call_connected(std::shared_ptr<session> s, uint16_t channel, const std::string& address);
    void call_busy(const std::string& listener);
    /* The check's ticket, for withdraw_check() when the caller goes first. */
    uint64_t check_password(const std::string& user_id, secret_text password, const std::string& source,
                            check_done done);
    /* The same for an SSH caller's public key, "TYPE BASE64". */
    uint64_t check_key(const std::string& user_id, std::string offered_key, const std::string& source,
                       check_done done);
    void withdraw_check(uint64_t ticket);
    /* A wrong user-ID or password: the event, the audit entry, and one more
    ** failure of the caller's address, which may start its penalty. */
    void bad_logon(uint16_t channel, const std::string& typed, const asio::ip::tcp::endpoint& from);
    /* An SSH caller asked for what a line does not give (exec, forwarding): refused, and audited. */
    void refused_request(uint16_t channel, const std::string& user_id, const std::string& what);
    /* The SSH side, when the board has an SSH line. */
    ssh_server* ssh() { return ssh_.get(); }
    /* Whether the caller is on-line after it: a refusal frees the line.
    ** `seen`: the accounts read with his password's hash or his keys. */
    bool log_on(uint16_t channel, const std::string& user_id, const accounts_seen& seen);
    void log_off(uint16_t channel, const std::string& user_id);
    void lost(uint16_t channel, const std::string& why);
    void logging_on_changed(const asio::ip::address& from, int delta);
    void session_ended(const session* s);
    std::string who() const;
    std::string time() const;

    /* A failed log-on somewhere else than on a line (a wrong status-page
    ** token), counted as the lines' are. From any thread: it is carried
    ** out on the host thread. */
    void post_failed_logon(const asio::ip::address& from);
    /* Thread-safe: a server of its own asks it whether to take a call. */
    const penalty_box& penalties() const { return penalties_; }

    /* For the sysop's actions, on the host thread. */
    sysop_actions& actions() { return *actions_; }
    bool is_line(uint16_t channel) const;
    session* holder(uint16_t channel) const;
    std::vector<session*> online_callers() const;
    std::optional<uint16_t> online_line_of(const std::string& user_id) const;
    /* bad_input once the board is going down. */
    store_worker& store();
    const board_setup& setup() const { return setup_; }
    const board_config& board() const { return board_; }
    const std::optional<std::filesystem::path>& board_file() const { return board_file_; }
    void set_limits(const security_limits& l) { board_.limits = l; }
    status::board_status& status() const { return *status_; }
    /* The accounts a read found, given to the runtime where they differ
    ** from its own, unless it took a later read already; how many were
    ** added, changed or removed. */
    int take_accounts(const accounts_seen& seen);
    void act(board_action a);
    void changed() { observers_.changed(); }

private:
    void failed_logon(const asio::ip::address& from);
    void transcribe(const event& e);
    void tick();
    void shut_down();
    void on_hangup_signal();
    void refused_peer(const control_peer& peer);

    board_config board_;
    std::optional<std::filesystem::path> board_file_;
    transcript_file transcript_;
    bool json_;
    serve_observers observers_;
    asio::io_context io_;
    asio::signal_set signals_;
    asio::signal_set hangup_signal_;
    asio::steady_timer ticker_;
    asio::steady_timer grace_;       /* at shutdown: how long a caller has to take the notice */
    board_clock clock_;
    std::unique_ptr<store_worker> store_;   /* the counted calls and the sysop's uses of the store */
    uint64_t accounts_read_ = 0;             /* the read_number of the accounts the runtime has */
    std::unique_ptr<password_checker> checker_;
    std::unique_ptr<ssh_server> ssh_;   /* before the groups and sessions, which use it */
    /* The warning run() gives, if nobody can log on at the start. */
    std::optional<std::string> nobody_can_log_on_;
    std::vector<std::unique_ptr<hunt_group>> groups_;
    std::set<std::shared_ptr<session>> sessions_;
    std::map<uint16_t, session*> holders_;   /* the line each caller holds, while the runtime counts it his */
    penalty_box penalties_;
    int logging_on_ = 0;
    std::map<caller_key, int> logging_on_from_;
    size_t call_descriptors_ = 0;   /* those the connections hold */
    size_t connection_room_;
    bool stopping_ = false;
    board_setup setup_;
    std::unique_ptr<status::board_status> status_;
    std::unique_ptr<day_counts_keeper> day_keeper_;
    std::unique_ptr<sysop_actions> actions_;
    std::unique_ptr<control_socket> control_;
};

}  // namespace wgs

#endif
