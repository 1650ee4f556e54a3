/*
 * Flattens parsed JSON events into short strings that tests compare whole. The list overload calls
 * the single-event one for each element and keeps the order.
 */
#include "transcript_terse.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace wgs::testing {

std::string terse(const nlohmann::json& e) {
    // at() throws on an absent field, so an event without its date, time or event name raises an
    // error instead of giving a shorter line.
    auto text = [&](const char* field) { return e.at(field).get<std::string>(); };
    std::string line = fmt::format("{} {} {}", text("date"), text("time"), text("event"));
    if (e.contains("channel"))
        line += fmt::format(" {}", e.at("channel").get<int>());
    if (e.contains("user"))
        line += fmt::format(" {}", text("user"));
    if (e.contains("by"))
        line += fmt::format(" by {}", text("by"));
    if (e.contains("module"))
        line += fmt::format(" {} | {}", text("module"), text("name"));
    if (e.contains("title"))
        line += fmt::format(" {} | {}", text("title"), text("detail"));
    // A text field requires a messages array beside it, which may be empty. Number 35 with
    // argument "60" adds " 35(60)"; number 36 without arguments adds " 36()".
    if (e.contains("text")) {
        line += fmt::format(" | {} |", text("text"));
        for (const auto& m : e.at("messages"))
            line += fmt::format(" {}({})", m.at("n").get<int>(),
                                fmt::join(m.at("args").get<std::vector<std::string>>(), ","));
    }
    return line;
}

std::vector<std::string> terse(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> lines;
    for (const auto& e : events)
        lines.push_back(terse(e));
    return lines;
}

}  // namespace wgs::testing
