/*
** A board for the benchmarks: the host runtime started on a data directory
** with the module linked in and started as the loader would start it, at
** board_moment, events going nowhere. The shipped option file is used, with
** the overrides given.
*/
#ifndef QUELLAN_BENCH_BENCH_BOARD_H
#define QUELLAN_BENCH_BENCH_BOARD_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host_runtime.h"

namespace qbench {

/* The lowest category of the shipped option file: a user holding only this
** key takes all ten key tests before he is placed; one holding only the
** first takes one. */
inline const char* const last_category_key = "SPONSOR";
inline const char* const first_category_key = "DEMO";

struct board_plan {
    std::vector<uint16_t> channels{1, 2, 3, 4, 5, 6, 7, 8};
    std::filesystem::path data_dir;
    std::vector<wgs::account_setup> accounts;
    std::vector<std::pair<int, std::string>> options;
};

void start_board(const board_plan& plan);

wgs::account_setup account_holding(const std::string& user_id, const char* key, uint32_t flags = 0);
inline wgs::account_setup last_category_account(const std::string& user_id, uint32_t flags = 0) {
    return account_holding(user_id, last_category_key, flags);
}

/* Audit entries and event log entries off: each is an append to a text
** file whose cost is the file system's, not the module's or the store's. */
extern const std::vector<std::pair<int, std::string>> text_appends_off;

/* One counter table's count over all categories and time slots, modulo
** 65536 as the counters wrap. */
uint16_t counted(int table);

/* A scratch data directory of the cache, emptied first. */
std::filesystem::path fresh_data_dir(const std::string& name);

}  // namespace qbench

#endif
