/*
 * Builds the page's copy of the guard's settings from the module's option file, and turns a
 * category number into its key, a negative number giving an empty string.
 */
#include "status_page/guard_settings.h"

namespace wgs::status {

namespace {

constexpr int delay_option = 23;

}  // namespace

std::string guard_settings::category_of(const std::vector<std::string>& keys) const {
    const int n = category_number(keys);
    return n < 0 ? std::string() : category_keys[size_t(n)];
}

guard_settings read_guard_settings(const option_file& options) {
    return guard_settings{read_guard_options(options), int(options.number(delay_option, 0, 7200))};
}

}  // namespace wgs::status
