#include "status_page/guard_settings.h"

#include <algorithm>
#include <utility>

namespace wgs::status {

namespace {

enum option_number {
    first_category_key = 4, reserve_option = 15, first_guarded_option = 17, last_guarded_option = 18,
    delay_option = 23
};
constexpr int category_count = 10;

/* Key names compare without regard to case; an empty one names no key. */
bool same_key(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return !a.empty() && std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                    [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::string guard_settings::category_of(const std::vector<std::string>& keys) const {
    for (const auto& c : category_keys)
        if (std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return same_key(c, k); }))
            return c;
    return {};
}

guard_settings read_guard_settings(const option_file& options) {
    guard_settings g;
    g.first = int(options.number(first_guarded_option, 0, 255));
    g.last = int(options.number(last_guarded_option, 0, 255));
    if (g.first > g.last)
        std::swap(g.first, g.last);
    g.threshold = g.last - g.first + 1 - int(options.number(reserve_option, 0, 255));
    for (int i = 0; i < category_count; ++i)
        g.category_keys.push_back(options.text(first_category_key + i));
    g.delay_seconds = int(options.number(delay_option, 0, 7200));
    return g;
}

}  // namespace wgs::status
