/*
 * Carries out the sysop's actions on a running board and gives each result back as text. An action
 * checks its target first, then steps the host's clock, writes the audit line and transcript event
 * through one shared routine, and builds its answer. Work on the account store takes a longer
 * path: one function runs on the store's worker, a second goes back to the host thread to record
 * and word the answer, and the reply gets that or a fault. A reload also compares the board file
 * with the running settings, applies the limits it can and names the rest.
 */
#include "serve/sysop_actions.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/visible_text.h"
#include "delays/delay_records.h"
#include "serve/accounts/account_store.h"
#include "serve/accounts/store_worker.h"
#include "serve/live_host.h"
#include "serve/session.h"
#include "status_page/board_status.h"
#include "status_page/snapshot_json.h"

namespace wgs {

namespace {

constexpr std::string_view hung_up_notice = "\nThe sysop has ended your call. Goodbye.\n";
// Serves two cases in use_store(): the store stayed locked, or its worker did not take the job.
constexpr std::string_view busy_store = "the account store is busy (locked by another program): try again";

/* A sysop's text reaches a terminal as text: a control byte he pasted
** cannot move the caller's cursor or ring his bell. */
std::string from_sysop(const std::string& text) { return fmt::format("\nFrom the sysop: {}\n", visible(text)); }

// Hours are not wrapped into days: 3725 seconds give 1:02:05 and 90000 give 25:00:00.
std::string on_line_time(int64_t seconds) {
    return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string keys_text(const std::vector<std::string>& keys) {
    return keys.empty() ? "-" : fmt::format("{}", fmt::join(keys, ","));
}

/* Where a table stands in the file is no setting of it. */
bool same_listeners(const std::vector<listen_group>& a, const std::vector<listen_group>& b) {
    // The four-iterator form makes lists of different length unequal instead of reading past the
    // shorter one. Tables are compared pairwise, so the same tables in another order count as a
    // change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const listen_group& x, const listen_group& y) {
        return x.host == y.host && x.port == y.port && x.channels == y.channels;
    });
}

bool same_page(const std::optional<http_page>& a, const std::optional<http_page>& b) {
    // With either page absent, they match only if both are; past this line both can be
    // dereferenced.
    if (!a || !b) return !a && !b;
    return a->host == b->host && a->port == b->port && a->token_file == b->token_file;
}

/* What a reload cannot take without a restart: the module reads its
** options and lines once, and the lines and the page are open. */
std::vector<std::string> needs_restart(const board_config& running, const board_config& read) {
    std::vector<std::string> changed;
    if (running.channels != read.channels) changed.push_back("channels");
    if (!same_listeners(running.listens, read.listens)) changed.push_back("[[listen]]");
    if (running.option_file != read.option_file) changed.push_back("option_file");
    if (running.option_overrides != read.option_overrides) changed.push_back("[options]");
    if (running.modules != read.modules) changed.push_back("modules");
    if (running.daily_at != read.daily_at) changed.push_back("daily_at");
    if (running.clock != read.clock || running.rate != read.rate) changed.push_back("clock");
    if (!same_page(running.http, read.http)) changed.push_back("[http]");
    return changed;
}

}  // namespace

// A negative channel means the action belongs to no line, and an empty user leaves the User-ID
// out. Channel 3, user A, sysop B and text "hi" give "Channel 3, User-ID: A, by B: hi".
void sysop_actions::record(const std::string& command, int channel, const std::string& user, const std::string& by,
                           const std::string& text) {
    const std::string line = channel < 0 ? "" : fmt::format("Channel {}, ", channel);
    const std::string whose = user.empty() ? "" : fmt::format("User-ID: {}, ", visible(user));
    host_write_audit(fmt::format("wgserver sysop {}", command),
                     fmt::format("{}{}by {}{}", line, whose, visible(by), text.empty() ? "" : ": " + visible(text)));
    // The event takes the strings as they came; only the audit line passes them through visible().
    event e{};
    e.type = event_type::sysop;
    e.command = command;
    e.channel = channel;
    e.user = user;
    e.by = by;
    e.text = text;
    host_report(std::move(e));
    host_.changed();
}

