/*
 * Reads the guard's settings from the option file once into a plain struct, and matches a caller's
 * keys against them. category_number asks holds_key about each category key in turn, so both share
 * its case folding and its rule for empty keys.
 */
#include "common/guard_options.h"

#include <algorithm>
#include <utility>

namespace wgs {

namespace {

enum option_number { exempt_option = 2, watcher_option = 3, first_category_option = 4,
                     first_guarded_option = 17, last_guarded_option = 18 };
constexpr int category_count = 10;

}  // namespace

bool holds_key(const std::vector<std::string>& keys, const std::string& key) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return !key.empty() && std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
        return std::equal(k.begin(), k.end(), key.begin(), key.end(),
                          [&](char a, char b) { return fold(a) == fold(b); });
    });
}

// The lowest category wins when several keys match. A category whose key is empty is passed over,
// since holds_key refuses it.
int guard_options::category_number(const std::vector<std::string>& keys) const {
    for (size_t i = 0; i < category_keys.size(); ++i)
        if (holds_key(keys, category_keys[i])) return int(i);
    return -1;
}

/* In the module's own order, so that of two faults the same one is told. */
guard_options read_guard_options(const option_file& options) {
    guard_options g;
    g.exempt_key = options.text(exempt_option);
    g.watcher_key = options.text(watcher_option);
    g.reserve = int(options.number(reserve_option, 0, 255));
    g.first = int(options.number(first_guarded_option, 0, 255));
    g.last = int(options.number(last_guarded_option, 0, 255));
    // The ends may be given in either order, and must be sorted before the subtraction: 10 and 4
    // become 4..10, seven channels, and a reserve of 2 leaves a threshold of 5.
    if (g.first > g.last) std::swap(g.first, g.last);
    g.threshold = g.last - g.first + 1 - g.reserve;
    for (int i = 0; i < category_count; ++i) g.category_keys.push_back(options.text(first_category_option + i));
    return g;
}

}  // namespace wgs
