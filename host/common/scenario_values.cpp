/*
 * Reads the words of a scenario line into numbers, times, dates, flags and names, giving nothing
 * or false for a malformed word. Dates and times share two helpers: field reads digits at a fixed
 * place, and hms_of checks the shape of a time. Whether a date exists is left to clock_of.
 */
#include "common/scenario_values.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/civil_clock.h"

namespace wgs {

namespace {

/* A fixed-width decimal field; from_chars alone would take a sign. */
std::optional<int> field(std::string_view word, size_t at, size_t width) {
    // Callers check the word's length first, since substr throws when the start lies past the end.
    const auto digits = word.substr(at, width);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return number_of<int>(digits, 0, 9999);
}

struct hms {
    int hour, minute, second;
};

std::optional<hms> hms_of(std::string_view word) {
    if (word.size() != 8 || word[2] != ':' || word[5] != ':')
        return std::nullopt;
    const auto h = field(word, 0, 2), m = field(word, 3, 2), s = field(word, 6, 2);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    return hms{*h, *m, *s};
}

}  // namespace

std::optional<int> time_of_day_of(std::string_view word) {
    const auto t = hms_of(word);
    if (!t)
        return std::nullopt;
    // 18:30:05 gives 64800 + 1800 + 5 = 66605.
    return t->hour * 3600 + t->minute * 60 + t->second;
}

std::optional<clock_seconds> date_time_of(std::string_view date, std::string_view time) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    const auto y = field(date, 0, 4), mo = field(date, 5, 2), d = field(date, 8, 2);
    const auto t = hms_of(time);
    if (!y || !mo || !d || !t)
        return std::nullopt;
    // The fields are only known to be digits here; clock_of refuses 2023-02-29 or a year outside
    // the host's span.
    return clock_of({*y, *mo, *d, t->hour, t->minute, t->second});
}

std::string date_time_text(clock_seconds t) {
    const auto c = civil_of(t);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::optional<uint32_t> flag_word_of(std::string_view word) {
    // A bare "0x" leaves an empty word, which number_of refuses. The prefix has to go because
    // from_chars does not accept one in base 16.
    if (word.starts_with("0x") || word.starts_with("0X"))
        word.remove_prefix(2);
    return number_of<uint32_t>(word, 0, UINT32_MAX, 16);
}

bool is_printable_word(std::string_view word) {
    // Bytes above 0x7f fail whether char is signed or not: as negative values they miss the lower
    // bound, as positive ones the upper.
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool is_user_id(std::string_view word) {
    return word.size() <= 29 && is_printable_word(word);
}

std::vector<std::string> keys_of(std::string_view list) {
    std::vector<std::string> keys;
    // Ends at the piece that reaches the end of the list, so empty pieces are kept: "A,,B," gives
    // A, an empty key, B and another empty key.
    for (size_t start = 0;; ) {
        const size_t comma = std::min(list.find(',', start), list.size());
        keys.emplace_back(list.substr(start, comma - start));
        if (comma == list.size())
            return keys;
        start = comma + 1;
    }
}

bool is_module_name(std::string_view word) {
    // Plain ranges keep the test independent of the locale.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace wgs
