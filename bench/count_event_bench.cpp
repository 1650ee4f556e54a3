/*
** One count_event for a user who holds only the last category key: the
** clock, the account read and all ten key tests.
*/
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_board.h"
#include "bench/bench_rows.h"
#include "frame/module_state.h"
#include "stats/stats.h"

namespace qbench {

namespace {

const char* const counted_user = "COUNTED";

void one_count(benchmark::State& st) {
    board_plan plan;
    plan.data_dir = fresh_data_dir(count_event_row);
    plan.accounts = {last_category_account(counted_user)};
    start_board(plan);
    const uint16_t before = counted(LOGONS);
    uint16_t calls = 0;
    for (auto _ : st) {
        count_event(counted_user, LOGON);
        calls++;
    }
    if (static_cast<uint16_t>(counted(LOGONS) - before) != calls)
        st.SkipWithError("a call did not count");
}

}  // namespace

void register_count_event() { measured(benchmark::RegisterBenchmark(count_event_row, one_count)); }

}  // namespace qbench
