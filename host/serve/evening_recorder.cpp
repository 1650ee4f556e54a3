/*
 * Writes the setup as one block of text, then one command line for each action, putting an "until"
 * line first whenever the clock has moved on. The time written last is remembered, so actions
 * within one second share it. After the first failed write nothing more is written.
 */
#include "serve/evening_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/scenario_values.h"
#include "common/transcript.h"
#include "runtime/file_modes.h"

namespace wgs {

namespace {

std::string channels_line(const std::vector<uint16_t>& numbers) {
    // Widened to int for the list text; its commas then become blanks, so that each part is a word
    // of its own.
    std::string ranges = channel_list_text(std::vector<int>(numbers.begin(), numbers.end()));
    std::replace(ranges.begin(), ranges.end(), ',', ' ');
    return "channels " + ranges;
}

// Serves both the setup and accounts changed later. Parts that are empty, zero or unset are left
// out; flags 0x10 are written as "flags 0x00000010".
std::string account_line(const account_setup& a) {
    std::string line = "account " + a.user_id;
    if (!a.keys.empty()) line += fmt::format(" keys {}", fmt::join(a.keys, ","));
    if (a.flags != 0) line += fmt::format(" flags 0x{:08X}", a.flags);
    if (a.uncounted) line += " uncounted";
    return line;
}

}  // namespace

std::string scenario_setup_text(const board_start& start, const std::string& maker) {
    const board_setup& s = start.setup;
    std::string text = fmt::format("# {}: wgserver run replays it.\n", maker);
    text += fmt::format("clock {}\n{}\n", date_time_text(s.start), channels_line(s.channel_numbers));
    for (const auto& a : s.accounts) text += account_line(a) + '\n';
    // Made absolute, so that a replay started in another directory finds the same file.
    if (s.config_file)
        text += fmt::format("config {}\n", std::filesystem::absolute(*s.config_file).string());
    else
        text += "# the option file: looked up as the live host did (the data directory's copy, else the shipped one)\n";
    for (const auto& o : s.option_overrides) text += fmt::format("option {} {}\n", o.number, o.value);
    // Seconds since midnight: 11045 gives 03:04:05.
    if (s.daily_at)
        text += fmt::format("daily-at {:02}:{:02}:{:02}\n", *s.daily_at / 3600, *s.daily_at / 60 % 60, *s.daily_at % 60);
    for (const auto& m : start.modules) text += fmt::format("load {}\n", m);
    return text;
}

evening_recorder::evening_recorder(const std::filesystem::path& file, std::string maker)
    : file_(file), maker_(std::move(maker)) {
    // O_TRUNC drops an earlier recording of that name; O_APPEND puts each write at the end of the
    // file.
    fd_ = open_own_file(file, O_CREAT | O_TRUNC | O_APPEND);
    if (fd_ < 0)
        throw bad_input(fmt::format("{}: cannot write: {}", file.string(), std::strerror(errno)));
}

evening_recorder::~evening_recorder() {
    if (fd_ >= 0) ::close(fd_);
}

/* One write per line: a kill can cut the recording between lines, never
** inside one. A recording that cannot be written is said once, on standard
** error; the evening goes on. */
void evening_recorder::write_line(const std::string& line) {
    // Stays set for good: a line added after a lost or partial one would leave a scenario with a
    // hole in it.
    if (failed_) return;
    // The setup text ends in a newline already and goes out as it is, all its lines in one write.
    const std::string whole = line.ends_with('\n') ? line : line + '\n';
    const ssize_t put = ::write(fd_, whole.data(), whole.size());
    // A short write counts as a failure; the rest is not tried again.
    if (put == ssize_t(whole.size())) return;
    failed_ = true;
    fmt::print(stderr, "{}: cannot write: {}; the recording stops here\n", file_.string(),
               put < 0 ? std::strerror(errno) : "the disk took only part of a line");
}

void evening_recorder::move_clock_to(clock_seconds t) {
    // Two actions at 20:00:05 get one "until" line between them. An earlier time writes none
    // either, so the scenario's clock never runs back.
    if (t <= written_at_) return;
    write_line(fmt::format("until {}", date_time_text(t)));
    written_at_ = t;
}

void evening_recorder::started(const board_start& start) {
    // The setup's "clock" line states this time, so actions within that second need no "until".
    written_at_ = start.setup.start;
    write_line(scenario_setup_text(start, maker_));
}

void evening_recorder::action(const board_action& a) {
    // Each kind but clock moves the clock before its own line, since a command takes effect at the
    // time the scenario has reached.
    switch (a.kind) {
    case board_action_kind::clock: return;   /* written with the next thing done */
    case board_action_kind::connect: move_clock_to(a.at); write_line(fmt::format("connect {}", a.channel)); return;
    case board_action_kind::busy: move_clock_to(a.at); write_line(fmt::format("busy {}", a.address)); return;
    case board_action_kind::logon: move_clock_to(a.at); write_line(fmt::format("logon {} {}", a.user, a.channel)); return;
    case board_action_kind::logoff: move_clock_to(a.at); write_line(fmt::format("logoff {} {}", a.user, a.channel)); return;
    case board_action_kind::lost: move_clock_to(a.at); write_line(fmt::format("lost {} {}", a.channel, a.why)); return;
    case board_action_kind::daily: move_clock_to(a.at); write_line("daily"); return;
    case board_action_kind::shutdown: move_clock_to(a.at); write_line("shutdown"); return;
    // `a.account` must be set for this kind: it is dereferenced without a test.
    case board_action_kind::account: move_clock_to(a.at); write_line(account_line(*a.account)); return;
    case board_action_kind::account_removed: move_clock_to(a.at); write_line(fmt::format("account {} removed", a.user)); return;
    case board_action_kind::lift: move_clock_to(a.at); write_line(fmt::format("lift {}", a.user)); return;
    }
}

}  // namespace wgs
