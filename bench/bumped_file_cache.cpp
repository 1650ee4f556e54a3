/*
** The file is made empty by the host's own keyed-file code, so its kind
** and record length are marked as the host marks them; only the filling
** goes straight to SQLite, inside one transaction, where a million durable
** inserts of one record each would take the better part of an hour.
*/
#include "bench/bumped_file_cache.h"

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/storage_floor.h"
#include "delay/bumped_record.h"
#include "runtime/keyed_file.h"

namespace qbench {

namespace {

void check(int rc, sqlite3* db, const char* doing) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(fmt::format("bench: cannot {}: {}", doing, sqlite3_errmsg(db)));
}

void fill(const std::filesystem::path& file, size_t records) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open the new file");
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO " RECORDS_TABLE "(key, data) VALUES (?1, ?2)", -1, &insert,
                             nullptr),
          db, "prepare the insert");
    for (size_t i = 0; i < records; i++) {
        bumped_record record = {};
        const std::string id = caller_id(2 * i);
        id.copy(record.user_id, sizeof record.user_id - 1);
        record.bump_date = bump_date;
        record.bump_time = bump_time;
        uint8_t bytes[BUMPED_RECORD_LENGTH];
        encode_bumped_record(record, bytes);
        sqlite3_bind_blob(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, bytes, sizeof bytes, SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert a record");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

/* Whole when the host can open it as a file of bumped-user records and it
** holds the number of records asked for. */
bool whole(const std::filesystem::path& file, size_t records) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return false;
    try {
        return wgs::keyed_file::open(file, BUMPED_RECORD_LENGTH) && stored_records(file) == records;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string caller_id(size_t number) { return fmt::format("CALLER{:07}", number); }

std::string recorded_caller(size_t records) { return caller_id(2 * (records / 2)); }

std::string unrecorded_caller(size_t records) { return caller_id(2 * (records / 2) + 1); }

/* Built beside its final name and renamed into place, so that a run killed
** half-way leaves no file that looks whole. */
std::filesystem::path bumped_file_dir(size_t records) {
    const std::filesystem::path dir = std::filesystem::path(QUELLAN_BENCH_CACHE) / fmt::format("records-{}", records);
    const std::filesystem::path file = dir / "quellans.dat";
    if (whole(file, records))
        return dir;
    std::filesystem::create_directories(dir);
    const std::filesystem::path building = dir / "quellans.dat.building";
    std::filesystem::remove(building);
    wgs::keyed_file::open(building, BUMPED_RECORD_LENGTH).reset();
    fill(building, records);
    std::filesystem::rename(building, file);
    return dir;
}

}  // namespace qbench
