/*
** One key test of a line's user, as the poll makes it, beside its floor: a
** plain std::unordered_set<std::string> look-up of the same key text among
** the names the board's accounts hold. The user holds a few keys and is
** asked the one his account lists last.
*/
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_board.h"
#include "bench/bench_rows.h"
#include "host_services.h"

namespace qbench {

namespace {

const char* const tested_user = "TESTED";
const std::vector<std::string> held_keys{"DEMO", "MEMBER", "WATCHER", last_category_key};

void key_test(benchmark::State& st) {
    board_plan plan;
    plan.data_dir = fresh_data_dir(key_test_row);
    wgs::account_setup user;
    user.user_id = tested_user;
    user.keys = held_keys;
    plan.accounts = {user};
    start_board(plan);
    wgs::host_logon(tested_user, plan.channels.front());
    if (!find_online(tested_user, 1)) {
        st.SkipWithError("the user is not on-line");
        return;
    }
    const std::string key = last_category_key;
    for (auto _ : st)
        benchmark::DoNotOptimize(other_holds_key(key.c_str()));
    if (!other_holds_key(key.c_str()))
        st.SkipWithError("the user does not hold the key");
}

void key_test_floor(benchmark::State& st) {
    const std::unordered_set<std::string> names(held_keys.begin(), held_keys.end());
    const std::string key = last_category_key;
    for (auto _ : st)
        benchmark::DoNotOptimize(names.count(key.c_str()));
}

}  // namespace

void register_key_test() {
    measured(benchmark::RegisterBenchmark(key_test_row, key_test));
    measured(benchmark::RegisterBenchmark(key_test_floor_row, key_test_floor));
}

}  // namespace qbench
