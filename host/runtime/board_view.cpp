/*
** The board as a host program shows it: who holds each line and since when,
** read from the host's own notes rather than the status words modules set.
*/
#include "runtime/runtime_internal.h"

namespace wgs {

std::vector<line_view> host_board_view() {
    const runtime& r = state();
    std::vector<line_view> lines;
    lines.reserve(r.channels.size());
    for (size_t i = 0; i < r.channels.size(); i++) {
        const channel_slot& s = r.channels[i];
        line_view v{r.numbers[i], line_state::free, s.record.status, {}, 0, {}, 0};
        if (s.phase == line_phase::answering) v.state = line_state::logging_on;
        if (s.phase == line_phase::online) {
            v.state = line_state::online;
            v.user_id = user_id_of(s.account);
            v.logon_time = s.logon_time;
            v.flags = s.account.flags;
            if (const auto it = r.accounts.find(v.user_id); it != r.accounts.end()) v.keys = it->second.keys;
        }
        lines.push_back(std::move(v));
    }
    return lines;
}

}  // namespace wgs
