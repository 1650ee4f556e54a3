/*
 * Carries one caller's connection from the greeting through log-on and commands to its close, as a
 * state machine on phase_. Bytes from the wire go to the protocol peer, which hands back lines for
 * on_line to route by phase; text goes out through the peer into queue_wire and is written one
 * block at a time. Password and key checks answer later through on_checked, so their callbacks
 * test that the session still exists and still waits. The flags holds_line_ and
 * counted_logging_on_ see to it that the line and the log-on count are given back only once.
 */
#include "serve/session.h"

#include <algorithm>
#include <cctype>

#include <asio/post.hpp>

#include "common/transcript.h"
#include "serve/accounts/password_checker.h"
#include "serve/accounts/secret_text.h"
#include "serve/caller_address.h"
#include "serve/host_texts.h"
#include "serve/live_host.h"
#include "serve/ssh/ssh_peer.h"
#include "serve/telnet_peer.h"

namespace wgs {

namespace {

/* A dropped caller who does not take his last text within this is cut off
** all the same: the host never holds a connection for a caller it dropped. */
constexpr auto closing_time = std::chrono::seconds(5);

}  // namespace

// The peer needs handlers that reach the session, and the session needs the peer, so the handlers
// share a cell that is filled in last. No handler may run before that. The cell holds a plain
// pointer, because a shared one would make the session own itself through its peer.
std::shared_ptr<session> session::make(live_host& host, std::shared_ptr<caller_wire> wire) {
    /* The protocol side calls back into the session that owns it. */
    struct late_bound {
        session* to = nullptr;
    };
    auto bound = std::make_shared<late_bound>();
    caller_peer::handlers h{[bound](std::string_view bytes) { bound->to->queue_wire(bytes); },
                            [bound](std::string_view line, bool cut) { bound->to->on_line(line, cut); },
                            [bound] { bound->to->drop("flood", {}); }};
    const size_t longest = size_t(host.limits().line_bytes);
    std::unique_ptr<caller_peer> protocol;
    if (wire->authenticates())
        protocol = std::make_unique<ssh_peer>(longest, std::move(h), [w = wire.get()] { return w->has_terminal(); });
    else
        protocol = std::make_unique<telnet_peer>(longest, std::move(h));
    auto s = std::make_shared<session>(host, std::move(wire), std::move(protocol));
    bound->to = s.get();
    return s;
}

session::session(live_host& host, std::shared_ptr<caller_wire> wire, std::unique_ptr<caller_peer> protocol)
    : host_(host),
      wire_(std::move(wire)),
      protocol_(std::move(protocol)),
      peer_(wire_->remote()),
      logon_limit_(host.io()),
      idle_limit_(host.io()),
      closing_(host.io()) {
    // Balanced by connection_closed in close_now.
    host_.connection_opened(wire_->descriptors());
}

// Takes the line `channel` for this caller, counts him as logging on and starts the limit on his
// log-on time. The flags set here are what the ways out look at to know what must be given back.
void session::answer(uint16_t channel) {
    channel_ = channel;
    holds_line_ = true;
    counted_logging_on_ = true;
    host_.logging_on_changed(peer_.address(), +1);
    phase_ = phase::user_id;
    send(texts::greeting);
    // A wire that authenticates brings the user-ID with each try, so there is nothing to prompt
    // for.
    if (!wire_->authenticates()) send(texts::user_id_prompt);
    logon_limit_.expires_after(std::chrono::seconds(host_.limits().logon_seconds));
    logon_limit_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        // The phase is tested as well as the error, since a timer that has already expired can
        // still run its handler without an error after a cancel.
        if (!ec && self->logging_on()) self->drop("timeout", texts::too_slow);
    });
    // The session owns the wire, so shared pointers in the wire's callbacks would keep both alive
    // in a ring.
    std::weak_ptr<session> weak = weak_from_this();
    wire_->start({[weak](const char* bytes, size_t n) {
                      if (auto self = weak.lock()) self->received(bytes, n);
                  },
                  [weak] {
                      if (auto self = weak.lock()) self->connection_ended(lost_closed);
                  },
                  [weak] {
                      if (auto self = weak.lock()) self->connection_ended(lost_protocol);
                  },
                  [weak](std::string user_id, secret_text password, caller_wire::answer reply) {
                      // A try that comes after the session is gone is still answered, with a
                      // refusal.
                      if (auto self = weak.lock()) self->on_log_on_try(std::move(user_id), std::move(password), std::move(reply));
                      else reply(false);
                  },
                  [weak](const std::string& what) {
                      if (auto self = weak.lock()) self->on_refused(what);
                  },
                  [weak](std::string user_id, std::string key, bool signed_try, caller_wire::answer reply) {
                      if (auto self = weak.lock())
                          self->on_key_try(std::move(user_id), std::move(key), signed_try, std::move(reply));
                      else
                          reply(false);
                  }});
}

