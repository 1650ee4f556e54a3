/*
 * Follows the recording's calls beside the replay's, to tell whether a command still has its call
 * to act on. open_ changes as the recording goes, whether or not a command ran, while started_
 * changes only when the replay did start a call. For each step why_skipped is asked first and note
 * told afterwards, in the order of the file.
 */
#include "run/recorded_calls.h"

#include <fmt/format.h>

namespace wgs {

namespace {

// A channel that the board view does not list counts as free.
bool is_free(uint16_t channel) {
    for (const auto& line : host_board_view())
        if (line.number == channel) return line.state == line_state::free;
    return true;
}

}  // namespace

/* Started by the replay and not freed since: the module or the host may
** free a line between two commands, but only a command starts a call. */
bool recorded_calls::held(const call& c, uint16_t channel) const {
    const auto started = started_.find(channel);
    return started != started_.end() && started->second == c.first_line && !is_free(channel);
}

// A connect falls to the default, so that note opens a new call for it even where one is still
// open on the line.
std::optional<uint16_t> recorded_calls::call_of(const scenario_step& step) const {
    const auto on_line = open_.find(step.channel);
    const bool open = on_line != open_.end();
    switch (step.kind) {
    case step_kind::logon:
        if (open && on_line->second.user.empty()) return step.channel;
        return std::nullopt;
    case step_kind::drop:
    case step_kind::lost:
    case step_kind::status:
    case step_kind::weight:
        if (open) return step.channel;
        return std::nullopt;
    case step_kind::logoff: {
        if (step.channel_named) {
            if (open && on_line->second.user == step.name) return step.channel;
            return std::nullopt;
        }
        /* An older recording, without the line: the call the replay still
        ** has him on, else his latest. */
        std::optional<uint16_t> latest;
        for (const auto& [channel, c] : open_) {
            if (c.user != step.name) continue;
            if (held(c, channel)) return channel;
            if (!latest || c.first_line > open_.at(*latest).first_line) latest = channel;
        }
        return latest;
    }
    default: return std::nullopt;
    }
}

std::optional<std::string> recorded_calls::why_skipped(const scenario_step& step) const {
    const auto channel = call_of(step);
    if (!channel) return std::nullopt;
    const call& c = open_.at(*channel);
    if (c.skipped) return fmt::format("its call was skipped at line {}", *c.skipped);
    if (!held(c, *channel)) return fmt::format("its call (from line {}) has already ended", c.first_line);
    return std::nullopt;
}

void recorded_calls::note(const scenario_step& step, bool ran) {
    const auto channel = call_of(step);
    switch (step.kind) {
    case step_kind::connect:
    case step_kind::logon: {
        // No call was waiting here: a new one replaces what the line had, and its first line
        // becomes its identity.
        if (!channel) {
            open_.insert_or_assign(step.channel, call{step.line, {}, {}});
            if (ran) started_[step.channel] = step.line;
        }
        call& c = open_.at(step.channel);
        // The first skipped line is kept, so later messages name the cause and not the latest
        // consequence.
        if (!ran && !c.skipped) c.skipped = step.line;
        if (step.kind == step_kind::logon) c.user = step.name;
        return;
    }
    case step_kind::drop:
    case step_kind::lost:
    case step_kind::logoff:
        if (channel) open_.erase(*channel);
        return;
    default: return;
    }
}

}  // namespace wgs
