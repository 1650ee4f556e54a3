#include "simulate/simulation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "simulate/four_ary_heap.h"
#include "simulate/sampling.h"
#include "common/civil_clock.h"
#include "common/transcript.h"
#include "common/working_directory_kept.h"

namespace sim {

namespace {

const char* const module_name = "QUELLANS";
const int warning_message = 35;
/* A recording names the listener a blocked call came to. */
const char* const simulated_listener = "simulated";

/* Stream numbers: one set per group, so that a group's calls and their
** lengths are the same draws with and without the module. */
enum stream_kind : uint64_t { arrival_stream, length_stream, pick_stream, streams_per_group };
const uint64_t callback_stream = UINT64_MAX;

class engine {
public:
    engine(const traffic_model& m, const board_facts& b, const run_settings& s);
    run_tally run();

private:
    enum class due_kind : uint8_t { arrival, departure, callback };
    struct due {
        int64_t at;
        uint64_t sequence;
        due_kind kind;
        int id;                  /* group, channel index or account */
        uint32_t generation;     /* the channel's occupancy, or the account's chain */
    };
    struct earlier {
        bool operator()(const due& a, const due& b) const {
            return a.at != b.at ? a.at < b.at : a.sequence < b.sequence;
        }
    };
    struct account {
        int group;
        int channel = -1;
        wgs::account_entry* host = nullptr;   /* once the host has started */
        int64_t bumped_at = -1;   /* while he means to call back */
        uint32_t chain = 0;       /* the call-backs of his latest bump */
    };

    void schedule(int64_t at, due_kind kind, int id, uint32_t generation = 0);
    void on_event(const wgs::event& e);
    void arrive(int group);
    void call_back(int account, uint32_t chain);
    bool place_call(int account, double seconds);
    void try_again_later(int account, int64_t at);
    void move_clock(int64_t at);
    void set_busy(int channel, int account, int64_t at);
    void count_time(int64_t until);
    int slot_at(int64_t us) const { return slot_of_hour(int((us / us_per_hour) % 24)); }
    int64_t us_of(wgs::clock_seconds t) const { return (t - m_.start) * us_per_second; }
    int account_of(const wgs::event& e) const;
    void tell(wgs::board_action_kind kind, int channel = -1, const std::string& user = {}, const std::string& address = {});

