/*
** Setting up a board: the data directory, the channel table, the accounts,
** and a clean runtime. Whatever an earlier host_start left is dropped here;
** modules it loaded stay mapped but are never called again.
*/
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "runtime/new_files_guard.h"
#include "runtime/runtime_internal.h"

namespace wgs {

/* Never destroyed: freeing a large board entry by entry at exit is work the
** process's end does at once. Its data files still write themselves out
** and close at exit, a durable one folding its log back in. */
lasting_runtime::lasting_runtime() : value() {}
lasting_runtime::~lasting_runtime() {
    value.kept.clear();
    value.data_files.clear();
}
lasting_runtime the_runtime;

void require_running() {
    const runtime& r = state();
    if (!r.started) throw bad_input("the host has not been started");
    if (r.shut_down) throw bad_input("the host has shut down; nothing more can run");
}

namespace {

void close_files(runtime& r) {
    for (auto& s : r.streams) std::fclose(s->file);
    for (auto& s : r.parked_streams) std::fclose(s.file);
    if (r.audit_log) std::fclose(r.audit_log);
}

void enter_data_dir(const std::filesystem::path& dir) {
    make_data_folder(dir);
    if (chdir(dir.c_str()) != 0)
        throw bad_input(fmt::format("{}: cannot enter the data directory: {}", dir.string(), std::strerror(errno)));
}

void build_channels(runtime& r) {
    if (r.setup.channel_numbers.size() > 32767)
        throw bad_input(fmt::format("{} channels given; the host has at most 32767", r.setup.channel_numbers.size()));
    std::set<uint16_t> seen;
    for (uint16_t n : r.setup.channel_numbers)
        if (!seen.insert(n).second) throw bad_input(fmt::format("channel number {} given twice", n));
    r.numbers = r.setup.channel_numbers;
    if (!r.numbers.empty()) r.index_by_number.assign(*std::max_element(r.numbers.begin(), r.numbers.end()) + 1u, -1);
    for (size_t i = 0; i < r.numbers.size(); i++) r.index_by_number[r.numbers[i]] = static_cast<int16_t>(i);
    r.channels.assign(r.numbers.size(), channel_slot{});
    r.growing.resize(r.numbers.size());
    channel_count = static_cast<int16_t>(r.numbers.size());
    channel_numbers = r.numbers.empty() ? nullptr : r.numbers.data();
}

void reset_host_variables() {
    channel_count = 0;
    channel_numbers = nullptr;
    other_channel = -1;
    other_channel_record = nullptr;
    other_account = nullptr;
    serve_nobody();
    logon_vector = default_logon_vector();
    accounts_file = nullptr;
}

/* Closes what the runtime holds open and forgets it, but for the trace. */
void start_afresh(runtime& r) {
    close_files(r);
    std::vector<std::string> traced = std::move(r.traced);
    r = runtime{};
    r.traced = std::move(traced);
    reset_host_variables();
}

}  // namespace

void host_start(const board_setup& setup, event_sink sink) {
    runtime& r = state();
    start_afresh(r);

    /* Checked before anything is touched on disk. */
    if (setup.data_dir.empty()) throw bad_input("no data directory given");
    if (setup.daily_at && (*setup.daily_at < 0 || *setup.daily_at >= 86400))
        throw bad_input(fmt::format("daily call at second {} of the day; expected 0..86399", *setup.daily_at));
    check_clock_range(setup.start);

    r.setup = setup;
    r.setup.data_dir = std::filesystem::absolute(setup.data_dir);
    r.setup.modules_dir = std::filesystem::absolute(setup.modules_dir);
    if (setup.config_file) r.setup.config_file = std::filesystem::absolute(*setup.config_file);
    r.sink = std::move(sink);
    r.clock = setup.start;
    build_channels(r);

    enter_data_dir(r.setup.data_dir);
    /* A start refused from here on (a full disk) leaves the data directory
    ** as it found it: what it opened is closed, and what it made removed. */
    new_files_guard made({r.setup.data_dir / audit_file_name});
    try {
        open_audit_log();
        write_accounts(setup.accounts);
        plan_daily();
    } catch (...) {
        start_afresh(r);
        throw;
    }
    made.keep();
    r.started = true;
}

bool host_is_shut_down() { return state().shut_down; }

void host_abandon() { start_afresh(state()); }

void write_out_files() {
    runtime& r = state();
    for (const auto& f : r.data_files)
        if (!f->file->write_out())
            host_audit("wgserver data file error",
                       fmt::format("{}: {}", f->file->path().filename().string(), f->file->last_error()));
    for (const auto& s : r.streams) std::fflush(s->file);
    for (const text_stream& s : r.parked_streams) std::fflush(s.file);
    if (r.audit_log) std::fflush(r.audit_log);
}

}  // namespace wgs