// Returns the channel it checked, so that a caller can wrap it round the argument of holder() and
// never look up a number that is not a line.
uint16_t sysop_actions::line_of_the_board(uint16_t channel) const {
    if (!host_.is_line(channel))
        throw bad_input(fmt::format("LINE: expected a channel number of the board, found {}", channel));
    return channel;
}

std::string sysop_actions::who() const {
    const auto rows = host_.status().snapshot().lines;
    const auto lines = host_board_view();
    std::string table = fmt::format("{:<6} {:<10} {:<29} {:<20} {:<9} {}\n", "LINE", "STATE", "USER-ID", "KEYS",
                                    "ON-LINE", "WARNED");
    // The two lists are matched by position, and the loop stops at the shorter one. The state
    // column comes from the snapshot, while the board view decides whether the caller's columns
    // are filled or show "-".
    for (size_t i = 0; i < rows.size() && i < lines.size(); i++) {
        const auto& r = rows[i];
        const bool on = lines[i].state == line_state::online;
        table += fmt::format("{:<6} {:<10} {:<29} {:<20} {:<9} {}\n", r.number, status::state_name(r.state),
                             on ? visible(r.user) : "-", on ? keys_text(lines[i].keys) : "-",
                             on ? on_line_time(r.online_seconds) : "-", r.warned ? "yes" : "-");
    }
    // Drops the last newline; the heading ends in one, so the table is never empty here.
    table.pop_back();
    return table;
}

std::string sysop_actions::status() const { return status::snapshot_json(host_.status().snapshot()); }

std::string sysop_actions::hang_up(uint16_t channel, const std::optional<std::string>& text, const std::string& by) {
    session* s = host_.holder(line_of_the_board(channel));
    if (!s) throw bad_input(fmt::format("LINE: line {} has no caller", channel));
    // Copied because the answer is worded after the session has been hung up. It may be empty,
    // since a line can be held by a caller without a user-ID; the answer then names the line
    // alone.
    const std::string user = s->user_id();
    host_.step_clock();
    record("hangup", channel, user, by, text.value_or(""));
    s->hang_up(text ? fmt::format("\n{}\n", visible(*text)) : std::string(hung_up_notice));
    return user.empty() ? fmt::format("line {}: hung up", channel) : fmt::format("line {}: hung up {}", channel, visible(user));
}

std::string sysop_actions::send(uint16_t channel, const std::string& text, const std::string& by) {
    session* s = host_.holder(line_of_the_board(channel));
    // Stricter than hang_up(), which takes any holder of the line: here the caller must also be
    // on-line.
    if (!s || !s->online()) throw bad_input(fmt::format("LINE: line {} has no caller on-line", channel));
    host_.step_clock();
    record("send", channel, s->user_id(), by, text);
    s->tell(from_sysop(text));
    return fmt::format("line {}: sent to {}", channel, visible(s->user_id()));
}

std::string sysop_actions::broadcast(const std::string& text, const std::string& by) {
    const auto callers = host_.online_callers();
    host_.step_clock();
    // Recorded even when nobody is on-line; the answer is then "sent to 0 callers on-line".
    record("broadcast", -1, "", by, text);
    for (session* s : callers) s->tell(from_sysop(text));
    return fmt::format("sent to {} caller{} on-line", callers.size(), callers.size() == 1 ? "" : "s");
}

std::string sysop_actions::lift(const std::string& user_id, const std::string& by) {
    host_.step_clock();
    const board_setup& setup = host_.setup();
    // The writer adds the sysop's name to each audit detail. It holds references to this call's
    // arguments, so it must not outlive the call. If lift_delay() throws, neither the board action
    // nor the record below happens.
    const std::string answer = lift_delay({setup.data_dir, setup.modules_dir}, user_id, [&]() -> audit_writer {
        return [&](const std::string& title, const std::string& detail) {
            host_write_audit(title, fmt::format("{}, by {}", detail, visible(by)));
        };
    });
    host_.act({board_action_kind::lift, 0, -1, user_id, {}, {}, std::nullopt});
    record("lift", -1, user_id, by, "");
    return answer;
}

