/*
 * Gives the short texts for event types, reasons for a lost connection, clock readings and channel
 * lists. Nothing here keeps state. The reasons stand in one table, read both by the check of a
 * reason and by the text that lists them, so the two cannot disagree.
 */
#include "common/transcript.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "common/civil_clock.h"

namespace wgs {

std::string_view event_name(event_type type) {
    switch (type) {
    case event_type::load: return "load";
    case event_type::logon: return "logon";
    case event_type::refused: return "refused";
    case event_type::output: return "output";
    case event_type::hangup: return "hangup";
    case event_type::logoff: return "logoff";
    case event_type::audit: return "audit";
    case event_type::daily: return "daily";
    case event_type::shutdown: return "shutdown";
    case event_type::listen: return "listen";
    case event_type::connect: return "connect";
    case event_type::busy: return "busy";
    case event_type::badlogon: return "badlogon";
    case event_type::lost: return "lost";
    case event_type::skipped: return "skipped";
    case event_type::http: return "http";
    case event_type::sysop: return "sysop";
    }
    // Reached by a value that has no case above; the switch has no default, so a compiler can warn
    // of an enumerator left out.
    return "unknown";
}

namespace {

constexpr std::string_view lost_reasons[] = {lost_closed, "failures", "timeout", "idle",         "flood",
                                             "output",    "penalty",  lost_sysop, lost_protocol};

}  // namespace

bool is_lost_reason(std::string_view why) {
    return std::find(std::begin(lost_reasons), std::end(lost_reasons), why) != std::end(lost_reasons);
}

std::string lost_reasons_text() {
    std::string text;
    // The first reason gets nothing in front, the last " or ", those between a comma.
    for (size_t i = 0; i < std::size(lost_reasons); i++)
        text += fmt::format("{}{}", i == 0 ? "" : i + 1 == std::size(lost_reasons) ? " or " : ", ", lost_reasons[i]);
    return text;
}

std::string channel_list_text(const std::vector<int>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        // j runs to the end of the run that starts at i: 1, 2, 3, 5 gives "1-3,5". Numbers that
        // fall or repeat start a new run, and an empty list gives an empty text.
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) j++;
        if (!text.empty()) text += ',';
        text += j == i ? fmt::format("{}", numbers[i]) : fmt::format("{}-{}", numbers[i], numbers[j]);
        i = j + 1;
    }
    return text;
}

std::string clock_date_text(clock_seconds t) {
    const auto c = civil_of(t);
    return fmt::format("{:02}/{:02}/{:02}", c.month, c.day, c.year % 100);
}

std::string clock_time_text(clock_seconds t) {
    const auto c = civil_of(t);
    return fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second);
}

}  // namespace wgs
