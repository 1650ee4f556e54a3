/*
** One call on one line: its connection (caller_wire), the caller's side of
** the line's protocol (caller_peer: telnet, or an SSH channel), the log-on
** dialogue, the on-line prompt and the limits that keep it from holding up
** the other lines. Everything runs on the host thread; a session lives
** while a handler of its own is pending or the host holds it.
**
** On an SSH line the caller logs on in the SSH handshake: each try comes
** from the wire and is checked, counted and answered as a telnet caller's
** password is, and the prompt follows.
*/
#ifndef WGSERVER_SESSION_H
#define WGSERVER_SESSION_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "serve/caller_peer.h"
#include "serve/caller_wire.h"
#include "serve/flood_meter.h"

namespace wgs {

class live_host;
enum class check_answer;
struct accounts_seen;

class session : public std::enable_shared_from_this<session> {
public:
    session(live_host& host, std::shared_ptr<caller_wire> wire, std::unique_ptr<caller_peer> protocol);
    /* The protocol side for the wire: telnet, or the SSH channel's. */
    static std::shared_ptr<session> make(live_host& host, std::shared_ptr<caller_wire> wire);

    /* The caller's end, as it was when the call came (0.0.0.0:0 when he
    ** was already gone). */
    const asio::ip::tcp::endpoint& peer() const { return peer_; }
    /* The call took the line: greeting, the user-ID prompt, the log-on limit. */
    void answer(uint16_t channel);
    /* No line for the call: the notice, then the connection closes. */
    void turn_away(std::string_view notice);

    /* From the runtime, through the host. */
    void deliver(std::string_view module_text);
    /* The runtime freed the line (a hang-up, a refusal): what is pending
    ** goes out, then the connection closes. */
    void line_freed();
    /* The board goes down: the notice goes out, the connection closes. */
    void going_down();
    void close_now();

    /* For the sysop's actions. */
    const std::string& user_id() const { return user_id_; }   /* empty until he typed one */
    bool online() const { return phase_ == phase::online; }
    /* He is told the notice and his line is lost, why "sysop". */
    void hang_up(std::string_view notice);
    /* A host text at once; an on-line caller gets his prompt again. */
    void tell(std::string_view text);

private:
    enum class phase { answering, user_id, password, checking, online, leaving, closed };

    void received(const char* bytes, size_t size);
    void connection_ended(std::string_view why);
    void on_log_on_try(std::string user_id, secret_text password, caller_wire::answer reply);
    void on_key_try(std::string user_id, std::string offered_key, bool signed_try, caller_wire::answer reply);
    /* The try of an SSH caller is checked; the answer comes to on_checked().
    ** `probe`: a key he only asks about. */
    void check_try(std::string user_id, caller_wire::answer reply, bool probe,
                   const std::function<uint64_t(std::function<void(check_answer, accounts_seen)>)>& check);
    void on_refused(const std::string& what);
    void on_line(std::string_view line, bool cut);
    void on_user_id(std::string_view line);
    void on_password(std::string_view line, bool cut);
    void on_checked(check_answer answer, const accounts_seen& seen);
    /* The caller (an IPv4 address, an IPv6 /64): whose share of the checker he uses. */
    std::string caller_source() const;
    /* The caller goes while his password is checked: the check is withdrawn
    ** and counts as a failed log-on. */
    void abandon_check();
    void on_command(std::string_view line);
    /* Shows the prompt again, with what he has typed, after a text that
    ** came while he sat at it. */
    void prompt_again();
    /* The host drops the caller: the line is lost for `why`. */
    void drop(std::string_view why, std::string_view notice);
    void send(std::string_view text);
    void queue_wire(std::string_view bytes);
    void write_more();
    void finish_when_sent();
    void arm_idle();
    /* Whether the caller's address may go on logging on; drops him if not. */
    bool still_welcome();
    bool logging_on() const;
    void leave_logging_on();

    live_host& host_;
    std::shared_ptr<caller_wire> wire_;
    std::unique_ptr<caller_peer> protocol_;
    asio::ip::tcp::endpoint peer_;
    caller_wire::answer log_on_reply_;   /* the SSH try being checked */
    asio::steady_timer logon_limit_, idle_limit_, closing_;
    phase phase_ = phase::answering;
    bool holds_line_ = false;
    bool counted_logging_on_ = false;
    bool closing_armed_ = false;
    bool at_prompt_ = false;          /* the prompt is the last thing he was sent */
    bool prompt_due_ = false;
    uint16_t channel_ = 0;
    std::string user_id_;
    int failures_ = 0;
    uint64_t check_ticket_ = 0;
    /* The check running is of a key only asked about: a yes is no log-on,
    ** and only a no counts as a failure. */
    bool checking_probe_ = false;
    flood_meter flood_;
    std::string queued_;     /* for the next write */
    std::string sending_;    /* in the write under way */
    bool writing_ = false;
    bool write_posted_ = false;
    bool overflowed_ = false;
};

}  // namespace wgs

#endif
