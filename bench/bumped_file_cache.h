/*
** quellans.dat files of many records for the delay-check benchmarks. A file
** is built once, in one transaction, and kept under the build directory;
** a later run that finds it whole uses it as it is.
*/
#ifndef QUELLAN_BENCH_BUMPED_FILE_CACHE_H
#define QUELLAN_BENCH_BUMPED_FILE_CACHE_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace qbench {

/* The callers recorded in a file of n records are the even-numbered ones
** below 2n, so the odd numbers name callers without a record whose keys
** still fall among the stored ones. */
std::string caller_id(size_t number);
std::string recorded_caller(size_t records);    /* in the middle of key order */
std::string unrecorded_caller(size_t records);  /* next to him, with no record */

/* A data directory whose quellans.dat holds `records` records, every one
** bumped at bump_moment (bench_clock.h). */
std::filesystem::path bumped_file_dir(size_t records);

}  // namespace qbench

#endif
