/*
 * Reads a transcript of one JSON object per line, checks it and feeds it to a history_builder,
 * which adds the calls to the inputs of the fit. All lines are turned into events before the
 * builder starts, because it needs the time of the first one, and because a fault in a late line
 * then leaves the inputs untouched. Helpers report a fault without its place; the reading loop
 * catches it and puts the file and line number in front.
 */
#include <array>
#include <cstdio>
#include <set>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/civil_clock.h"
#include "common/transcript.h"
#include "model/history_inputs.h"

namespace fit {

namespace {

using wgs::bad_input;
using nlohmann::json;

/* The events a history is made of; the others are passed over. */
constexpr std::array<wgs::event_type, 6> wanted = {wgs::event_type::logon,  wgs::event_type::refused,
                                                   wgs::event_type::busy,   wgs::event_type::hangup,
                                                   wgs::event_type::logoff, wgs::event_type::lost};

// An empty result means a valid event that the history does not use, not a fault.
std::optional<wgs::event_type> type_of(const std::string& name) {
    for (const auto t : wanted)
        if (wgs::event_name(t) == name) return t;
    return std::nullopt;
}

std::string text_field(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) throw bad_input(fmt::format("expected a text \"{}\"", key));
    return it->get<std::string>();
}

// Accepts -1 as well as 0 to 65535, and checks the range on 64 bits before narrowing to int.
int channel_field(const json& j) {
    const auto it = j.find("channel");
    if (it == j.end() || !it->is_number_integer() || it->get<int64_t>() < -1 || it->get<int64_t>() > 65535)
        throw bad_input("expected a channel number \"channel\"");
    return int(it->get<int64_t>());
}

wgs::clock_seconds at_of(const json& j) {
    const auto at = board_clock_of(text_field(j, "date"), text_field(j, "time"));
    if (!at) throw bad_input("expected \"date\" MM/DD/YY and \"time\" HH:MM:SS of a real date");
    return *at;
}

// Fields are demanded only as far as the type needs them: busy needs just its time, lost also a
// channel, the others a user too, and refused its "by" as well. The early returns leave the
// remaining fields at their defaults.
wgs::event event_of(const json& j, wgs::event_type type) {
    wgs::event e{};
    e.type = type;
    e.at = at_of(j);
    if (type == wgs::event_type::busy) return e;
    e.channel = channel_field(j);
    if (type == wgs::event_type::lost) return e;
    e.user = text_field(j, "user");
    if (type == wgs::event_type::refused) e.by = text_field(j, "by");
    return e;
}

}  // namespace

std::optional<wgs::clock_seconds> board_clock_of(const std::string& date, const std::string& time) {
    int mo, d, y, h, mi, s;
    char end;
    // The trailing %c catches anything after the year, since a fourth conversion makes the result
    // 4. The length check turns away short forms such as "6/8/97", which would also convert three
    // numbers.
    if (std::sscanf(date.c_str(), "%2d/%2d/%2d%c", &mo, &d, &y, &end) != 3 || date.size() != 8) return std::nullopt;
    if (std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &end) != 3 || time.size() != 8) return std::nullopt;
    // Two-digit years from 80 on fall in the 1900s and the rest in the 2000s: 97 becomes 1997, 05
    // becomes 2005.
    return wgs::clock_of({y >= 80 ? 1900 + y : 2000 + y, mo, d, h, mi, s});
}

// Only the first character that is not white space decides. An empty or unreadable file fails the
// read and gives false.
bool looks_like_json(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char c = 0;
    while (in.get(c) && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {}
    return in && c == '{';
}

/* The transcript holds what the module decided; who the callers are comes
** with the accounts. Its time runs from its first line to its last. */
void read_json_transcript(const std::filesystem::path& file, const std::vector<wgs::account_setup>& accounts,
                          fit_inputs& in) {
    std::ifstream text(file, std::ios::binary);
    if (!text) throw bad_input(fmt::format("{}: cannot read", file.string()));
    std::set<std::string> known;
    for (const auto& a : accounts) known.insert(a.user_id);
    std::vector<wgs::event> events;
    std::string line;
    for (int n = 1; std::getline(text, line); n++) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            const json j = json::parse(line);
            if (!j.is_object()) throw bad_input("expected a JSON object");
            const auto type = type_of(text_field(j, "event"));
            /* Every event moves the clock; only the callers' make the history. */
            wgs::event e{};
            // Events outside the wanted list go in as daily, carrying nothing but their time.
            e.type = wgs::event_type::daily;
            if (type) e = event_of(j, *type);
            else e.at = at_of(j);
            // Equal times pass; only a step backwards is refused.
            if (!events.empty() && e.at < events.back().at) throw bad_input("expected events in time order");
            if (type == wgs::event_type::logon && !known.contains(e.user))
                throw bad_input(fmt::format("{} logs on, but the accounts given hold no such user-ID", e.user));
            events.push_back(e);
        } catch (const json::exception&) {
            throw bad_input(fmt::format("{}:{}: expected a line of a JSON transcript (--json), found no JSON", file.string(), n));
        } catch (const bad_input& e) {
            throw bad_input(fmt::format("{}:{}: {}", file.string(), n, e.what()));
        }
    }
    // This check also protects the front() and back() calls below, which need at least one event.
    if (events.empty()) throw bad_input(fmt::format("{}: expected a JSON transcript, found no events", file.string()));

    const size_t calls_before = in.calls.calls.size();
    history_builder builder(in.calls, accounts, events.front().at);
    for (const auto& e : events) builder.event(e);
    builder.finish();
    in.notes.push_back({file.string(), "JSON transcript", uint64_t(in.calls.calls.size() - calls_before),
                        double(events.back().at - events.front().at) / 86400, {}});
}

}  // namespace fit