    const traffic_model& m_;
    const board_facts& b_;
    const run_settings& s_;
    std::vector<random_stream> streams_;
    random_stream callbacks_;
    std::vector<account> accounts_;
    std::vector<week_rates> weeks_;           /* by group */
    std::vector<int> first_account_;          /* by group */
    std::vector<std::string> user_ids_;
    std::unordered_map<std::string, int> account_by_user_;
    std::vector<int> occupant_;               /* by channel index; -1 free */
    /* By channel index, the host's entry of the one on it: his departure
    ** and his log-off need no look at his own record, seldom in the cache. */
    std::vector<wgs::account_entry*> occupant_entry_;
    std::vector<uint32_t> generation_;
    std::vector<int> index_of_number_;
    four_ary_heap<due, earlier> queue_;
    uint64_t sequence_ = 0;
    const int64_t end_;                       /* microseconds from the start to the run's end */
    int64_t now_ = 0;                         /* microseconds from the start */
    bool in_call_ = false;                    /* events come from our own call, at now_ */
    int calling_ = -1;                        /* the account whose call is being placed */
    int busy_ = 0;
    int busy_guarded_ = 0;
    int64_t counted_until_ = 0;
    run_tally tally_;
};

engine::engine(const traffic_model& m, const board_facts& b, const run_settings& s)
    : m_(m), b_(b), s_(s), callbacks_(m.seed, callback_stream), index_of_number_(65536, -1),
      end_(int64_t(m.days) * us_per_day) {
    for (size_t g = 0; g < m.groups.size(); g++)
        for (uint64_t k = 0; k < streams_per_group; k++) streams_.emplace_back(m.seed, g * streams_per_group + k);
    for (size_t g = 0; g < m.groups.size(); g++) {
        weeks_.push_back(week_of(m.groups[g], m.start));
        first_account_.push_back(int(accounts_.size()));
        for (int n = 0; n < m.groups[g].accounts; n++) {
            account_by_user_.emplace(user_id_of(m.groups[g], n), int(accounts_.size()));
            user_ids_.push_back(user_id_of(m.groups[g], n));
            accounts_.push_back(account{int(g)});
        }
    }
    first_account_.push_back(int(accounts_.size()));
    occupant_.assign(m.channels.size(), -1);
    occupant_entry_.assign(m.channels.size(), nullptr);
    generation_.assign(m.channels.size(), 0);
    for (size_t i = 0; i < m.channels.size(); i++) index_of_number_[m.channels[i]] = int(i);
    tally_.with_module = s.with_module;
    tally_.groups.resize(m.groups.size());
}

void engine::schedule(int64_t at, due_kind kind, int id, uint32_t generation) {
    queue_.push(due{at, sequence_++, kind, id, generation});
}

/* What the callers did, told before the host is asked to do it. */
void engine::tell(wgs::board_action_kind kind, int channel, const std::string& user, const std::string& address) {
    if (s_.callers) s_.callers->action({kind, wgs::host_clock(), channel, user, address, {}, std::nullopt});
}

/* Nearly every event names the caller on its line, or the one calling
** there: a comparison with his user-ID spares looking the text up. The
** host's copy of it is compared, which the host has just read to make the
** event, as the simulator's own is seldom in the cache. */
int engine::account_of(const wgs::event& e) const {
    if (e.user.empty()) return -1;
    if (e.channel >= 0) {
        const int channel = index_of_number_[size_t(e.channel)];
        if (channel >= 0 && occupant_[size_t(channel)] >= 0 && wgs::host_user_id(*occupant_entry_[size_t(channel)]) == e.user)
            return occupant_[size_t(channel)];
        if (calling_ >= 0 && wgs::host_user_id(*accounts_[size_t(calling_)].host) == e.user) return calling_;
    }
    const auto it = account_by_user_.find(e.user);
    return it == account_by_user_.end() ? -1 : it->second;
}

/* Slots begin on the hour and parts of the day divide hours, so each step
** lies in one slot and one part. */
void engine::count_time(int64_t until) {
    constexpr int64_t us_per_part = day_part_minutes * 60 * us_per_second;
    for (int64_t t = counted_until_; t < until;) {
        const int64_t step = std::min(until, (t / us_per_part + 1) * us_per_part) - t;
        const size_t part = size_t(t / us_per_part % day_parts);
        tally_.slot_us[size_t(slot_at(t))] += step;
        if (b_.watching() && busy_guarded_ >= b_.threshold) tally_.at_threshold_us[size_t(slot_at(t))] += step;
        tally_.busy_us[part] += busy_ * step;
        tally_.busy_guarded_us[part] += busy_guarded_ * step;
        t += step;
    }
    counted_until_ = std::max(counted_until_, until);
}

void engine::set_busy(int channel, int account, int64_t at) {
    const bool was = occupant_[size_t(channel)] >= 0, is = account >= 0;
    if (was == is) return;
    count_time(at);
    busy_ += is ? 1 : -1;
    if (b_.guarded(m_.channels[size_t(channel)])) busy_guarded_ += is ? 1 : -1;
    occupant_[size_t(channel)] = account;
    occupant_entry_[size_t(channel)] = is ? accounts_[size_t(account)].host : nullptr;
    if (!is) generation_[size_t(channel)]++;
}

/* Everything the host reports passes here: it is the only way the
** simulator learns what the module did. */
void engine::on_event(const wgs::event& e) {
    if (s_.transcript) *s_.transcript << wgs::human_line(e) << '\n';
    const int64_t at = in_call_ ? now_ : std::max(us_of(e.at), counted_until_);
    const int a = account_of(e);
    if (a < 0) return;
    /* His group is read only where the event is counted: a log-off only
    ** writes to his record, which nothing then waits for. */
    account& who = accounts_[size_t(a)];
    auto tally = [&]() -> group_tally& { return tally_.groups[size_t(who.group)]; };
    const size_t slot = size_t(slot_at(at));
    const int channel = e.channel >= 0 ? index_of_number_[size_t(e.channel)] : -1;

    switch (e.type) {
    case wgs::event_type::logon: {
        group_tally& t = tally();
        t.by_slot[logons][slot]++;
        who.channel = channel;
        set_busy(channel, a, at);
        if (who.bumped_at >= 0) {
            t.returned++;
            t.longest_wait = std::max(t.longest_wait, (at - who.bumped_at) / us_per_second);
            who.bumped_at = -1;
        }
        break;
    }
    case wgs::event_type::refused:
        if (e.by == "vector") tally().by_slot[refused][slot]++;
        break;
    case wgs::event_type::output:
        if (std::any_of(e.messages.begin(), e.messages.end(),
                        [](const wgs::message_use& u) { return u.number == warning_message; }))
            tally().by_slot[warnings][slot]++;
        break;
    case wgs::event_type::hangup:
        tally().by_slot[bumps][slot]++;
        who.channel = -1;
        set_busy(channel, -1, at);
        who.bumped_at = at;
        who.chain++;
        try_again_later(a, at);
        break;
    case wgs::event_type::logoff:
        who.channel = -1;
        set_busy(channel, -1, at);
        break;
    default:
        break;
    }
}

/* A caller who means to get back on tries again with the group's chance;
** one who gives up is no longer waiting. A bump found while the clock moves
** on to a later call is older than that call, whose time is the earliest
** that anything can still be scheduled for. */
void engine::try_again_later(int a, int64_t at) {
    account& who = accounts_[size_t(a)];
    const callback_rule& rule = m_.groups[size_t(who.group)].callback;
    if (rule.chance > 0 && callbacks_.uniform() < rule.chance) {
        const int64_t wait = std::max<int64_t>(1, std::llround(draw(callbacks_, rule.after) * us_per_second));
        schedule(std::max(at + wait, now_), due_kind::callback, a, who.chain);
    } else {
        who.bumped_at = -1;
    }
}

/* The lowest free line answers, as a hunt group does. A blocked call
** counts among the calls too: it was offered. */
bool engine::place_call(int a, double seconds) {
    group_tally& t = tally_.groups[size_t(accounts_[size_t(a)].group)];
    const size_t slot = size_t(slot_at(now_));
    t.by_slot[calls][slot]++;
    const auto free = std::find(occupant_.begin(), occupant_.end(), -1);
    if (free == occupant_.end()) {
        t.by_slot[blocked][slot]++;
        tell(wgs::board_action_kind::busy, -1, {}, simulated_listener);
        return false;
    }
    const int channel = int(free - occupant_.begin());
    tell(wgs::board_action_kind::logon, m_.channels[size_t(channel)], user_ids_[size_t(a)]);
    in_call_ = true;
    calling_ = a;
    wgs::host_logon(*accounts_[size_t(a)].host, m_.channels[size_t(channel)]);
    calling_ = -1;
    in_call_ = false;
    if (occupant_[size_t(channel)] != a) return false;
    const int64_t length = std::max<int64_t>(1, std::llround(seconds * us_per_second));
    schedule(now_ + length, due_kind::departure, channel, generation_[size_t(channel)]);
    return true;
}

void engine::arrive(int group) {
    const user_group& g = m_.groups[size_t(group)];
    random_stream* streams = &streams_[size_t(group) * streams_per_group];
    /* Nothing else draws from these three streams, so their order is free:
    ** the pick comes first, and the caller's record, seldom in the cache
    ** after the host's work, is fetched while the other two are drawn. */
    const int first = first_account_[size_t(group)], count = g.accounts;
    const int pick = int(streams[pick_stream].below(uint64_t(count)));
    __builtin_prefetch(&accounts_[size_t(first + pick)]);
    schedule(next_arrival(streams[arrival_stream], weeks_[size_t(group)], now_ + 1, end_), due_kind::arrival, group);
    const double seconds = draw(streams[length_stream], g.call_length);
    for (int k = 0; k < count; k++) {
        const int a = first + (pick + k) % count;
        if (accounts_[size_t(a)].channel >= 0) continue;
        place_call(a, seconds);
        return;
    }
    tally_.groups[size_t(group)].unplaced++;
}

/* A call-back of an earlier bump, or of a caller back on already, is void. */
void engine::call_back(int a, uint32_t chain) {
    account& who = accounts_[size_t(a)];
    if (chain != who.chain || who.channel >= 0 || who.bumped_at < 0) return;
    const double seconds = draw(callbacks_, m_.groups[size_t(who.group)].call_length);
    if (!place_call(a, seconds)) try_again_later(a, now_);
}

void engine::move_clock(int64_t at) {
    now_ = at;
    const wgs::clock_seconds t = m_.start + at / us_per_second;
    if (t > wgs::host_clock()) wgs::host_advance_to(t);
}

run_tally engine::run() {
    wgs::board_setup setup;
    setup.channel_numbers = m_.channels;
    setup.start = m_.start;
    setup.data_dir = s_.data_dir;
    setup.modules_dir = s_.modules_dir;
    setup.config_file = b_.option_file;
    setup.option_overrides = m_.option_overrides;
    setup.daily_at = m_.daily_at;
    setup.files = s_.files;
    for (size_t a = 0; a < accounts_.size(); a++) {
        const user_group& g = m_.groups[size_t(accounts_[a].group)];
        setup.accounts.push_back(wgs::account_setup{user_ids_[a], g.keys, 0, g.uncounted});
    }
    wgs::host_start(setup, [this](const wgs::event& e) { on_event(e); });
    if (s_.callers) s_.callers->started({setup, s_.with_module ? std::vector<std::string>{module_name} : std::vector<std::string>{}});
    for (size_t a = 0; a < accounts_.size(); a++) accounts_[a].host = &wgs::host_account(user_ids_[a]);
    if (s_.with_module) wgs::host_load(module_name);

    for (size_t g = 0; g < m_.groups.size(); g++)
        schedule(next_arrival(streams_[g * streams_per_group + arrival_stream], weeks_[g], 0, end_),
                 due_kind::arrival, int(g));
    while (!queue_.empty() && queue_.top().at < end_) {
        const due d = queue_.top();
        queue_.pop();
        move_clock(d.at);
        switch (d.kind) {
        case due_kind::arrival:
            arrive(d.id);
            break;
        case due_kind::callback:
            call_back(d.id, d.generation);
            break;
        case due_kind::departure:
            if (generation_[size_t(d.id)] == d.generation) {
                tell(wgs::board_action_kind::logoff, m_.channels[size_t(d.id)], user_ids_[size_t(occupant_[size_t(d.id)])]);
                in_call_ = true;
                wgs::host_logoff(*occupant_entry_[size_t(d.id)]);
                in_call_ = false;
            }
            break;
        }
    }
    /* The last second of the run, then one more daily call, so that the
    ** report's last tables hold the whole run. */
    move_clock(end_ - 1);
    count_time(end_);
    tell(wgs::board_action_kind::daily);
    wgs::host_daily();
    tell(wgs::board_action_kind::shutdown);
    wgs::host_shutdown();
    return tally_;
}

}  // namespace

wgs::clock_seconds run_end(const traffic_model& m) { return m.start + wgs::clock_seconds(m.days) * 86400; }

run_tally run_simulation(const traffic_model& m, const board_facts& b, const run_settings& s) {
    if (run_end(m) - 1 > wgs::latest_clock())
        throw wgs::bad_input(fmt::format("{}: {} days from {} run past {}, the last day the host's dates hold", m.label,
                                         m.days, wgs::clock_date_text(m.start), wgs::clock_date_text(wgs::latest_clock())));
    wgs::working_directory_kept kept;
    return engine(m, b, s).run();
}

}  // namespace sim
