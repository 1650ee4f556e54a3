/*
 * Reads a keyed data file directly through SQLite, without the host's own code. stored_records
 * opens the file, counts and closes again, while bare_lookup holds one connection and one prepared
 * statement for its lifetime, so that repeated finds pay for neither opening nor parsing. Failures
 * to open or prepare throw.
 */
#include "bench/storage_floor.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace qbench {

namespace {

/* Read-write, as the host opens it: the last connection to close a WAL file
** then folds the log back in rather than leaving it beside the file. */
sqlite3* open_file(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails. It holds the message, so the
        // text is copied before the close.
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error(fmt::format("bench: cannot open {}: {}", file.string(), why));
    }
    return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(fmt::format("bench: cannot prepare {}: {}", sql, sqlite3_errmsg(db)));
    return st;
}

}  // namespace

size_t stored_records(const std::filesystem::path& file) {
    sqlite3* db = open_file(file);
    sqlite3_stmt* count = nullptr;
    size_t n = 0;
    try {
        count = prepare(db, "SELECT count(*) FROM " RECORDS_TABLE);
        if (sqlite3_step(count) == SQLITE_ROW)
            n = static_cast<size_t>(sqlite3_column_int64(count, 0));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    // A connection with an unfinalized statement refuses to close, so the statement goes first.
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
}

bare_lookup::bare_lookup(const std::filesystem::path& file) : db_(open_file(file)) {
    try {
        select_ = prepare(db_, "SELECT data FROM " RECORDS_TABLE " WHERE key = ?1");
    } catch (...) {
        // The destructor does not run when the constructor throws, so the connection is closed by
        // hand.
        sqlite3_close(db_);
        throw;
    }
}

bare_lookup::~bare_lookup() {
    sqlite3_finalize(select_);
    sqlite3_close(db_);
}

bool bare_lookup::find(std::string_view key, uint8_t* buffer, size_t size) {
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. They need to last only
    // through the step, as the next find binds again first.
    sqlite3_bind_blob(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(select_) == SQLITE_ROW;
    if (found) {
        // A 300-byte record and a 128-byte buffer copy 128 bytes; a shorter record leaves the rest
        // of the buffer untouched.
        const size_t n = std::min(size, static_cast<size_t>(sqlite3_column_bytes(select_, 0)));
        std::memcpy(buffer, sqlite3_column_blob(select_, 0), n);
    }
    // Must follow the copy, since the column's memory is invalid after a reset. It also ends the
    // read and readies the statement for the next key.
    sqlite3_reset(select_);
    return found;
}

}  // namespace qbench