void session::on_refused(const std::string& what) {
    host_.step_clock();
    // Before he is online the user-ID is only a claim, so an empty one is reported.
    host_.refused_request(channel_, phase_ == phase::online ? user_id_ : std::string(), what);
}

// Sends a notice to a caller who gets no line. Neither holds_line_ nor the log-on count is set, so
// the close has nothing of the kind to give back.
void session::turn_away(std::string_view notice) {
    phase_ = phase::leaving;
    send(notice);
    finish_when_sent();
}

bool session::logging_on() const {
    // A running check counts as logging on, so the time limit from answer() covers it too.
    return phase_ == phase::user_id || phase_ == phase::password || phase_ == phase::checking;
}

void session::leave_logging_on() {
    // Several ways out come through here, some of them one after the other; only the first lowers
    // the count.
    if (!counted_logging_on_) return;
    counted_logging_on_ = false;
    host_.logging_on_changed(peer_.address(), -1);
    logon_limit_.cancel();
}

void session::connection_ended(std::string_view why) {
    if (phase_ == phase::closed) return;
    abandon_check();
    if (holds_line_) {
        host_.step_clock();
        // Cleared before the host is told, so that nothing called from there can report the same
        // loss again.
        holds_line_ = false;
        host_.lost(channel_, std::string(why));
    }
    close_now();
}

void session::received(const char* bytes, size_t size) {
    const auto now = std::chrono::steady_clock::now();
    if (flood_.add(now, size) > size_t(host_.limits().flood_bytes)) {
        drop("flood", {});
        return;
    }
    // Any input starts the idle time afresh, even part of a line.
    if (phase_ == phase::online) arm_idle();
    if (phase_ == phase::leaving) return;
    host_.step_clock();
    protocol_->receive(bytes, size);
}

void session::on_line(std::string_view line, bool cut) {
    switch (phase_) {
    case phase::user_id: on_user_id(line); break;
    case phase::password: on_password(line, cut); break;
    case phase::online: on_command(line); break;
    default: break;   /* typed ahead while a check runs, or on the way out */
    }
}

void session::on_user_id(std::string_view line) {
    if (line.empty()) {
        send(texts::user_id_prompt);
        return;
    }
    user_id_ = line;
    phase_ = phase::password;
    // The next line may be as long as a secret_text can hold, whatever the limit for other lines.
    // Echo stays off until on_password turns it on again.
    protocol_->longest_next_line(secret_text::capacity);
    protocol_->echo_off();
    send(texts::password_prompt);
}

// On false the session has already been dropped, so whoever asked must return at once and leave
// the phase alone.
bool session::still_welcome() {
    if (host_.may_call(peer_.address())) return true;
    drop("penalty", texts::penalised);
    return false;
}

