/*
 * Parses the two command-line values into numbers that the sweep and the reserve search can use
 * without checking them again. A sweep range is cut at its separators, each piece must be a
 * complete number, and the limits are tested before the list of values is built. read_sweep then
 * applies the limits that concern two ranges together, while a blocked target is resolved against
 * the model's groups to an index. The first fault found ends the reading with an exception.
 */
#include "simulate/sweep_arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "runtime/host_runtime.h"

namespace sim {

namespace {

using wgs::bad_input;

constexpr int most_option = 32767;

// The whole text must be one number: "12x", an empty piece, a leading space or plus sign, and a
// value too large for T all give nullopt.
template <typename T>
std::optional<T> parsed(std::string_view text) {
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

[[noreturn]] void bad_sweep(std::string_view expected, std::string_view found) {
    throw bad_input(fmt::format("--sweep: expected {}, found {}", expected, found));
}

}  // namespace

option_range read_option_range(std::string_view text) {
    const auto form = "OPTION=A..B or OPTION=A..B:STEP in whole numbers (32 bits)";
    const auto quoted = fmt::format("\"{}\"", text);
    // For "5=10..30:10" the marks are at 1, 4 and 8, which gives option 5, first 10, last 30 and
    // step 10.
    const size_t equals = text.find('='), dots = text.find("..");
    // The dots must follow the equals sign, or the unsigned length of A below would wrap round to
    // a huge number.
    if (equals == std::string_view::npos || dots == std::string_view::npos || dots < equals) bad_sweep(form, quoted);
    const size_t colon = text.find(':', dots);
    const auto option = parsed<int>(text.substr(0, equals));
    const auto first = parsed<int>(text.substr(equals + 1, dots - equals - 1));
    // Without a colon the length is npos, which takes everything after the dots.
    const auto last = parsed<int>(text.substr(dots + 2, colon == std::string_view::npos ? colon : colon - dots - 2));
    const auto step = colon == std::string_view::npos ? std::optional<int>(1) : parsed<int>(text.substr(colon + 1));
    if (!option || !first || !last || !step) bad_sweep(form, quoted);
    if (*option < 1 || *option > most_option)
        bad_sweep(fmt::format("an option number from 1 to {}", most_option), quoted);
    if (*first > *last) bad_sweep("A no greater than B", quoted);
    if (*step < 1) bad_sweep("a STEP of 1 or more", quoted);
    // The quotient is one less than the number of values, hence >=: 10..30:10 gives 2 for three
    // values. The 64-bit subtraction holds even the full int range, and the step is already known
    // to be at least 1.
    if (uint64_t((int64_t(*last) - *first) / *step) >= most_sweep_runs)
        bad_sweep(fmt::format("at most {} values", most_sweep_runs), quoted);
    return option_range{*option, *first, *last, *step};
}

std::vector<option_range> read_sweep(const std::vector<std::string>& texts) {
    if (texts.size() > 2)
        bad_sweep("one option, or two for a grid", fmt::format("{} options", texts.size()));
    std::vector<option_range> ranges;
    // At most two ranges of at most 1000 values each arrive here, so the product cannot overflow.
    // A grid of 40 by 25 just fits. An empty list gives an empty result.
    size_t runs = 1;
    for (const std::string& t : texts) {
        ranges.push_back(read_option_range(t));
        runs *= ranges.back().values().size();
    }
    if (ranges.size() == 2 && ranges[0].option == ranges[1].option)
        bad_sweep("two different options", fmt::format("option {} twice", ranges[0].option));
    if (runs > most_sweep_runs)
        bad_sweep(fmt::format("at most {} runs in all", most_sweep_runs), fmt::format("a grid of {}", runs));
    return ranges;
}

blocked_target read_blocked_target(std::string_view text, const traffic_model& m) {
    const size_t equals = text.find('=');
    std::string names;
    for (const user_group& g : m.groups) names += (names.empty() ? "" : ", ") + g.name;
    // This always throws, and the code after each call relies on it: the iterator and the optional
    // are used without a further test.
    const auto fail = [&](std::string_view expected) {
        throw bad_input(fmt::format("--target-blocked: expected {}, found \"{}\"", expected, text));
    };
    if (equals == std::string_view::npos) fail("GROUP=PERCENT");
    const std::string_view group = text.substr(0, equals);
    std::string_view percent = text.substr(equals + 1);
    // Only one percent sign is dropped, so "5%%" is still refused as a number.
    if (!percent.empty() && percent.back() == '%') percent.remove_suffix(1);
    blocked_target t;
    const auto g = std::find_if(m.groups.begin(), m.groups.end(), [&](const user_group& u) { return u.name == group; });
    if (g == m.groups.end()) fail(fmt::format("a group of {} ({})", m.label, names));
    t.group = size_t(g - m.groups.begin());
    const auto p = parsed<double>(percent);
    // from_chars also reads "nan" and "inf" as doubles. A NaN is neither below 0 nor above 100, so
    // it needs the isfinite test.
    if (!p || !std::isfinite(*p) || *p < 0 || *p > 100) fail("a PERCENT from 0 to 100");
    t.percent = *p;
    return t;
}

}  // namespace sim
