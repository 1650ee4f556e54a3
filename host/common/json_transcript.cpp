/*
 * Writes an event as one JSON object on a single line. The date, time and event name come first,
 * then the fields its type calls for, chosen by a switch and completed by the tests after it.
 */
#include <nlohmann/json.hpp>

#include "common/transcript.h"

namespace wgs {

std::string json_line(const event& e) {
    // The ordered kind keeps keys as inserted, so the order of the assignments below is the order
    // in the output.
    nlohmann::ordered_json j;
    j["date"] = clock_date_text(e.at);
    j["time"] = clock_time_text(e.at);
    j["event"] = event_name(e.type);
    switch (e.type) {
    case event_type::load:
        j["module"] = e.module;
        j["name"] = e.name;
        break;
    case event_type::audit:
        j["title"] = e.title;
        j["detail"] = e.detail;
        break;
    case event_type::daily:
    case event_type::shutdown:
        break;
    case event_type::listen:
        j["address"] = e.address;
        j["channels"] = e.channels;
        j["protocol"] = e.protocol;
        break;
    case event_type::busy:
    case event_type::http:
        j["address"] = e.address;
        break;
    case event_type::skipped:
        j["line"] = e.line;
        j["command"] = e.command;
        j["why"] = e.why;
        break;
    case event_type::sysop:
        j["command"] = e.command;
        j["channel"] = e.channel;
        j["user"] = e.user;
        j["by"] = e.by;
        j["text"] = e.text;
        break;
    case event_type::connect:
        j["channel"] = e.channel;
        j["address"] = e.address;
        break;
    // The types tested after the switch (lost, badlogon, refused, output) come through here first,
    // so they carry channel and user before their own fields.
    default:
        j["channel"] = e.channel;
        j["user"] = e.user;
    }
    if (e.type == event_type::lost)
        j["why"] = e.why;
    if (e.type == event_type::badlogon)
        j["address"] = e.address;
    if (e.type == event_type::refused) {
        j["by"] = e.by;
        if (!e.why.empty()) j["why"] = e.why;
    }
    if (e.type == event_type::output) {
        j["text"] = e.text;
        // Made before the loop, so an output without messages still has an empty array. The
        // reference points into j, and adding another key to j could move what it refers to.
        auto& messages = j["messages"] = nlohmann::ordered_json::array();
        for (const auto& m : e.messages)
            messages.push_back({{"n", m.number}, {"args", m.args}});
    }
    /* module texts are bytes, not always UTF-8: never let one abort the run */
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace wgs
