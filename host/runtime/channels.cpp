/*
** The channel table: a channel record and an account record per index,
** and the host's own note of who holds each line. The status word is the
** module's to read and the scenario's to set; who is on-line is decided by
** the phase alone.
*/
#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const char* const answering_user = "(logging on)";
const int16_t weight_cap = 32767;
const clock_seconds never = runtime::weight_clock::never;

channel_slot& slot_of_number(uint16_t channel_number) { return state().channels[index_of_number(channel_number)]; }

channel_slot& online_slot(uint16_t channel_number, const char* command) {
    channel_slot& s = slot_of_number(channel_number);
    if (s.phase != line_phase::online)
        throw bad_input(fmt::format("{}: no user is on-line at channel {}", command, channel_number));
    return s;
}

}  // namespace

int16_t index_of_number(uint16_t channel_number) {
    const auto& numbers = state().numbers;
    const auto it = std::find(numbers.begin(), numbers.end(), channel_number);
    if (it == numbers.end()) throw bad_input(fmt::format("there is no channel {}", channel_number));
    return static_cast<int16_t>(it - numbers.begin());
}

void occupy(int16_t index, account_entry& account) {
    runtime& r = state();
    channel_slot& s = r.channels[index];
    s = channel_slot{};
    s.account = record_of(account);
    s.entry = &account;
    account.line = index;
    s.phase = line_phase::online;
    s.record.status = 2;
    s.logon_time = r.clock;
    r.weight_due[index] = {r.clock + 60, r.clock};
}

void free_channel(int16_t index) {
    runtime& r = state();
    channel_slot& s = r.channels[index];
    if (s.entry && s.entry->line == index) s.entry->line = -1;
    s = channel_slot{};
    r.weight_due[index].due = never;
}

/* A line taken or pinned since the last refresh has its weight already.
** Which lines are due at a clock move is as good as random, so a test and
** branch on each would often be mispredicted: the due ones of a block are
** listed without a branch, and then only they are written. */
void refresh_weights() {
    runtime& r = state();
    if (r.weights_at == r.clock) return;
    const clock_seconds now = r.clock;
    r.weights_at = now;
    constexpr size_t block = 64;
    std::array<size_t, block> due;
    for (size_t first = 0; first < r.weight_due.size(); first += block) {
        const size_t end = std::min(r.weight_due.size(), first + block);
        size_t count = 0;
        for (size_t i = first; i < end; i++) {
            due[count] = i;
            count += r.weight_due[i].due <= now ? 1 : 0;
        }
        for (size_t k = 0; k < count; k++) {
            runtime::weight_clock& w = r.weight_due[due[k]];
            const auto weight = static_cast<int16_t>(std::min<clock_seconds>(weight_cap, (now - w.logon) / 60));
            r.channels[due[k]].record.weight = weight;
            w.due = weight < weight_cap ? w.logon + 60 * (weight + 1) : never;
        }
    }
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
    state().weight_due[index_of_number(channel_number)].due = never;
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
