/*
 * Writes an event as one line for a person to read: date, time, event name, channel and user in
 * padded columns, then the matter particular to its type. human_line lays out the columns and
 * calls matter_of for the rest.
 */
#include <fmt/format.h>

#include "common/transcript.h"
#include "common/visible_text.h"

namespace wgs {

namespace {

/* What follows the user column: the event's own matter. */
std::string matter_of(const event& e) {
    switch (e.type) {
    case event_type::load: return fmt::format("{}: {}", visible(e.module), visible(e.name));
    case event_type::refused: return e.why.empty() ? fmt::format("by {}", e.by) : fmt::format("by {}: {}", e.by, e.why);
    case event_type::audit: return fmt::format("{}: {}", visible(e.title), visible(e.detail));
    case event_type::output: {
        std::string shown = visible(e.text);
        // Each message follows the text in brackets, its arguments quoted: number 12 with a and b
        // adds two blanks and [12 "a" "b"].
        for (const auto& m : e.messages) {
            fmt::format_to(std::back_inserter(shown), "  [{}", m.number);
            for (const auto& a : m.args)
                fmt::format_to(std::back_inserter(shown), " \"{}\"", visible(a));
            shown += ']';
        }
        return shown;
    }
    case event_type::listen:
        return fmt::format("{} channels {}{}", visible(e.address), channel_list_text(e.channels),
                           e.protocol == "ssh" ? " ssh" : "");
    case event_type::connect:
    case event_type::badlogon:
    case event_type::busy:
    case event_type::http: return visible(e.address);
    case event_type::lost: return e.why;
    case event_type::sysop: return fmt::format("{} by {}: {}", e.command, visible(e.by), visible(e.text));
    case event_type::skipped: return fmt::format("line {}: {}: {}", e.line, visible(e.command), visible(e.why));
    // Types without a case add nothing after the user column.
    default: return {};
    }
}

}  // namespace

std::string human_line(const event& e) {
    // A negative number stands for no channel. The empty text is still padded to five, so the user
    // column stays in line.
    const std::string channel = e.channel < 0 ? "" : std::to_string(e.channel);
    // The widths are minimums: a longer name is kept whole and pushes the later columns right.
    std::string line = fmt::format("{} {}  {:<8} {:>5}  {:<12}  {}", clock_date_text(e.at),
                                   clock_time_text(e.at), event_name(e.type), channel,
                                   visible(e.user), matter_of(e));
    // Empty last columns leave padding behind, which is cut here.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

}  // namespace wgs
