/*
** Log-on, log-off and disconnection, in the host's order. A hang_up only
** marks the channel: the host acts on it once the module routine that asked
** has returned, so that routine can finish with the user it disconnects.
*/
#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

// The index is the host's own position for a channel; the event carries the matching number from
// the runtime's table instead.
event channel_event(event_type type, int16_t index, std::string_view user) {
    event e = new_event(type);
    e.channel = state().numbers[index];
    e.user = user;
    return e;
}

void refuse(int16_t index, std::string_view user, const char* by, std::string why = {}) {
    event e = channel_event(event_type::refused, index, user);
    e.by = by;
    e.why = std::move(why);
    emit(std::move(e));
}

/* The user has gone: whatever the departure routines leave for him is dropped. */
void depart(int16_t index) {
    runtime& r = state();
    // Set here too because a log-off or a lost line gets here without a hang_up. While it is set,
    // a departure routine that hangs up this same channel adds nothing to the queue.
    r.channels[index].disconnecting = true;
    const user_context saved = save_context();
    for (const auto& m : r.modules)
        if (m.descriptor->slot6) {
            serve(index);
            call_module(slot_name(6, m), m.descriptor->slot6);
            discard_leftovers();
        }
    for (const auto& [hook, name] : r.logoff_hooks) {
        serve(index);
        call_module(name, hook);
        discard_leftovers();
    }
    // The slot is freed only after the last hook, since every routine above is still served as
    // this user.
    free_channel(index);
    restore_context(saved);
}

/* A refused log-on has no disconnection, whatever the module asked. */
void forget_hangup(int16_t index) {
    auto& queue = state().hangups;
    // Only this channel's entries go. Hang-ups the vector asked for on other channels stay queued
    // for act_on_hangups.
    std::erase(queue, index);
}

bool admitted_by_vector(int16_t index) {
    serve(index);
    const int16_t admitted = call_module("log-on vector", [&] { return logon_vector(index, state().numbers[index]); });
    // Delivered whatever the answer, so a refused user still gets what the vector composed. This
    // has to come before the channel is freed, because nothing is sent to a free channel.
    deliver_leftovers(index);
    return admitted != 0;
}

// A hang_up by one module does not stop the round: the modules after it still run, and the
// disconnection waits until the log-on has been reported.
void run_logon_routines(int16_t index) {
    runtime& r = state();
    for (const auto& m : r.modules)
        if (m.descriptor->slot1) {
            serve(index);
            call_module(slot_name(1, m), m.descriptor->slot1);
            deliver_leftovers(index);
        }
}

void run_logon_hooks(int16_t index) {
    runtime& r = state();
    for (const auto& [hook, name] : r.logon_hooks) {
        serve(index);
        call_module(name, hook);
        deliver_leftovers(index);
    }
}


}  // namespace

// Departure routines may hang up further channels, and those join the back of the queue this loop
// is draining. If channel 3's departure hangs up channel 5, the queue goes from [3] to empty to
// [5], and both are gone on return.
void act_on_hangups() {
    runtime& r = state();
    while (!r.hangups.empty()) {
        const int16_t index = r.hangups.front();
        r.hangups.pop_front();
        const channel_slot& s = r.channels[index];
        // An entry is dropped without an event unless its channel is still on-line and still
        // marked.
        if (s.phase != line_phase::online || !s.disconnecting) continue;
        emit(channel_event(event_type::hangup, index, user_id_of(r.channels[index].account)));
        depart(index);
    }
}

account_entry& host_account(const std::string& user_id) {
    require_running();
    check_user_id(user_id);
    return account_for(user_id);
}

const std::string& host_user_id(const account_entry& user) { return user.user_id; }

void host_logon(const std::string& user_id, uint16_t channel_number) {
    host_logon(host_account(user_id), channel_number);
}

void host_logon(account_entry& account, uint16_t channel_number) {
    require_running();
    runtime& r = state();
    const std::string& user_id = account.user_id;
    const int16_t index = index_of_number(channel_number);
    if (r.channels[index].phase == line_phase::online)
        throw bad_input(fmt::format("logon: channel {} is busy", channel_number));

    // A line of 0 or more is the channel index the account already occupies; a negative one means
    // off-line. The second log-on is refused before any module code runs, and the first session is
    // left alone.
    if (account.line >= 0) {
        free_channel(index);
        refuse(index, user_id, "host", fmt::format("already on-line at channel {}", r.numbers[account.line]));
        return;
    }

    const user_context saved = save_context();
    occupy(index, account);
    refresh_weights();
    serve(index);
    // The two kinds of log-on share no routines: a gateway user skips the vector and the modules'
    // slot 1 and meets only the log-on hooks, which an ordinary user never reaches.
    if (!(current_flags & FLAG_GATEWAY)) {
        if (!admitted_by_vector(index)) {
            refuse(index, user_id, "vector");
            forget_hangup(index);
            free_channel(index);
            act_on_hangups();
            restore_context(saved);
            return;
        }
        run_logon_routines(index);
    } else {
        run_logon_hooks(index);
    }
    // Reported before the queue is drained, so a user hung up by a log-on routine shows as logon
    // and then hangup.
    emit(channel_event(event_type::logon, index, user_id));
    act_on_hangups();
    restore_context(saved);
}

void host_logoff(const std::string& user_id) {
    require_running();
    auto& entries = state().entry_of;
    const auto it = entries.find(user_id);
    // An unknown id and a known user who is off-line get the same error.
    if (it == entries.end() || it->second->line < 0) throw bad_input(fmt::format("logoff: {} is not on-line", user_id));
    host_logoff(*it->second);
}

void host_logoff(account_entry& account) {
    require_running();
    const int16_t index = account.line;
    const std::string& user_id = account.user_id;
    if (index < 0) throw bad_input(fmt::format("logoff: {} is not on-line", user_id));
    // Emitted while the user still holds the channel; depart frees it.
    emit(channel_event(event_type::logoff, index, user_id));
    depart(index);
    act_on_hangups();
}

void host_lost(uint16_t channel_number, const std::string& why) {
    require_running();
    runtime& r = state();
    const int16_t index = index_of_number(channel_number);
    const channel_slot& s = r.channels[index];
    if (s.phase == line_phase::free)
        throw bad_input(fmt::format("lost: no caller is at channel {}", channel_number));
    // A caller can hold a channel before being on-line. Losing one is reported with an empty user,
    // and the channel is freed without running any departure routine.
    const bool online = s.phase == line_phase::online;
    event e = channel_event(event_type::lost, index, online ? user_id_of(s.account) : "");
    e.why = why;
    emit(std::move(e));
    if (!online) {
        free_channel(index);
        return;
    }
    depart(index);
    act_on_hangups();
}

}  // namespace wgs

/* A second hang_up of a channel already on its way out does nothing. */
void hang_up(int16_t channel_index) {
    wgs::trace("hang_up");
    wgs::channel_slot* s = wgs::slot_at(channel_index);
    if (!s || s->phase != wgs::line_phase::online || s->disconnecting) return;
    s->disconnecting = true;
    // Queued in the order asked; act_on_hangups takes from the front.
    wgs::state().hangups.push_back(channel_index);
}
