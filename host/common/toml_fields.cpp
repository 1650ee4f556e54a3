/*
 * Turns the nodes of a parsed TOML file into plain C++ values and throws bad_input at the first
 * fault. A reader that finds the wrong kind of node or a value out of range goes to expected,
 * which words the complaint, and that goes on to fail, which puts the label and the node's line in
 * front. Neither returns, so the code after a check can use the value it tested. The label is the
 * only state, so the readers can be called in any order.
 */
#include "common/toml_fields.h"

#include <algorithm>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/scenario_values.h"
#include "runtime/toml_reading.h"

namespace wgs {

namespace {

constexpr size_t most_channels = 32767;   /* channel_count is 16-bit signed */

}  // namespace

void toml_fields::fail(const toml::node& at, std::string_view what) const {
    throw bad_input(fmt::format("{}:{}: {}", label_, at.source().begin.line, what));
}

void toml_fields::expected(const toml::node& at, std::string_view key, std::string_view what) const {
    fail(at, fmt::format("{}: expected {}, found {}", key, what, shown_toml_value(at)));
}

void toml_fields::only_keys(const toml::table& t, std::string_view where,
                            std::initializer_list<std::string_view> keys) const {
    // The fault takes its line from the unknown key's value, not from the head of the table.
    for (const auto& [k, v] : t)
        if (std::find(keys.begin(), keys.end(), k.str()) == keys.end())
            fail(v, fmt::format("{}: unknown key \"{}\"; expected one of {}", where, k.str(), fmt::join(keys, ", ")));
}

const toml::node& toml_fields::required(const toml::table& t, std::string_view where, std::string_view key) const {
    const toml::node* n = t.get(key);
    if (!n) fail(t, fmt::format("{}: expected a key \"{}\", found none", where, key));
    return *n;
}

int64_t toml_fields::integer(const toml::node& n, std::string_view key, int64_t lo, int64_t hi) const {
    const auto* v = n.as_integer();
    // Both bounds are included. A float such as 3.0 is not an integer node, so it is refused as a
    // text would be.
    if (!v || v->get() < lo || v->get() > hi) expected(n, key, fmt::format("a whole number from {} to {}", lo, hi));
    return v->get();
}

const std::string& toml_fields::text(const toml::node& n, std::string_view key) const {
    const auto* v = n.as_string();
    if (!v) expected(n, key, "a text in quotes");
    // The reference points into the node: it is good only as long as the parsed table lives.
    return v->get();
}

std::vector<uint16_t> toml_fields::channels(const toml::node& n, std::string_view key, int lowest) const {
    const auto* list = n.as_array();
    if (!list || list->empty()) expected(n, key, "a list of channel numbers and ranges such as \"1-16\"");
    std::vector<uint16_t> numbers;
    std::set<uint16_t> seen;
    for (const toml::node& item : *list) {
        int first = 0, last = 0;
        if (item.is_integer()) {
            first = last = int(integer(item, key, lowest, 65535));
        } else {
            const std::string& word = text(item, key);
            const size_t dash = word.find('-');
            const auto a = number_of<int>(std::string_view(word).substr(0, dash), lowest, 65535);
            // Without a dash the word is a range of one: "16" gives 16 and 16, while "1-16" is cut
            // at the dash into 1 and 16.
            const auto b = dash == std::string::npos ? a
                                                     : number_of<int>(std::string_view(word).substr(dash + 1), lowest, 65535);
            if (!a || !b || *a > *b)
                expected(item, key, fmt::format("a channel number {}..65535 or a range A-B with A <= B", lowest));
            first = *a;
            last = *b;
        }
        // The counter is an int because last may be 65535: a 16-bit one would wrap to 0 there and
        // the loop would not end.
        for (int c = first; c <= last; c++) {
            if (!seen.insert(uint16_t(c)).second) fail(item, fmt::format("{}: channel {} is given twice", key, c));
            // Tested before the push, so a list of exactly 32767 passes; "1-40000" fails when it
            // comes to channel 32768.
            if (numbers.size() == most_channels) fail(item, fmt::format("{}: more than {} channels", key, most_channels));
            numbers.push_back(uint16_t(c));
        }
    }
    return numbers;
}

std::vector<option_override> toml_fields::overrides(const toml::node& n, std::string_view key) const {
    const auto* t = n.as_table();
    if (!t) expected(n, key, "a table of option numbers and values");
    std::vector<option_override> out;
    for (const auto& [k, v] : *t) {
        const auto number = number_of<int>(k.str(), 1, 32767);
        if (!number) fail(v, fmt::format("{}: expected an option number 1..32767, found \"{}\"", key, k.str()));
        std::ostringstream toml_text;
        // The node is printed, not its value, so a text keeps its quotes and stays distinct from a
        // number: "600" in quotes is not turned into 600.
        if (v.is_string()) toml_text << *v.as_string();
        else if (v.is_integer()) toml_text << *v.as_integer();
        else if (v.is_boolean()) toml_text << *v.as_boolean();
        else expected(v, fmt::format("{}.{}", key, k.str()), "a text, a whole number or true/false");
        out.emplace_back(*number, toml_text.str(), fmt::format("{}:{}", label_, v.source().begin.line));
    }
    return out;
}

}  // namespace wgs
