/*
 * Turns requests and answers into single JSON lines and back. The readers parse without exceptions
 * and give none for a line of the wrong shape, so bad input never throws from the parse.
 */
#include "serve/control_protocol.h"

#include <nlohmann/json.hpp>

namespace wgs {

namespace {

/* Texts are bytes; one that is not UTF-8 is sent with replacements rather than refused. */
std::string dumped(const nlohmann::json& j) {
    // Indent -1 keeps the JSON on one line, and a newline inside a text is escaped, so the one
    // added here is the only raw newline.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::filesystem::path control_socket_path(const std::filesystem::path& data_dir) {
    return data_dir / control_socket_name;
}

std::string request_line(const std::vector<std::string>& words) { return dumped(nlohmann::json(words)); }

std::optional<std::vector<std::string>> request_words(std::string_view line) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    // A failed parse yields a discarded value, which is no array. An empty array passes and gives
    // an empty list.
    if (!j.is_array()) return std::nullopt;
    std::vector<std::string> words;
    for (const auto& w : j) {
        if (!w.is_string()) return std::nullopt;
        words.push_back(w.get<std::string>());
    }
    return words;
}

std::string answer_line(const control_answer& answer) {
    return dumped({{"status", answer.status}, {"text", answer.text}});
}

std::optional<control_answer> answer_of(std::string_view line) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    // Each member is looked for before it is read: indexing a const object by a missing key is
    // undefined.
    if (!j.is_object() || !j.contains("status") || !j["status"].is_number_integer() || !j.contains("text") ||
        !j["text"].is_string())
        return std::nullopt;
    return control_answer{j["status"].get<int>(), j["text"].get<std::string>()};
}

}  // namespace wgs
