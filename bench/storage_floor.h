/*
** The storage floor: a look-up straight through SQLite, a prepared
** statement bound, stepped, copied out and reset, on a connection of its
** own. Nothing the host can do for a keyed read costs less.
*/
#ifndef QUELLAN_BENCH_STORAGE_FLOOR_H
#define QUELLAN_BENCH_STORAGE_FLOOR_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

/* Where a keyed data file keeps its records, key 0 beside the whole record. */
#define RECORDS_TABLE "records"

namespace qbench {

size_t stored_records(const std::filesystem::path& file);

class bare_lookup {
public:
    explicit bare_lookup(const std::filesystem::path& file);
    ~bare_lookup();
    bare_lookup(const bare_lookup&) = delete;
    bare_lookup& operator=(const bare_lookup&) = delete;

    /* Copies the record into buffer, cut to size; false when there is none. */
    bool find(std::string_view key, uint8_t* buffer, size_t size);

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

}  // namespace qbench

#endif
