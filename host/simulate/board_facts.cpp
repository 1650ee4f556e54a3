/*
 * Loads the option file, applies the model's overrides, and works out from the guard options how
 * each group of callers stands with the module's keys.
 */
#include "simulate/board_facts.h"

#include "runtime/option_file.h"

namespace sim {

board_facts read_board_facts(const traffic_model& m, const std::filesystem::path& modules_dir) {
    /* Absolute: the host moves into its data folder, and a recording names the file. */
    const auto file = m.option_file ? *m.option_file : std::filesystem::absolute(modules_dir / "quellans.mcv");
    const auto options = wgs::option_file::load(file);
    for (const auto& o : m.option_overrides) options->override_option(o.number, o.value, o.source);
    // Only after the overrides, or the guard options would miss them.
    board_facts b{wgs::read_guard_options(*options), file, {}};

    for (const user_group& g : m.groups) {
        group_standing s;
        s.category = b.category_number(g.keys);
        // A group with no category key keeps -1 and an empty text, and is not counted even when
        // g.uncounted is false.
        if (s.category >= 0) s.category_key = b.category_keys[size_t(s.category)];
        s.exempt = wgs::holds_key(g.keys, b.exempt_key);
        s.watcher = wgs::holds_key(g.keys, b.watcher_key);
        s.counted = s.category >= 0 && !g.uncounted;
        b.groups.push_back(s);
    }
    return b;
}

}  // namespace sim
