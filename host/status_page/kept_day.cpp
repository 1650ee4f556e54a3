/*
 * Turns the day's counts into one JSON object and back, and decides whether kept counts still
 * belong to the board's current day. Writing, checking and reading walk the same field table, so a
 * count added there is written, required and read alike. Reading checks the whole document before
 * it takes a value from it, so the conversions after the check need no checks of their own. Days
 * are compared by when they began, not by date, because one may begin at the daily call.
 */
#include "status_page/kept_day.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/scenario_values.h"

namespace wgs::status {

namespace {

using nlohmann::json;

constexpr clock_seconds day_seconds = 86400;
constexpr const char* as_of_key = "as_of";

std::array<std::pair<const char*, unsigned day_counts::*>, 5> count_fields() {
    return {{{"logons", &day_counts::logons},
             {"warnings", &day_counts::warnings},
             {"bumps", &day_counts::bumps},
             {"refusals", &day_counts::refusals},
             {"already_online", &day_counts::already_online}}};
}

std::optional<clock_seconds> time_of(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    const auto blank = text.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    return date_time_of(std::string_view(text).substr(0, blank), std::string_view(text).substr(blank + 1));
}

/* What is wrong with the document, or nothing. */
std::optional<std::string> fault_of(const json& doc) {
    if (!doc.is_object()) return "no JSON object";
    const auto fields = count_fields();
    for (const auto& item : doc.items()) {
        const std::string& key = item.key();
        const bool known = key == as_of_key || std::any_of(fields.begin(), fields.end(),
                                                           [&](const auto& f) { return key == f.first; });
        if (!known) return fmt::format("a field \"{}\"", key);
    }
    // contains() must come first: on a const object, operator[] with a missing key is undefined.
    if (!doc.contains(as_of_key) || !time_of(doc[as_of_key]))
        return fmt::format("no \"{}\" date and time YYYY-MM-DD HH:MM:SS", as_of_key);
    for (const auto& [key, member] : fields) {
        const auto it = doc.find(key);
        // Negative numbers and fractions are refused here, and the upper limit lets
        // read_kept_day() narrow to unsigned without loss.
        if (it == doc.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX)
            return fmt::format("no count \"{}\"", key);
    }
    return std::nullopt;
}

}  // namespace

std::string kept_day_text(const kept_day& day) {
    json doc = {{as_of_key, date_time_text(day.as_of)}};
    for (const auto& [key, member] : count_fields()) doc[key] = day.counts.*member;
    return doc.dump() + "\n";
}

std::optional<kept_day> read_kept_day(const std::filesystem::path& file) {
    std::error_code ec;
    // Links are not followed, so a dangling link counts as present and goes on to read_file()
    // instead of starting the day from zero.
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) return std::nullopt;
    const std::string text = read_file(file);
    const json doc = json::parse(text, nullptr, false);
    if (const auto fault = doc.is_discarded() ? std::optional<std::string>("no JSON") : fault_of(doc))
        throw bad_input(fmt::format("{}: expected the day's counts as wgserver serve keeps them, found {}; "
                                    "remove the file to count the day from zero",
                                    file.string(), *fault));
    kept_day day;
    day.as_of = *time_of(doc[as_of_key]);
    for (const auto& [key, member] : count_fields()) day.counts.*member = unsigned(doc[key].get<uint64_t>());
    return day;
}

clock_seconds day_began(clock_seconds t, std::optional<int> daily_at) {
    const clock_seconds since = t - daily_at.value_or(0);
    // The second modulo keeps the remainder in 0 to 86399 when `t` comes before the daily call.
    // With t = 3600 and daily_at = 7200, `since` is -3600 and the remainder 82800, so the day
    // began at -79200, the call of the day before.
    return t - (since % day_seconds + day_seconds) % day_seconds;
}

day_counts counts_to_go_on_from(const std::optional<kept_day>& kept, clock_seconds now, std::optional<int> daily_at) {
    if (!kept || day_began(kept->as_of, daily_at) != day_began(now, daily_at)) return {};
    return kept->counts;
}

}  // namespace wgs::status
