/*
 * Reads a flag's value as a whole number within the given bounds, or throws bad_input naming flag,
 * bounds and the word found.
 */
#include "wgserver/flag_value.h"

#include <fmt/format.h>

#include "common/scenario_values.h"
#include "common/visible_text.h"

namespace wgs {

int64_t whole_number_flag(std::string_view flag, std::string_view word, int64_t lo, int64_t hi) {
    const auto n = number_of<int64_t>(word, lo, hi);
    if (!n) throw bad_input(fmt::format("{}: expected a whole number from {} to {}, found {}", flag, lo, hi, visible(word)));
    return *n;
}

}  // namespace wgs