void session::on_password(std::string_view line, bool cut) {
    /* A password longer than any account can have is wrong, not cut to
    ** fit; it is checked all the same, so that it takes as long. */
    secret_text password(line);
    if (cut) password.mark_overflowed();
    protocol_->echo_on();
    send("\n");
    /* Penalised since he called: his guess is never checked. */
    if (!still_welcome()) return;
    phase_ = phase::checking;
    // The ticket is kept so that the check can be withdrawn. An answer that arrives after the
    // phase has moved on is ignored.
    check_ticket_ = host_.check_password(user_id_, std::move(password), caller_source(),
                                         [weak = weak_from_this()](check_answer answer, accounts_seen seen) {
        if (auto self = weak.lock(); self && self->phase_ == phase::checking) self->on_checked(answer, seen);
    });
}

void session::on_log_on_try(std::string user_id, secret_text password, caller_wire::answer reply) {
    // check_try stores the offered user-ID in user_id_ before it runs this lambda.
    check_try(std::move(user_id), std::move(reply), false, [&](check_done done) {
        return host_.check_password(user_id_, std::move(password), caller_source(), std::move(done));
    });
}

void session::on_key_try(std::string user_id, std::string offered_key, bool signed_try, caller_wire::answer reply) {
    // An unsigned try only asks whether the key would do, so it is passed on as a probe.
    check_try(std::move(user_id), std::move(reply), !signed_try, [&](check_done done) {
        return host_.check_key(user_id_, std::move(offered_key), caller_source(), std::move(done));
    });
}

void session::check_try(std::string user_id, caller_wire::answer reply, bool probe,
                        const std::function<uint64_t(check_done)>& check) {
    // One try at a time: while a check runs, or once the log-on is over, a further try is refused
    // without touching the one in hand.
    if (phase_ != phase::user_id) {
        reply(false);
        return;
    }
    checking_probe_ = probe;
    host_.step_clock();
    user_id_ = std::move(user_id);
    // Stored before the penalty test: if that drops the caller, close_now finds the reply here and
    // answers it with false.
    log_on_reply_ = std::move(reply);
    if (!still_welcome()) return;
    phase_ = phase::checking;
    check_ticket_ = check([weak = weak_from_this()](check_answer answer, accounts_seen seen) {
        if (auto self = weak.lock(); self && self->phase_ == phase::checking) self->on_checked(answer, seen);
    });
}

std::string session::caller_source() const { return caller_text(caller_of(peer_.address())); }

void session::abandon_check() {
    if (phase_ != phase::checking) return;
    // Set first, so that an answer which still arrives finds the phase changed and is ignored.
    phase_ = phase::leaving;
    host_.withdraw_check(check_ticket_);
    host_.step_clock();
    /* A guess whose answer the caller did not wait for is still a guess. */
    host_.bad_logon(channel_, user_id_, peer_);
}

void session::on_checked(check_answer answer, const accounts_seen& seen) {
    // The check is over, so a drop from here on must not find the phase at checking: abandon_check
    // would withdraw it and report a bad log-on.
    phase_ = phase::user_id;
    host_.step_clock();
    /* Penalised while the check ran: its answer, right or wrong, is not his. */
    if (!still_welcome()) return;
    /* A key he only asked about and may log on with: his client signs
    ** with it next, and that try logs him on. */
    if (checking_probe_ && answer == check_answer::right) {
        // Emptied before it is called, so that a next try made from within the call can store its
        // own reply.
        std::exchange(log_on_reply_, nullptr)(true);
        return;
    }
    /* An SSH caller hears the answer from his client, which asks again;
    ** after his last try the connection goes first, so that it does not. */
    const auto reply = std::exchange(log_on_reply_, nullptr);
    // With a limit of 3 and 2 failures so far, a wrong answer is the last try (2 + 1 >= 3), and
    // its reply is held back until after the drop below.
    const bool last_try = answer == check_answer::wrong && failures_ + 1 >= host_.limits().failures;
    if (reply && !last_try) reply(answer == check_answer::right);
    const bool prompts = !wire_->authenticates();
    // Busy is no verdict on the guess, so failures_ stays as it is and no bad log-on is reported.
    if (answer == check_answer::busy) {
        send(texts::checker_busy);
        if (prompts) send(texts::user_id_prompt);
        return;
    }
    if (answer == check_answer::wrong) {
        host_.bad_logon(channel_, user_id_, peer_);
        if (++failures_ >= host_.limits().failures) {
            // Where the wire authenticates, the empty notice closes the connection within this
            // call, so the reply after it finds the wire already closed.
            drop("failures", prompts ? texts::wrong : std::string_view{});
            if (reply) reply(false);
            return;
        }
        if (prompts) {
            send(texts::wrong);
            send(texts::user_id_prompt);
        }
        return;
    }
    leave_logging_on();
    phase_ = phase::online;
    if (!host_.log_on(channel_, user_id_, seen)) return;   /* refused: the runtime freed the line */
    arm_idle();
    send(texts::prompt);
    // From here deliver() knows that a text would land on the prompt's line.
    at_prompt_ = true;
}

