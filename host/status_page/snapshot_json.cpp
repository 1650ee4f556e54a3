/*
 * Turns a board snapshot into the JSON text the page reads. snapshot_json() builds the arrays of
 * lines, delayed callers and recent events first, then moves them into one document beside the
 * guard and the day's counts. The dump comes last and is the one place where text is encoded.
 */
#include <nlohmann/json.hpp>

#include "common/transcript.h"
#include "status_page/snapshot_json.h"

namespace wgs::status {

namespace {

using nlohmann::json;

json when(clock_seconds t) {
    return {{"date", clock_date_text(t)}, {"time", clock_time_text(t)}, {"clock", t}};
}

json line_json(const line_row& l) {
    return {{"channel", l.number},
            {"status", state_name(l.state)},
            {"user", l.user},
            {"category", l.category_key},
            {"online_seconds", l.online_seconds},
            {"guarded", l.guarded},
            {"warned", l.warned}};
}

// A board without a guard gives JSON null, so the "guard" key is there either way.
json guard_json(const std::optional<guard_state>& g) {
    if (!g)
        return nullptr;
    return {{"first", g->first}, {"last", g->last}, {"threshold", g->threshold},
            {"busy", g->busy},   {"active", g->active}};
}

}  // namespace

std::string_view state_name(line_state state) {
    switch (state) {
    case line_state::free: return "free";
    case line_state::logging_on: return "logging on";
    case line_state::online: return "on-line";
    case line_state::in_program: return "in a program";
    }
    // Reached only by a value that no case above names.
    return "free";
}

std::string snapshot_json(const board_snapshot& s) {
    // Made as an array from the start: a plain json left without elements would be dumped as null,
    // not [].
    json lines = json::array();
    for (const auto& l : s.lines)
        lines.push_back(line_json(l));
    json delayed = json::array();
    for (const auto& d : s.delayed)
        delayed.push_back({{"user", d.user}, {"until", when(d.until)}});
    json recent = json::array();
    for (const auto& r : s.recent)
        recent.push_back({{"clock", r.at}, {"line", r.line}});
    // The library sorts an object's keys, so they come out alphabetically, not in this order.
    const json doc = {
        {"version", s.version},
        {"now", when(s.now)},
        {"lines", std::move(lines)},
        {"guard", guard_json(s.guard)},
        {"today",
         {{"logons", s.today.logons},
          {"warnings", s.today.warnings},
          {"bumps", s.today.bumps},
          {"refusals", s.today.refusals},
          {"already_online", s.today.already_online}}},
        {"delayed", std::move(delayed)},
        {"recent", std::move(recent)},
    };
    /* A caller's bytes need not be UTF-8; a bad sequence must not throw. */
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace wgs::status
