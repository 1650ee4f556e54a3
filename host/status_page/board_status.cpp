#include "status_page/board_status.h"

#include "runtime/option_file.h"
#include "status_page/guard_settings.h"

namespace wgs::status {

namespace {

constexpr const char* module_name = "QUELLANS";
constexpr const char* module_options = "quellans.mcv";
constexpr const char* bumped_user_file = "quellans.dat";

}  // namespace

board_status::board_status(const board_setup& setup, day_counts so_far)
    : setup_(setup), tracker_(setup.data_dir / bumped_user_file, setup.daily_at, so_far) {}

/* The option file the module was given, found as its open found it, with
** the board's overrides. */
void board_status::read_guard() {
    const auto file = setup_.config_file ? setup_.config_file : find_module_file(setup_, module_options);
    if (!file)
        return;
    auto options = option_file::load(*file);
    for (const auto& o : setup_.option_overrides)
        options->override_option(o.number, o.value, o.source);
    tracker_.set_guard(read_guard_settings(*options));
}

void board_status::note(const wgs::event& e) {
    tracker_.note(e);
    /* The module has read its options and was content with them. */
    if (e.type == event_type::load && e.module == module_name)
        read_guard();
}

board_snapshot board_status::snapshot() {
    return tracker_.snapshot(host_clock(), host_board_view());
}

}  // namespace wgs::status