void session::on_command(std::string_view line) {
    at_prompt_ = false;
    const size_t start = line.find_first_not_of(' ');
    // The first word only: in "  WHO now" it starts at 2 and the next space is at 5, which gives
    // "WHO". Without a further space the length is huge and substr stops at the end of the line.
    std::string word(start == std::string_view::npos ? "" : line.substr(start, line.find(' ', start) - start));
    // Through unsigned char, because tolower is undefined for negative values, which bytes above
    // 127 may be as plain char.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (word.empty()) {
    } else if (word == "who") {
        send(host_.who());
    } else if (word == "time") {
        send(host_.time());
    } else if (word == "help") {
        send(texts::help);
    } else if (word == "bye") {
        send(texts::goodbye);
        phase_ = phase::leaving;
        // Given up before log_off, so that the close which follows does not count as a lost
        // connection.
        holds_line_ = false;
        host_.log_off(channel_, user_id_);
        finish_when_sent();
        return;
    } else {
        send(texts::unknown_command);
    }
    if (phase_ != phase::online) return;
    send(texts::prompt);
    at_prompt_ = true;
}

void session::hang_up(std::string_view notice) { drop(lost_sysop, notice); }

void session::tell(std::string_view text) {
    send(text);
    if (phase_ == phase::online) send(texts::prompt);
}

// Ends the call from the host's side and reports the line lost if he still held one. An empty
// notice closes at once, and output still queued is thrown away; with a notice the queue is sent
// first, within closing_time.
void session::drop(std::string_view why, std::string_view notice) {
    if (phase_ == phase::closed || phase_ == phase::leaving) return;
    // Must come before the phase is set to leaving, since it acts only while the phase is
    // checking.
    abandon_check();
    leave_logging_on();
    idle_limit_.cancel();
    phase_ = phase::leaving;
    if (holds_line_) {
        holds_line_ = false;
        host_.step_clock();
        host_.lost(channel_, std::string(why));
    }
    if (notice.empty()) {
        close_now();
        return;
    }
    send(notice);
    finish_when_sent();
}

void session::arm_idle() {
    // Setting a new time cancels the earlier wait, whose handler then gets an error and does
    // nothing.
    idle_limit_.expires_after(std::chrono::seconds(host_.limits().idle_seconds));
    idle_limit_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
        if (auto self = weak.lock(); self && !ec && self->phase_ == phase::online) self->drop("idle", texts::idle);
    });
}

/* A text that comes while he sits at the prompt goes on a line of its
** own, and the prompt comes back after it once the runtime's call is over
** (a call may send him several). */
void session::deliver(std::string_view module_text) {
    // prompt_due_ allows one line break and one posted prompt for a batch: two texts in one call
    // give a line break, both texts, then the prompt.
    if (at_prompt_ && !prompt_due_) {
        prompt_due_ = true;
        send("\n");
        asio::post(host_.io(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->prompt_again();
        });
    }
    send(module_text);
}

