/*
 * Lays out a board's files in a scratch directory, starts the host on them with the module linked
 * in, then lets a test move users and the clock and look at what followed. The files must be in
 * place before start() runs, and restart() goes through start() again with the same plan. The
 * host's callback fills events_, which the event queries filter into copies. The record and
 * counter queries go through the module's global state instead, which belongs to no one board
 * object.
 */
#include "tests/module/support/module_board.h"

#include <fmt/format.h>

#include "frame/module.h"
#include "frame/module_state.h"

namespace qtest {

wgs::clock_seconds at(int year, int month, int day, int hour, int minute, int second) {
    return wgs::from_civil({year, month, day, hour, minute, second});
}

// Seven bits of years since 1980, four of month and five of day, unchecked: 14 June 1997 gives 17
// << 9 | 6 << 5 | 14 = 8910.
uint16_t packed_date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are kept in twos, so an odd one is lost: 20:00:24 and 20:00:25 both pack to 40960 | 12 =
// 40972.
uint16_t packed_time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The text is not escaped, so a quote or backslash in it reaches the TOML reader as syntax.
std::string toml_text(std::string_view text) {
    return fmt::format("\"{}\"", text);
}

wgs::account_setup account(const std::string& user_id, std::vector<std::string> keys,
                           uint32_t flags) {
    wgs::account_setup a;
    a.user_id = user_id;
    a.keys = std::move(keys);
    a.flags = flags;
    return a;
}

// Members initialise in declaration order: root_ must come before the two paths built on it, and
// data_dir_ before plan_, since it reads the plan ahead of the move.
module_board::module_board(board_plan plan)
    : data_dir_(plan.data_dir.value_or(root_.path() / "data")), modules_dir_(root_.path() / "modules"),
      plan_(std::move(plan)) {
    std::filesystem::create_directories(data_dir_);
    std::filesystem::create_directories(modules_dir_);
    for (const char* name : {"quellans.mcv", "QUELLANS.MDF"})
        std::filesystem::copy_file(shipped_file(name), modules_dir_ / name);
    if (plan_.display_name)
        write_file(data_dir_ / "QUELLANS.MDF", "name = " + toml_text(*plan_.display_name) + "\n");
    start();
}

void module_board::start() {
    wgs::board_setup setup;
    setup.channel_numbers = plan_.channels;
    setup.start = plan_.clock;
    setup.data_dir = data_dir_;
    setup.keep_locked_writes = plan_.keep_locked_writes;
    setup.modules_dir = modules_dir_;
    for (const auto& [n, value] : plan_.options) setup.option_overrides.emplace_back(n, value);
    setup.accounts = plan_.accounts;
    setup.brackets = wgs::bracket_check::fail;
    // The callback holds this, so the board must stay at one address while the host runs. The
    // event is stored first, so on_event already finds it last in events().
    wgs::host_start(setup, [this](const wgs::event& e) {
        events_.push_back(e);
        if (plan_.on_event)
            plan_.on_event(e);
    });
    if (plan_.before_load)
        plan_.before_load();
    wgs::host_trace(plan_.trace);
    wgs::host_load_linked("QUELLANS", _INIT__QUELLANS);
    wgs::host_trace(false);
}

// Events from before the restart stay in events_, and before_load runs again.
void module_board::restart(wgs::clock_seconds t) {
    plan_.clock = t;
    start();
}

void module_board::connect(uint16_t channel) { wgs::host_connect(channel); }
void module_board::logon(const std::string& user_id, uint16_t channel) { wgs::host_logon(user_id, channel); }
void module_board::logoff(const std::string& user_id) { wgs::host_logoff(user_id); }
void module_board::set_status(uint16_t channel, uint16_t status) { wgs::host_set_status(channel, status); }
void module_board::pin_weight(uint16_t channel, int16_t weight) { wgs::host_pin_weight(channel, weight); }
void module_board::wait(int seconds) { wgs::host_advance_to(wgs::host_clock() + seconds); }
std::vector<std::string> module_board::traced_wait(int seconds) {
    wgs::host_trace(true);
    wait(seconds);
    std::vector<std::string> calls = wgs::host_traced_calls();
    wgs::host_trace(false);
    return calls;
}

void module_board::advance_to(wgs::clock_seconds t) { wgs::host_advance_to(t); }

std::vector<wgs::event> module_board::events_of(wgs::event_type type) const {
    std::vector<wgs::event> found;
    for (const wgs::event& e : events_)
        if (e.type == type)
            found.push_back(e);
    return found;
}

std::vector<wgs::event> module_board::outputs_to(const std::string& user_id) const {
    std::vector<wgs::event> found;
    for (const wgs::event& e : events_of(wgs::event_type::output))
        if (e.user == user_id)
            found.push_back(e);
    return found;
}

// One output may carry several messages: a warning, then a bump's single output, give 35, 36, 38.
std::vector<int> module_board::message_numbers_to(const std::string& user_id) const {
    std::vector<int> numbers;
    for (const wgs::event& e : outputs_to(user_id))
        for (const wgs::message_use& m : e.messages)
            numbers.push_back(m.number);
    return numbers;
}

std::vector<std::string> module_board::audit_titles() const {
    std::vector<std::string> titles;
    for (const wgs::event& e : events_of(wgs::event_type::audit))
        titles.push_back(e.title);
    return titles;
}

std::vector<wgs::event> module_board::audits_titled(const std::string& title) const {
    std::vector<wgs::event> found;
    for (const wgs::event& e : events_of(wgs::event_type::audit))
        if (e.title == title)
            found.push_back(e);
    return found;
}

std::optional<std::string> module_board::data_file(const std::string& name) const {
    return read_file(data_dir_ / name);
}

std::optional<bumped_record> module_board::bumped_record_of(const std::string& user_id) const {
    use_data_file(state.bumped_file);
    bumped_record record;
    int16_t found = read_bumped_record(user_id.c_str(), &record);
    // Restored before the result is tested, so both returns leave the data-file bracket balanced.
    restore_data_file();
    if (!found)
        return std::nullopt;
    return record;
}

void module_board::insert_bumped_record(const std::string& user_id, uint16_t date,
                                        uint16_t time) {
    bumped_record record = {};
    // copy() writes no terminator; the zeroed record and the byte held back supply it, and a
    // longer user-ID is cut.
    user_id.copy(record.user_id, sizeof record.user_id - 1);
    record.bump_date = date;
    record.bump_time = time;
    uint8_t bytes[BUMPED_RECORD_LENGTH];
    encode_bumped_record(record, bytes);
    use_data_file(state.bumped_file);
    insert_record(bytes);
    restore_data_file();
}

unsigned module_board::counted(int table, int category) const {
    unsigned sum = 0;
    for (uint16_t count : state.counters[table][category])
        sum += count;
    return sum;
}

}  // namespace qtest
