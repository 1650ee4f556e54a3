/*
** The benchmarks of the table, by name. A name is its row's kind, then
** what it is run on, separated by "/": "delay_check/delayed/1000".
*/
#ifndef QUELLAN_BENCH_BENCH_ROWS_H
#define QUELLAN_BENCH_BENCH_ROWS_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qbench {

inline const char* const delay_check_row = "delay_check";
inline const char* const floor_row = "floor";
inline const char* const two_reads_floor_row = "floor_and_account";
inline const char* const poll_row = "poll";
inline const char* const first_category_poll_row = "poll_first_category";
inline const char* const count_event_row = "count_event";
inline const char* const key_test_row = "key_test";
inline const char* const key_test_floor_row = "key_test_floor";

/* What the table is made of. */
inline const std::vector<size_t> record_counts{1000, 100000, 1000000};
inline const std::vector<int> busy_channel_counts{16, 64, 256};

std::string row_name(const char* kind, const char* caller, size_t records);
std::string row_name(const char* kind, int channels);

/* Every benchmark is timed the same way: in nanoseconds of CPU time,
** repeated, and the least of its repetitions taken, the one that other
** programs on the machine disturbed least. */
inline const char* const least_of_repetitions = "min";
inline constexpr int repetitions = 7;
void measured(benchmark::internal::Benchmark* b);

void register_delay_check(const std::vector<size_t>& sizes);
void register_poll(const std::vector<int>& busy_channels);
void register_count_event();
void register_key_test();

}  // namespace qbench

#endif
