#include "common/transcript.h"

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
    }
    return "unknown";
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
