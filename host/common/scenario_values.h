/*
** The values a scenario line holds, each read from one word. Every reader
** takes the whole word or nothing: "12x", "+3" and "" are no numbers.
*/
#ifndef WGSERVER_SCENARIO_VALUES_H
#define WGSERVER_SCENARIO_VALUES_H

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_services.h"
#include "runtime/host_runtime.h"

namespace wgs {

template <class T>
std::optional<T> number_of(std::string_view word, T lo, T hi, int base = 10) {
    T value{};
    const auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (word.empty() || err != std::errc{} || end != word.data() + word.size() || value < lo ||
        value > hi)
        return std::nullopt;
    return value;
}

/* "HH:MM:SS" as seconds after midnight. */
std::optional<int> time_of_day_of(std::string_view word);

/* "YYYY-MM-DD" and "HH:MM:SS" as a clock reading within the host's years. */
std::optional<clock_seconds> date_time_of(std::string_view date, std::string_view time);

/* A clock reading as date_time_of reads it: "YYYY-MM-DD HH:MM:SS". */
std::string date_time_text(clock_seconds t);

/* A 32-bit flag word in hex, "0x" optional. */
std::optional<uint32_t> flag_word_of(std::string_view word);

/* Printable ASCII characters only, no blanks; never empty. */
bool is_printable_word(std::string_view word);

/* A printable word of 1 to 29 characters. */
bool is_user_id(std::string_view word);

/* The room an account record has for its keys, joined by commas. */
constexpr size_t keys_room = sizeof(account_record::keys) - 1;

/* A comma-separated key list, split at each comma ("" is one empty key). */
std::vector<std::string> keys_of(std::string_view list);

/* Letters, digits and '_': the name builds the library's file name and
** its start-up symbol, so nothing else may reach either. */
bool is_module_name(std::string_view word);

}  // namespace wgs

#endif
