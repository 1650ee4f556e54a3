#include "serve/live_host.h"

#include <sys/resource.h>

#include <csignal>

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "common/transcript.h"
#include "common/visible_text.h"
#include "serve/accounts/account_store.h"
#include "serve/clock_behind_data.h"
#include "serve/accounts/password_checker.h"
#include "serve/accounts/store_worker.h"
#include "serve/host_texts.h"
#include "serve/console_commands.h"
#include "serve/control_socket.h"
#include "serve/day_counts_keeper.h"
#include "serve/hunt_group.h"
#include "serve/passed_listeners.h"
#include "serve/prompt_answers.h"
#include "serve/session.h"
#include "serve/sysop_actions.h"
#include "status_page/board_status.h"
#include "status_page/kept_day.h"
#include "serve/ssh/host_keys.h"
#include "serve/ssh/ssh_server.h"

namespace wgs {

namespace {

constexpr const char* bad_logon_title = "wgserver failed log-on";
constexpr const char* store_failed_title = "wgserver cannot read the accounts";
constexpr const char* call_not_counted_title = "wgserver cannot count a call";
constexpr const char* penalty_title = "wgserver penalised an address";
constexpr const char* refused_title = "wgserver SSH request refused";
constexpr const char* day_not_kept_title = "wgserver cannot keep the day's counts";

/* Descriptors kept back from the calls, for the host's own files, the
** account store and the status page. */
constexpr size_t kept_descriptors = 128;
constexpr const char* control_refused_title = "wgserver control refused";
constexpr const char* reopen_failed_title = "wgserver cannot reopen the transcript";
/* How long a log-on's look-up or a sysop's use of the account store waits
** for another program's lock (an sqlite3 shell, a backup), off the host
** thread; then the caller is told the host is busy, the sysop the store is. */
constexpr auto store_patience = std::chrono::seconds(2);
/* Who asks for what SIGHUP does. */
constexpr const char* hangup_signal_asker = "SIGHUP";

/* Ticks often enough for the clock's rate, but not so often that an idle
** board at a high rate does nothing else. */
constexpr auto finest_tick = std::chrono::milliseconds(10);

/* A caller who does not take the shutdown notice in this time is cut off. */
constexpr auto shutdown_grace = std::chrono::seconds(2);

/* The descriptors the limit leaves for calls. */
size_t connection_room() {
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const size_t most = size_t(l.rlim_cur);
    return most - std::min(kept_descriptors, most / 2);
}

penalty_box::rules penalty_rules(const security_limits& l) {
    penalty_box::rules r;
    r.failures = l.penalty_failures;
    r.window = std::chrono::seconds(l.penalty_window);
    r.penalty = std::chrono::seconds(l.penalty_seconds);
    r.exempt = l.exempt_addresses;
    return r;
}

void check_modules(const std::vector<std::string>& modules, const std::filesystem::path& dir, const std::string& label) {
    for (const auto& name : modules) {
        std::error_code ec;
        const auto library = dir / (name + ".DLL");
        if (!std::filesystem::is_regular_file(library, ec))
            throw bad_input(fmt::format("{}: modules: expected a module library, found no {}", label, library.string()));
    }
}

/* A board nobody can log on to is still served (the sysop may be about to
** set a password), but he is told why every log-on fails. */
std::optional<std::string> nobody_can_log_on(const account_store& store) {
    const auto all = store.details();
    if (std::any_of(all.begin(), all.end(), [](const stored_account& a) {
            return (a.has_password || a.ssh_keys > 0) && !a.locked;
        }))
        return std::nullopt;
    return fmt::format("wgserver: warning: no account can log on: {} holds {}; `wgserver account password UID` sets one",
                       store.path().string(),
                       all.empty() ? "no account" : "no account with a password or an SSH key that is not locked");
}

}  // namespace

live_host::live_host(board_config board, const serve_options& options, std::FILE* transcript,
                     serve_observers plug_ins)
    : board_(std::move(board)),
      board_file_(options.board_file),
      transcript_(transcript),
      json_(options.json),
      observers_(std::move(plug_ins)),
      signals_(io_, SIGINT, SIGTERM),
      hangup_signal_(io_, SIGHUP),
      ticker_(io_),
      grace_(io_),
      clock_(board_.clock.value_or(local_now()), board_.rate),
      penalties_(penalty_rules(board_.limits)),
      connection_room_(connection_room()) {
    setup_.channel_numbers = board_.channels;
    setup_.start = clock_.now();
    setup_.data_dir = std::filesystem::absolute(options.data_dir);
    setup_.modules_dir = std::filesystem::absolute(options.modules_dir);
    setup_.config_file = board_.option_file;
    setup_.option_overrides = board_.option_overrides;
    setup_.daily_at = board_.daily_at;
    setup_.keep_locked_writes = true;
    check_modules(board_.modules, setup_.modules_dir, board_.label);
    if (board_.clock) refuse_a_clock_behind_its_data(board_.label, *board_.clock, setup_.data_dir);
    const auto day_file = setup_.data_dir / status::kept_day_file;
    const auto day_so_far =
        status::counts_to_go_on_from(status::read_kept_day(day_file), setup_.start, setup_.daily_at);
    /* A caller gone mid-write is an error of that line alone; the SSH
    ** library's threads write with plain send(). */
    std::signal(SIGPIPE, SIG_IGN);
    const account_store store(setup_.data_dir);
    /* Before anything is written: a second board on this folder is refused here. */
    actions_ = std::make_unique<sysop_actions>(*this);
    control_ = std::make_unique<control_socket>(
        io_, setup_.data_dir,
        [this](const std::vector<std::string>& words, const control_peer& peer, control_socket::reply reply) {
            console_answer(*actions_, words, peer.name, std::move(reply));
        },
        [this](const control_peer& peer) { refused_peer(peer); });
    nobody_can_log_on_ = nobody_can_log_on(store);
    const auto seen = store.accounts_now();
    setup_.accounts = seen.accounts;
    accounts_read_ = seen.read_number;
    store_ = std::make_unique<store_worker>(
        io_, setup_.data_dir,
        [this](const std::string& why) {
            if (host_is_shut_down()) return;
            host_write_audit(call_not_counted_title, why);
            observers_.changed();
        },
        store_patience);
    auto lookups = std::make_shared<account_store>(setup_.data_dir);
    lookups->set_busy_wait(store_patience);
    checker_ = std::make_unique<password_checker>(
        io_, password_checker::limits{},
        [lookups](const std::string& user_id) { return lookups->look_up_for_log_on(user_id); },
        [lookups](const std::string& user_id) { return lookups->look_up_keys_for_log_on(user_id); },
        [this](const std::string& why) {
            host_write_audit(store_failed_title, why);
            observers_.changed();
        });
    if (std::any_of(board_.listens.begin(), board_.listens.end(),
                    [](const listen_group& g) { return g.protocol == line_protocol::ssh; })) {
        auto keys = board_.host_keys;
        if (keys.empty()) {
            make_missing_host_keys(setup_.data_dir);
            keys = default_host_key_files(setup_.data_dir);
        }
        ssh_ = std::make_unique<ssh_server>(io_, keys, board_.limits.logon_seconds);
    }
    const auto passed = match_passed_listeners(board_, take_passed_listeners());
    for (size_t i = 0; i < board_.listens.size(); i++)
        groups_.push_back(std::make_unique<hunt_group>(*this, board_.listens[i], passed.lines[i]));

    status_ = std::make_unique<status::board_status>(setup_, day_so_far);
    day_keeper_ = std::make_unique<day_counts_keeper>(io_, day_file, day_so_far, [](const std::string& why) {
        /* The last write comes at the stop, when the audit trail is closed. */
        if (host_is_shut_down())
            fmt::print(stderr, "wgserver: {}: {}\n", day_not_kept_title, why);
        else
            host_write_audit(day_not_kept_title, why);
    });
    host_start(setup_, [this](const event& e) { transcribe(e); });
    observers_.started({setup_, board_.modules, passed.page, day_so_far});
    for (const auto& name : board_.modules) host_load(name);
}

live_host::~live_host() = default;

void live_host::transcribe(const event& e) {
    const std::string line = json_ ? json_line(e) : human_line(e);
    std::FILE* out = transcript_.stream();
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
    status_->note(e);
    if (day_keeper_) day_keeper_->keep({status_->today(), e.at});
    observers_.event(e);
    if (e.channel < 0) return;
    const auto held = holders_.find(uint16_t(e.channel));
    if (held == holders_.end()) return;
    switch (e.type) {
    case event_type::output: held->second->deliver(e.text); break;
    case event_type::hangup:
    case event_type::refused: {
        session* s = held->second;
        if (e.type == event_type::refused && e.by == "host") s->deliver(texts::already_on);
        holders_.erase(held);
        s->line_freed();
        break;
    }
    default: break;
    }
}

void live_host::act(board_action a) {
    a.at = host_clock();
    observers_.action(a);
}

void live_host::step_clock() {
    if (host_is_shut_down()) return;
    const clock_seconds now = std::max(clock_.now(), host_clock());
    if (now == host_clock()) return;
    observers_.action({board_action_kind::clock, now, -1, {}, {}, {}, std::nullopt});
    host_advance_to(now);
    observers_.changed();
}

void live_host::tick() {
    step_clock();
    const auto next = std::max(clock_.when(host_clock() + 1), board_clock::wall::now() + finest_tick);
    ticker_.expires_at(next);
    ticker_.async_wait([this](const asio::error_code& ec) {
        if (!ec && !stopping_) tick();
    });
}

std::optional<uint16_t> live_host::free_line(const std::vector<uint16_t>& group) const {
    std::optional<uint16_t> lowest;
    for (uint16_t c : group)
        if (!holders_.contains(c) && (!lowest || c < *lowest)) lowest = c;
    return lowest;
}

bool live_host::may_call(const asio::ip::address& from) const {
    return penalties_.may_call(from, penalty_box::clock::now());
}

bool live_host::may_log_on_another(const asio::ip::address& from) const {
    if (logging_on_ >= board_.limits.most_logging_on) return false;
    if (penalties_.exempt(from)) return true;
    const auto found = logging_on_from_.find(caller_of(from));
    return found == logging_on_from_.end() || found->second < board_.limits.most_logging_on_per_address;
}

void live_host::logging_on_changed(const asio::ip::address& from, int delta) {
    logging_on_ += delta;
    const auto caller = caller_of(from);
    if ((logging_on_from_[caller] += delta) <= 0) logging_on_from_.erase(caller);
}

void live_host::call_connected(std::shared_ptr<session> s, uint16_t channel, const std::string& address) {
    act({board_action_kind::connect, 0, channel, {}, address, {}, std::nullopt});
    host_connect(channel);
    event e{};
    e.type = event_type::connect;
    e.channel = channel;
    e.address = address;
    host_report(std::move(e));
    holders_[channel] = s.get();
    sessions_.insert(s);
    s->answer(channel);
    observers_.changed();
}

void live_host::call_busy(const std::string& listener) {
    act({board_action_kind::busy, 0, -1, {}, listener, {}, std::nullopt});
    event e{};
    e.type = event_type::busy;
    e.address = listener;
    host_report(std::move(e));
    observers_.changed();
}

/* The store is read at every log-on, on the checker's workers with a
** connection of their own: another process holding it (`sqlite3`, a backup)
** makes only the waiting callers wait. Should it fail to be read (a disk
** error, a file copied over it, held longer than store_patience), this
** caller is turned away as when the host is busy and the sysop is told,
** while the board goes on for everyone else. */
uint64_t live_host::check_password(const std::string& user_id, secret_text password, const std::string& source,
                                   check_done done) {
    return checker_->check(user_id, std::move(password), source, std::move(done));
}

uint64_t live_host::check_key(const std::string& user_id, std::string offered_key, const std::string& source,
                              check_done done) {
    return checker_->check_key(user_id, std::move(offered_key), source, std::move(done));
}

void live_host::withdraw_check(uint64_t t) {
    if (checker_) checker_->withdraw(t);
}

void live_host::bad_logon(uint16_t channel, const std::string& typed, const asio::ip::tcp::endpoint& from) {
    event e{};
    e.type = event_type::badlogon;
    e.channel = channel;
    e.user = typed;
    e.address = endpoint_text(from);
    host_report(std::move(e));
    host_write_audit(bad_logon_title,
                     fmt::format("User-ID: {} on channel {} from {}", visible(typed), channel, endpoint_text(from)));
    failed_logon(from.address());
    observers_.changed();
}

void live_host::failed_logon(const asio::ip::address& from) {
    const auto started = penalties_.failed(from, penalty_box::clock::now());
    if (!started) return;
    host_write_audit(penalty_title,
                     fmt::format("{}: {} failed log-ons within {} s; its calls are refused for {} s", started->caller,
                                 started->failures, board_.limits.penalty_window, board_.limits.penalty_seconds));
}

void live_host::post_failed_logon(const asio::ip::address& from) {
    asio::post(io_, [this, from] {
        if (host_is_shut_down()) return;
        failed_logon(from);
        observers_.changed();
    });
}

void live_host::refused_request(uint16_t channel, const std::string& user_id, const std::string& what) {
    const std::string who = user_id.empty() ? "a caller logging on" : "User-ID: " + visible(user_id);
    host_write_audit(refused_title, fmt::format("{} on channel {} asked for {}", who, channel, what));
    observers_.changed();
}

bool live_host::log_on(uint16_t channel, const std::string& user_id, const accounts_seen& seen) {
    take_accounts(seen);
    act({board_action_kind::logon, 0, channel, user_id, {}, {}, std::nullopt});
    host_logon(user_id, channel);
    observers_.changed();
    const bool on = holders_.contains(channel);
    if (on && store_) store_->record_call(user_id, host_clock());
    return on;
}

void live_host::log_off(uint16_t channel, const std::string& user_id) {
    holders_.erase(channel);
    act({board_action_kind::logoff, 0, channel, user_id, {}, {}, std::nullopt});
    host_logoff(user_id);
    observers_.changed();
}

void live_host::lost(uint16_t channel, const std::string& why) {
    if (!holders_.erase(channel)) return;
    act({board_action_kind::lost, 0, channel, {}, {}, why, std::nullopt});
    host_lost(channel, why);
    observers_.changed();
}

void live_host::session_ended(const session* s) {
    for (auto it = holders_.begin(); it != holders_.end();)
        it = it->second == s ? holders_.erase(it) : std::next(it);
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (it->get() == s) {
            /* Freed once the handler that ended it has returned. */
            asio::post(io_, [keep = *it] {});
            sessions_.erase(it);
            break;
        }
    if (stopping_ && sessions_.empty()) grace_.cancel();
}

/* Read with each log-on's password check, so that an account the sysop
** changed counts for the module from its next log-on on. Reads come back
** in any order (two workers, two connections): one older than the accounts
** taken already would put back what the sysop changed. */
int live_host::take_accounts(const accounts_seen& seen) {
    if (seen.read_number <= accounts_read_) return 0;
    accounts_read_ = seen.read_number;
    const auto& stored = seen.accounts;
    const auto held = host_accounts();
    int changes = 0;
    auto a = held.begin();
    for (const auto& s : stored) {
        for (; a != held.end() && a->user_id < s.user_id; ++a, ++changes) {
            act({board_action_kind::account_removed, 0, -1, a->user_id, {}, {}, std::nullopt});
            host_remove_account(a->user_id);
        }
        const bool same = a != held.end() && a->user_id == s.user_id && *a == s;
        if (a != held.end() && a->user_id == s.user_id) ++a;
        if (same) continue;
        ++changes;
        board_action put{board_action_kind::account, 0, -1, s.user_id, {}, {}, std::nullopt};
        put.account = s;
        act(put);
        host_put_account(s);
    }
    for (; a != held.end(); ++a, ++changes) {
        act({board_action_kind::account_removed, 0, -1, a->user_id, {}, {}, std::nullopt});
        host_remove_account(a->user_id);
    }
    return changes;
}

bool live_host::is_line(uint16_t channel) const {
    return std::find(board_.channels.begin(), board_.channels.end(), channel) != board_.channels.end();
}

session* live_host::holder(uint16_t channel) const {
    const auto it = holders_.find(channel);
    return it == holders_.end() ? nullptr : it->second;
}

std::vector<session*> live_host::online_callers() const {
    std::vector<session*> on;
    for (const auto& [channel, s] : holders_)
        if (s->online()) on.push_back(s);
    return on;
}

std::optional<uint16_t> live_host::online_line_of(const std::string& user_id) const {
    for (const auto& [channel, s] : holders_)
        if (s->online() && s->user_id() == user_id) return channel;
    return std::nullopt;
}

void live_host::refused_peer(const control_peer& peer) {
    host_write_audit(control_refused_title, fmt::format("uid {} ({})", peer.uid, visible(peer.name)));
    observers_.changed();
}

/* For logrotate: the files it moved are opened again by their names, and
** the board takes its accounts and limits afresh. */
void live_host::on_hangup_signal() {
    hangup_signal_.async_wait([this](const asio::error_code& ec, int) {
        if (ec || stopping_) return;
        step_clock();
        host_reopen_audit();
        if (const auto failed = transcript_.reopen()) host_write_audit(reopen_failed_title, *failed);
        console_answer(*actions_, {"reload"}, hangup_signal_asker, [](const control_answer& answer) {
            if (answer.status != 0 && !host_is_shut_down()) host_write_audit("wgserver reload failed", answer.text);
        });
        on_hangup_signal();
    });
}

store_worker& live_host::store() {
    if (!store_) throw bad_input("the board is going down: its account store is closed");
    return *store_;
}

std::string live_host::who() const { return who_answer(host_board_view()); }
std::string live_host::time() const { return time_answer(host_clock()); }

void live_host::run() {
    /* Only once the start is taken: a refused one says one line. */
    if (nobody_can_log_on_) fmt::print(stderr, "{}\n", *nobody_can_log_on_);
    /* Told once the group listens: a caller who reads the event may call at once. */
    for (const auto& g : groups_) {
        g->start();
        event e{};
        e.type = event_type::listen;
        e.address = g->address();
        e.channels.assign(g->channels().begin(), g->channels().end());
        e.protocol = g->protocol() == line_protocol::ssh ? "ssh" : "telnet";
        host_report(std::move(e));
    }
    signals_.async_wait([this](const asio::error_code& ec, int) {
        if (!ec) stop();
    });
    on_hangup_signal();
    control_->start();
    /* The page shows the board as it starts, not only after the clock's first step. */
    observers_.changed();
    tick();
    io_.run();
}

void live_host::stop() {
    if (stopping_) return;
    stopping_ = true;
    step_clock();
    for (const auto& g : groups_) g->close();
    ticker_.cancel();
    signals_.cancel();
    hangup_signal_.cancel();
    control_->close();
    holders_.clear();
    /* The last calls are written before the board stops (store_patience at most). */
    store_.reset();
    const auto open = sessions_;
    for (const auto& s : open) s->going_down();
    act({board_action_kind::shutdown, 0, -1, {}, {}, {}, std::nullopt});
    host_shutdown();
    day_keeper_.reset();
    observers_.changed();
    checker_.reset();
    if (sessions_.empty()) return;
    grace_.expires_after(shutdown_grace);
    grace_.async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        const auto open = sessions_;
        for (const auto& s : open) s->close_now();
    });
}

}  // namespace wgs
