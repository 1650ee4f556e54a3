/*
** The channel table: a channel record and an account record per index,
** and the host's own note of who holds each line. The status word is the
** module's to read and the scenario's to set; who is on-line is decided by
** the phase alone.
*/
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const char* const answering_user = "(logging on)";
const int16_t weight_cap = 32767;

channel_slot& slot_of_number(uint16_t channel_number) { return state().channels[index_of_number(channel_number)]; }

channel_slot& online_slot(uint16_t channel_number, const char* command) {
    channel_slot& s = slot_of_number(channel_number);
    if (s.phase != line_phase::online)
        throw bad_input(fmt::format("{}: no user is on-line at channel {}", command, channel_number));
    return s;
}

}  // namespace

int16_t index_of_number(uint16_t channel_number) {
    const auto& by_number = state().index_by_number;
    const int16_t index = channel_number < by_number.size() ? by_number[channel_number] : -1;
    if (index < 0) throw bad_input(fmt::format("there is no channel {}", channel_number));
    return index;
}

void occupy(int16_t index, account_entry& account) {
    runtime& r = state();
    channel_slot& s = r.channels[index];
    s = channel_slot{};
    fill_record(s.account, account);
    s.entry = &account;
    account.line = index;
    s.phase = line_phase::online;
    s.record.status = 2;
    s.logon_time = r.clock;
    r.growing.add(index, r.clock);
}

void free_channel(int16_t index) {
    runtime& r = state();
    channel_slot& s = r.channels[index];
    if (s.entry && s.entry->line == index) s.entry->line = -1;
    s = channel_slot{};
    r.growing.remove(index);
}

/* Weights as the clock reads now. A line taken at this clock has its weight
** of 0 already, so a second refresh at one clock has nothing to do. */
void refresh_weights() {
    runtime& r = state();
    const clock_seconds now = r.clock;
    if (r.weights_at == now) return;
    const clock_seconds from = r.weights_at.value_or(now - weight_wheel::seconds);
    r.weights_at = now;
    r.growing.for_each_passed(from, now, [&](int16_t index, clock_seconds logon) {
        const auto weight = static_cast<int16_t>(std::min<clock_seconds>((now - logon) / 60, weight_cap));
        r.channels[static_cast<size_t>(index)].record.weight = weight;
        if (weight == weight_cap) r.growing.remove(index);
    });
}

void host_connect(uint16_t channel_number) {
    require_running();
    channel_slot& s = slot_of_number(channel_number);
    if (s.phase != line_phase::free)
        throw bad_input(fmt::format("connect: channel {} is not free", channel_number));
    s.phase = line_phase::answering;
    s.record.status = 1;
    std::strcpy(s.account.user_id, answering_user);
}

void host_drop(uint16_t channel_number) {
    require_running();
    const int16_t index = index_of_number(channel_number);
    if (state().channels[index].phase != line_phase::answering)
        throw bad_input(fmt::format("drop: no caller is logging on at channel {}", channel_number));
    free_channel(index);
}

void host_set_status(uint16_t channel_number, uint16_t status) {
    require_running();
    online_slot(channel_number, "status").record.status = status;
}

void host_pin_weight(uint16_t channel_number, int16_t weight) {
    require_running();
    channel_slot& s = online_slot(channel_number, "weight");
    s.record.weight = weight;
    state().growing.remove(index_of_number(channel_number));
}

}  // namespace wgs

channel_record* channel_record_of(int16_t index) {
    wgs::trace("channel_record_of");
    if (wgs::channel_slot* s = wgs::slot_at(index)) return &s->record;
    return nullptr;
}

account_record* account_of(int16_t index) {
    wgs::trace("account_of");
    if (wgs::channel_slot* s = wgs::slot_at(index)) return &s->account;
    return nullptr;
}
