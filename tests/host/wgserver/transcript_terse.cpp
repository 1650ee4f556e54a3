#include "transcript_terse.h"

namespace wgs::testing {

std::string terse(const nlohmann::json& e) {
    auto text = [&](const char* field) { return e.at(field).get<std::string>(); };
    std::string line = text("date") + " " + text("time") + " " + text("event");
    if (e.contains("channel"))
        line += " " + std::to_string(e.at("channel").get<int>());
    if (e.contains("user"))
        line += " " + text("user");
    if (e.contains("by"))
        line += " by " + text("by");
    if (e.contains("module"))
        line += " " + text("module") + " | " + text("name");
    if (e.contains("title"))
        line += " " + text("title") + " | " + text("detail");
    if (e.contains("text")) {
        line += " | " + text("text") + " |";
        for (const auto& m : e.at("messages")) {
            std::string args;
            for (const auto& a : m.at("args"))
                args += (args.empty() ? "" : ",") + a.get<std::string>();
            line += " " + std::to_string(m.at("n").get<int>()) + "(" + args + ")";
        }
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