void sysop_actions::use_store(std::function<void(account_store&)> work, std::function<std::string()> done,
                              const action_reply& reply) {
    /* What the host thread holds (the reply keeps the sysop's connection)
    ** goes back to it whole, to be let go there. */
    const bool queued = host_.store().ask([work = std::move(work), done = std::move(done),
                                           reply](account_store& store) mutable {
        // Stays empty when the work succeeds. A fault crosses to the host thread as text, to be
        // answered there.
        std::optional<std::string> fault;
        try {
            work(store);
        } catch (const store_busy&) {
            fault = busy_store;
        } catch (const bad_input& e) {
            fault = e.what();
        }
        return std::function<void()>([fault = std::move(fault), done = std::move(done), reply = std::move(reply)] {
            if (fault) return reply(false, *fault);
            /* The board may have gone down meanwhile. */
            std::string answer;
            try {
                answer = done();
            } catch (const bad_input& e) {
                return reply(false, e.what());
            }
            // Outside the try, so that a bad_input thrown by the reply itself cannot cause a
            // second reply.
            reply(true, answer);
        });
    });
    // Here the answer comes at once, before use_store() returns.
    if (!queued) reply(false, std::string(busy_store));
}

void sysop_actions::lock(const std::string& user_id, bool locked, const std::string& by, const action_reply& reply) {
    // Runs on the worker, so it captures copies and not the host's objects. The lock is recorded
    // in the second function, which leaves a failed store change out of the audit.
    use_store([user_id, locked](account_store& store) { store.set_locked(user_id, locked); },
              [this, user_id, locked, by] {
                  host_.step_clock();
                  record(locked ? "lock" : "unlock", -1, user_id, by, "");
                  const auto online = host_.online_line_of(user_id);
                  if (locked && online)
                      return fmt::format("{}: locked; on-line at line {}, where he stays until hung up",
                                         visible(user_id), *online);
                  return fmt::format("{}: {}", visible(user_id), locked ? "locked" : "unlocked");
              },
              reply);
}

void sysop_actions::reload(const std::string& by, const action_reply& reply) {
    // Read before the store is asked: whatever this throws leaves reload() directly, with no reply
    // called and no job queued.
    std::optional<board_config> read =
        host_.board_file() ? std::optional(read_board_file(*host_.board_file())) : std::nullopt;
    // Shared by both functions: the worker fills it, and the host thread reads it once that work
    // is over.
    auto seen = std::make_shared<accounts_seen>();
    use_store([seen](account_store& store) { *seen = store.accounts_now(); },
              [this, seen, read = std::move(read), by] {
                  host_.step_clock();
                  const int changes = host_.take_accounts(*seen);
                  std::string answer = fmt::format("reloaded: {} account{} changed", changes, changes == 1 ? "" : "s");
                  if (read) answer += take_limits(*read);
                  record("reload", -1, "", by, answer);
                  return answer;
              },
              reply);
}

std::string sysop_actions::take_limits(const board_config& read) {
    std::string answer;
    auto later = needs_restart(host_.board(), read);
    /* The penalties' rules are read once by the guard that keeps them. */
    security_limits taken = read.limits;
    const security_limits& running = host_.limits();
    if (taken.penalty_failures != running.penalty_failures || taken.penalty_window != running.penalty_window ||
        taken.penalty_seconds != running.penalty_seconds || taken.exempt_addresses != running.exempt_addresses)
        later.push_back("[limits] penalty_failures, penalty_window, penalty_seconds, exempt_addresses");
    // The four penalty settings go back to their running values, so the comparison below sees only
    // the limits that can change now. If the file alters penalty_seconds alone, from 60 to 90, it
    // is listed for a restart and set_limits() is not called.
    taken.penalty_failures = running.penalty_failures;
    taken.penalty_window = running.penalty_window;
    taken.penalty_seconds = running.penalty_seconds;
    taken.exempt_addresses = running.exempt_addresses;
    if (taken != running) {
        host_.set_limits(taken);
        answer += ", [limits] taken";
    }
    if (!later.empty())
        answer += fmt::format("; {} changed in {}: they take a restart", fmt::join(later, ", "), read.label);
    return answer;
}

}  // namespace wgs
