/*
 * Turns a board_plan into the host's own setup, starts the host on it and then loads the linked
 * module. The other functions make parts of a plan or read the module's counters back after a run.
 */
#include "bench/bench_board.h"

#include "bench/bench_clock.h"
#include "frame/module.h"
#include "frame/module_state.h"

namespace qbench {

const std::vector<std::pair<int, std::string>> text_appends_off = {
    {21, "false"}, {22, "false"}, {26, "false"}, {27, "false"}};

// The sum is cut to 16 bits at each step, so the difference of two readings stays right across a
// wrap: 65530 before and 4 after give 10.
uint16_t counted(int table) {
    uint16_t sum = 0;
    for (const auto& category : state.counters[table])
        for (uint16_t count : category)
            sum = static_cast<uint16_t>(sum + count);
    return sum;
}

void start_board(const board_plan& plan) {
    wgs::board_setup setup;
    setup.channel_numbers = plan.channels;
    setup.start = wgs::from_civil(board_moment);
    setup.data_dir = plan.data_dir;
    setup.modules_dir = QUELLAN_MODULES_DIR;
    setup.accounts = plan.accounts;
    for (const auto& [n, value] : plan.options) setup.option_overrides.emplace_back(n, value);
    wgs::host_start(setup, [](const wgs::event&) {});
    wgs::host_load_linked("QUELLANS", _INIT__QUELLANS);
}

wgs::account_setup account_holding(const std::string& user_id, const char* key, uint32_t flags) {
    wgs::account_setup a;
    a.user_id = user_id;
    a.keys = {key};
    a.flags = flags;
    return a;
}

std::filesystem::path fresh_data_dir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QUELLAN_BENCH_CACHE) / name;
    // Whatever an earlier run left under this name goes, so two boards in use at once need
    // different names.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace qbench
