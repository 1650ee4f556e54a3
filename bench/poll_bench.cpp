/*
** One poll of a board whose guarded channels are all busy and whose users
** are all candidates. In the main rows each holds only the last category
** key, so each takes the exempt test and all ten category tests; in the
** last row only the first, so each takes two. The busy count is at the
** threshold, so every poll searches and warns its victim.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "bench/bench_board.h"
#include "bench/bench_rows.h"
#include "frame/module_state.h"
#include "watch/watch.h"

namespace qbench {

namespace {

std::string poll_user(int channel) { return fmt::format("USER{:03}", channel); }

void poll(benchmark::State& st, int busy_channels, const char* key) {
    board_plan plan;
    plan.channels.clear();
    for (int n = 0; n < busy_channels; n++) {
        plan.channels.push_back(static_cast<uint16_t>(n));
        plan.accounts.push_back(account_holding(poll_user(n), key));
    }
    plan.data_dir = fresh_data_dir(row_name(poll_row, busy_channels));
    plan.options = text_appends_off;
    plan.options.insert(plan.options.end(),
                        {{15, "1"}, {17, "0"}, {18, fmt::format("{}", busy_channels - 1)}});
    start_board(plan);
    for (int n = 0; n < busy_channels; n++)
        wgs::host_logon(poll_user(n), static_cast<uint16_t>(n));

    const uint16_t warned_before = counted(WARNINGS);
    uint16_t polls = 0;
    for (auto _ : st) {
        poll_channels();
        polls++;
    }
    if (static_cast<uint16_t>(counted(WARNINGS) - warned_before) != polls)
        st.SkipWithError("a poll gave no warning: not every channel was busy with a candidate");
}

}  // namespace

void register_poll(const std::vector<int>& busy_channels) {
    for (int n : busy_channels)
        measured(benchmark::RegisterBenchmark(row_name(poll_row, n).c_str(), poll, n, last_category_key));
    const int most = busy_channels.back();
    measured(benchmark::RegisterBenchmark(row_name(first_category_poll_row, most).c_str(), poll, most,
                                          first_category_key));
}

}  // namespace qbench