void session::prompt_again() {
    prompt_due_ = false;
    if (phase_ != phase::online || !at_prompt_) return;
    send(texts::prompt);
    // What he had typed of an unfinished line is shown again after the new prompt.
    send(protocol_->typed());
}

// For a line the runtime has already taken back, so lost() is not called. Unlike abandon_check, it
// withdraws a running check without reporting a bad log-on.
void session::line_freed() {
    if (phase_ == phase::checking) host_.withdraw_check(check_ticket_);
    holds_line_ = false;
    leave_logging_on();
    idle_limit_.cancel();
    if (phase_ == phase::closed) return;
    phase_ = phase::leaving;
    finish_when_sent();
}

void session::going_down() {
    if (phase_ == phase::closed) return;
    holds_line_ = false;
    leave_logging_on();
    idle_limit_.cancel();
    // A caller already on his way out has had his last text and gets no second one.
    if (phase_ != phase::leaving) send(texts::going_down);
    phase_ = phase::leaving;
    finish_when_sent();
}

void session::send(std::string_view text) {
    if (phase_ == phase::closed || overflowed_) return;
    protocol_->send_text(text);
}

void session::queue_wire(std::string_view bytes) {
    if (phase_ == phase::closed || overflowed_) return;
    // The block being written counts too: with a limit of 1000, 600 in writing and 300 queued, 100
    // more bytes fit and 101 do not.
    if (queued_.size() + sending_.size() + bytes.size() > size_t(host_.limits().output_bytes)) {
        /* A caller who never reads: dropped once the runtime call that
        ** wrote to him is over. */
        overflowed_ = true;
        asio::post(host_.io(), [self = shared_from_this()] {
            self->overflowed_ = false;
            self->queued_.clear();
            self->drop("output", {});
        });
        return;
    }
    queued_ += bytes;
    /* Whatever one handler sends goes out in one write. */
    if (writing_ || write_posted_) return;
    write_posted_ = true;
    asio::post(host_.io(), [self = shared_from_this()] {
        self->write_posted_ = false;
        self->write_more();
    });
}

void session::write_more() {
    if (writing_ || queued_.empty() || phase_ == phase::closed) return;
    writing_ = true;
    // New text gathers in queued_ while sending_ is left alone until the write has ended.
    sending_.swap(queued_);
    queued_.clear();
    wire_->write(sending_, [self = shared_from_this()](bool sent) {
        self->writing_ = false;
        if (self->phase_ == phase::closed) return;
        self->sending_.clear();
        if (!sent) {
            self->queued_.clear();
            if (self->phase_ == phase::leaving) self->close_now();
            return;   /* the read side sees the connection go */
        }
        // Text that came during the write goes out next; a leaving caller is closed only when none
        // is left.
        if (!self->queued_.empty()) self->write_more();
        else if (self->phase_ == phase::leaving) self->close_now();
    });
}

// Closes now if nothing is on its way out. Otherwise the end of the last write closes, with the
// timer as the upper bound.
void session::finish_when_sent() {
    if (!writing_ && !write_posted_ && queued_.empty()) {
        close_now();
        return;
    }
    // A second call must not start the time again.
    if (closing_armed_) return;
    closing_armed_ = true;
    closing_.expires_after(closing_time);
    closing_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->close_now();
    });
}

void session::close_now() {
    if (phase_ == phase::closed) return;
    if (phase_ == phase::checking) host_.withdraw_check(check_ticket_);
    leave_logging_on();
    // Set before the wire is closed, so that a write or read callback which this sets off finds
    // the session closed and does nothing.
    phase_ = phase::closed;
    logon_limit_.cancel();
    idle_limit_.cancel();
    closing_.cancel();
    /* Closed first: an SSH try refused now ends the connection, not asks again. */
    wire_->close();
    if (const auto reply = std::exchange(log_on_reply_, nullptr)) reply(false);
    host_.connection_closed(wire_->descriptors());
    // Comes last, as the host may give up its share of the session here; no member should be used
    // after it.
    host_.session_ended(this);
}

}  // namespace wgs
