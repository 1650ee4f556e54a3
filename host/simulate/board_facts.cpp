#include "simulate/board_facts.h"

#include <algorithm>
#include <utility>

#include "runtime/option_file.h"

namespace sim {

namespace {

enum option_number {
    exempt_key = 2, watcher_key = 3, first_category_key = 4,
    first_guarded_option = 17, last_guarded_option = 18
};
constexpr int category_count = 10;

/* As the host answers a key test: case folded, and an empty key names none. */
bool holds(const user_group& g, const std::string& key) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return !key.empty() && std::any_of(g.keys.begin(), g.keys.end(), [&](const std::string& k) {
        return std::equal(k.begin(), k.end(), key.begin(), key.end(),
                          [&](char a, char b) { return fold(a) == fold(b); });
    });
}

}  // namespace

board_facts read_board_facts(const traffic_model& m, const std::filesystem::path& modules_dir) {
    board_facts b;
    b.option_file = m.option_file ? *m.option_file : modules_dir / "quellans.mcv";
    const auto options = wgs::option_file::load(b.option_file);
    for (const auto& o : m.option_overrides) options->override_option(o.number, o.value, o.source);

    b.reserve = int(options->number(reserve_option, 0, 255));
    b.first_guarded = uint16_t(options->number(first_guarded_option, 0, 255));
    b.last_guarded = uint16_t(options->number(last_guarded_option, 0, 255));
    if (b.first_guarded > b.last_guarded) std::swap(b.first_guarded, b.last_guarded);
    b.busy_threshold = b.last_guarded - b.first_guarded + 1 - b.reserve;

    const std::string& exempt = options->text(exempt_key);
    const std::string& watcher = options->text(watcher_key);
    for (const user_group& g : m.groups) {
        group_standing s;
        for (int i = 0; i < category_count && s.category < 0; i++) {
            const std::string& key = options->text(first_category_key + i);
            if (holds(g, key)) {
                s.category = i;
                s.category_key = key;
            }
        }
        s.exempt = holds(g, exempt);
        s.watcher = holds(g, watcher);
        s.counted = s.category >= 0 && !g.uncounted;
        b.groups.push_back(s);
    }
    return b;
}

}  // namespace sim
