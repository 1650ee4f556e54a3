/*
** The log-on delay check through the host's keyed data file, for a caller
** with a record who is delayed and for one without a record, beside the
** bare look-up of the same key in the same file. A delayed caller is also
** counted, and counting reads his account: his check is set beside that
** pair of bare look-ups too.
*/
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_board.h"
#include "bench/bench_rows.h"
#include "bench/bumped_file_cache.h"
#include "bench/storage_floor.h"
#include "delay/bumped_record.h"
#include "delay/delay.h"
#include "host_services.h"

namespace qbench {

namespace {

/* The line the checked caller is served on: someone must be on it for the
** host to deliver the refusal there, as it would at a real log-on. */
const char* const line_holder = "HOLDER";

std::string checked_caller(size_t records, bool delayed) {
    return delayed ? recorded_caller(records) : unrecorded_caller(records);
}

/* The check and its floors run on the same board, so that the host's own
** connection to the file is open beside the floor's, as in the check. */
void start_delay_board(size_t records, const std::string& caller) {
    board_plan plan;
    plan.data_dir = bumped_file_dir(records);
    plan.accounts = {last_category_account(caller, FLAG_SELF_DISCONNECT), last_category_account(line_holder)};
    plan.options = text_appends_off;
    start_board(plan);
    wgs::host_logon(line_holder, plan.channels[0]);
}

void delay_check(benchmark::State& st, size_t records, bool delayed) {
    const std::string caller = checked_caller(records, delayed);
    start_delay_board(records, caller);
    account_record caller_account{};
    caller.copy(caller_account.user_id, sizeof caller_account.user_id - 1);
    current_channel = 0;
    current_account = &caller_account;
    current_flags = FLAG_SELF_DISCONNECT;
    const int16_t expected = delayed ? 1 : 0;
    for (auto _ : st)
        if (check_logon_delay() != expected)
            return st.SkipWithError("the check gave another answer than the file holds");
}

/* The caller's look-up in quellans.dat; with also_account, the look-up of
** his account that counting the DELAY makes as well. */
void bare_floor(benchmark::State& st, size_t records, bool delayed, bool also_account) {
    const std::string caller = checked_caller(records, delayed);
    start_delay_board(records, caller);
    bare_lookup bumped(bumped_file_dir(records) / "quellans.dat");
    bare_lookup accounts(bumped_file_dir(records) / "accounts.dat");
    uint8_t record[sizeof(account_record)];
    for (auto _ : st) {
        if (bumped.find(caller, record, BUMPED_RECORD_LENGTH) != delayed)
            return st.SkipWithError("the bare look-up gave another answer than the file holds");
        if (also_account && !accounts.find(caller, record, sizeof record))
            return st.SkipWithError("the caller has no account");
        benchmark::DoNotOptimize(record);
    }
}

}  // namespace

void register_delay_check(const std::vector<size_t>& sizes) {
    for (size_t records : sizes)
        for (bool delayed : {true, false}) {
            const char* caller = delayed ? "delayed" : "none";
            measured(benchmark::RegisterBenchmark(row_name(delay_check_row, caller, records).c_str(), delay_check,
                                                  records, delayed));
            measured(benchmark::RegisterBenchmark(row_name(floor_row, caller, records).c_str(), bare_floor,
                                                  records, delayed, false));
            if (delayed)
                measured(benchmark::RegisterBenchmark(row_name(two_reads_floor_row, caller, records).c_str(),
                                                      bare_floor, records, delayed, true));
        }
}

}  // namespace qbench
