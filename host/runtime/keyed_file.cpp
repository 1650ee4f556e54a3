/*
** Keyed data files on SQLite.
**
** The file is marked as ours by its application id and a one-row meta table
** holding the record length; anything else is refused before a single byte
** of it is written. Records live whole in a WITHOUT ROWID table keyed by
** their key 0, so a look-up is one index probe.
**
** Journal: WAL with synchronous=FULL. Every insert is one transaction that
** is on disk when it returns, for the price of one sync of the log rather
** than the journal-and-database syncs of a rollback journal, and a listing
** can read the file while the host writes to it.
**
** A throwaway file is locked for good at its first use, never synced, its
** journal is kept in memory, and its writes are one open transaction that
** reaches the file when the host writes it out or closes it: a write is
** then a change to a page in memory, and no other program can read the
** file meanwhile.
*/
#include "runtime/keyed_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include "runtime/file_modes.h"
#include "runtime/host_runtime.h"
#include "runtime/new_files_guard.h"
#include "runtime/sqlite_failure.h"

namespace wgs {

namespace {

/* "WGKF", in the database header, so that a stranger's database is refused. */
#define KEYED_FILE_APPLICATION_ID 1464290118
#define STRINGIFY_(x) #x
#define STRINGIFY(x) STRINGIFY_(x)

/* Records are a module's 16-bit record length at most; anything longer in a
** file's meta table is damage, not a record length. */
constexpr size_t max_record_length = 65535;

/* How long a write waits for another process's lock before it fails. */
constexpr int busy_timeout_ms = 2000;

const char* const create_schema =
    "PRAGMA application_id = " STRINGIFY(KEYED_FILE_APPLICATION_ID) ";"
    "CREATE TABLE keyed_meta(record_length INTEGER NOT NULL);"
    "CREATE TABLE records(key BLOB PRIMARY KEY NOT NULL, data BLOB NOT NULL) WITHOUT ROWID;";

[[noreturn]] void refuse(const std::filesystem::path& path, std::string_view why) {
    throw bad_input(fmt::format("{}: {}", path.string(), why));
}

struct db_closer {
    sqlite3* db;
    ~db_closer() { sqlite3_close(db); }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

sqlite3_stmt* prepare(sqlite3* db, const std::filesystem::path& path, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        refuse(path, fmt::format("not a keyed data file ({})", sqlite3_errmsg(db)));
    return st;
}

/* A single integer from a query of our own; nullopt when the file is not ours. */
std::optional<int64_t> query_integer(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::optional<int64_t> v;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

void exec(sqlite3* db, const std::filesystem::path& path, const char* sql, std::string_view doing) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(path, fmt::format("cannot {}: {}", doing, sqlite_failure(db)));
}

/* Set before the first transaction, as the journal mode of a new file must be. */
const char* journal_settings(durability kept) {
    return kept == durability::durable
               ? "PRAGMA journal_mode = WAL"
               : "PRAGMA locking_mode = EXCLUSIVE; PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY";
}

void create(sqlite3* db, const std::filesystem::path& path, size_t record_length, durability kept) {
    exec(db, path, journal_settings(kept), "create the keyed data file");
    exec(db, path, "BEGIN IMMEDIATE", "create the keyed data file");
    exec(db, path, create_schema, "create the keyed data file");
    sqlite3_stmt* st = prepare(db, path, "INSERT INTO keyed_meta VALUES (?1)");
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(record_length));
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        refuse(path, fmt::format("cannot create the keyed data file: {}", sqlite_failure(db)));
    exec(db, path, "COMMIT", "create the keyed data file");
}

/* The record length the file was made with; throws when the file is not ours.
** Reads only: a stranger's file is left as it was. HOW says how it was
** opened, for the message when it could not be read at all. */
size_t stored_record_length(sqlite3* db, const std::filesystem::path& path, std::string_view how) {
    std::optional<int64_t> id = query_integer(db, "PRAGMA application_id");
    if (!id) {
        /* Only a file of the wrong kind is "not ours"; a keyed file in a
        ** read-only folder cannot be opened, which is another matter. */
        const int rc = sqlite3_errcode(db) & 0xff;
        if (rc != SQLITE_NOTADB && rc != SQLITE_CORRUPT)
            refuse(path, fmt::format("cannot open {}: {}", how, sqlite_failure(db)));
        refuse(path, fmt::format("not a keyed data file ({})", sqlite3_errmsg(db)));
    }
    if (*id != KEYED_FILE_APPLICATION_ID)
        refuse(path, "not a keyed data file (a database of another kind)");
    std::optional<int64_t> n = query_integer(db, "SELECT record_length FROM keyed_meta");
    if (!n || *n <= 0 || static_cast<uint64_t>(*n) > max_record_length)
        refuse(path, "not a keyed data file (no record length it could have)");
    return static_cast<size_t>(*n);
}

/* A damaged file would fail every write for the whole run, each failure only
** an audit entry; it is refused at the start instead. Reads only. */
void check_undamaged(sqlite3* db, const std::filesystem::path& path) {
    sqlite3_stmt* st = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else
        verdict = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (verdict == "ok")
        return;
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    refuse(path, fmt::format("expected an undamaged keyed data file, found damage ({})", verdict));
}

bool is_missing_or_empty(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return !ec;
    /* An empty file holds nothing to lose: an interrupted creation leaves one. */
    return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec;
}

/* A host killed while it created the file leaves a database of one page,
** with neither our mark nor a single table: the journal mode is set before
** the schema's transaction, whose pages go to the log. Killed while it set
** the journal mode, it leaves that page with a hot journal, whose rollback
** at the first read (on DB, opened read-write) empties the file. Either
** holds nothing to lose, so it is made anew. Anything else, even a short
** file that SQLite would take for an empty database, is left alone. */
bool is_unfinished_creation(sqlite3* db, const std::filesystem::path& path) {
    const auto pages = query_integer(db, "PRAGMA page_count");
    const auto page_size = query_integer(db, "PRAGMA page_size");
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    const bool one_page = pages == 1 && page_size && static_cast<uintmax_t>(*page_size) == size;
    return !ec && (one_page || (pages == 0 && size == 0)) && query_integer(db, "PRAGMA application_id") == 0 &&
           query_integer(db, "SELECT count(*) FROM sqlite_master") == 0;
}

/* The bytes of an unfinished creation, put back if making the file anew
** fails: a page that SQLite takes for empty may still refuse our schema
** (a damaged header), and a refused open changes nothing. */
class unfinished_file {
public:
    explicit unfinished_file(const std::filesystem::path& path) : path_(path), bytes_(read_file(path)) {}
    ~unfinished_file() {
        if (!kept_) put_back();
    }
    unfinished_file(const unfinished_file&) = delete;
    unfinished_file& operator=(const unfinished_file&) = delete;

    void keep() { kept_ = true; }

private:
    void put_back() const {
        const int fd = open_own_file(path_, O_TRUNC);
        if (fd < 0) return;
        for (size_t done = 0; done < bytes_.size();) {
            const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR) break;
        }
        ::fsync(fd);
        ::close(fd);
    }

    std::filesystem::path path_;
    std::string bytes_;
    bool kept_ = false;
};

/* NAME is the path itself, or a URI of it; PATH names the file in messages. */
sqlite3* open_db(const std::filesystem::path& path, int flags, const std::string& name) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite_failure(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        refuse(path, fmt::format("cannot open: {}", why));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    /* On a file that is not a database this fails too, and the check of the
    ** file's kind that follows says so. */
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return db;
}

/* The file as an SQLite URI with PARAMETERS, every byte that could be taken
** for part of the URI escaped. */
std::string uri_of(const std::filesystem::path& path, std::string_view parameters) {
    std::string uri = "file:";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || std::strchr("/._-~", c))
            uri += static_cast<char>(c);
        else
            uri += fmt::format("%{:02X}", c);
    }
    return uri + "?" + std::string(parameters);
}

std::filesystem::path beside(const std::filesystem::path& path, const char* suffix) {
    return std::filesystem::path(path.string() + suffix);
}

bool holds_bytes(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

std::string_view key_of(const void* record, size_t record_length) {
    const char* p = static_cast<const char*>(record);
    if (record_length == 0)
        return {};
    const void* end = memchr(p, 0, record_length);
    return {p, end ? static_cast<size_t>(static_cast<const char*>(end) - p) : record_length};
}

/* Resets a kept statement however the step ended, so that it holds no lock
** between calls. Its bindings stay, stale, until the next call binds anew. */
struct statement_use {
    sqlite3_stmt* st;
    ~statement_use() { sqlite3_reset(st); }
};

void bind_blob(sqlite3_stmt* st, int n, std::string_view bytes) {
    /* A zero-length blob still binds as a blob, never as NULL. */
    sqlite3_bind_blob(st, n, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_STATIC);
}

/* Copies a stored record into a buffer of the record length; a stored blob
** of another length (a file edited by hand) is cut or zero-filled. */
void copy_record(sqlite3_stmt* st, int column, uint8_t* out, size_t record_length) {
    const void* data = sqlite3_column_blob(st, column);
    size_t n = std::min(static_cast<size_t>(sqlite3_column_bytes(st, column)), record_length);
    if (n > 0)
        memcpy(out, data, n);
    memset(out + n, 0, record_length - n);
}

}  // namespace

std::unique_ptr<keyed_file> keyed_file::open(const std::filesystem::path& path, size_t record_length,
                                             durability kept) {
    if (record_length == 0 || record_length > max_record_length)
        refuse(path, fmt::format("a keyed data file has records of 1 to {} bytes, not {}", max_record_length,
                                 record_length));
    /* An open that fails (a full disk, a file not ours) leaves nothing it
    ** made: no file it began, no log or index that SQLite made beside a
    ** file it could not read. What it opened is closed first. */
    new_files_guard made(database_files(path));
    std::optional<unfinished_file> remade;
    if (!is_missing_or_empty(path)) {
        db_closer db{open_db(path, SQLITE_OPEN_READWRITE, path.string())};
        if (is_unfinished_creation(db.db, path)) {
            remade.emplace(path);
        } else {
            std::unique_ptr<keyed_file> f = adopt_checked(path, db.db, "for reading and writing");
            if (f->record_length_ != record_length)
                refuse(path, fmt::format("keyed data file has records of {} bytes, not {}", f->record_length_,
                                         record_length));
            exec(f->db_, path, journal_settings(kept), "open the keyed data file");
            f->kept_ = kept;
            made.keep();
            return f;
        }
    }
    /* Made first with the host's mode, which SQLite keeps and gives the
    ** log and its index. */
    if (const auto why = make_missing_file(path, own_file_mode))
        refuse(path, fmt::format("cannot create the keyed data file: {}", *why));
    std::unique_ptr<keyed_file> f;
    {
        db_closer db{open_db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path.string())};
        create(db.db, path, record_length, kept);
        f.reset(new keyed_file(path, db.release(), record_length));
    }
    f->prepare_statements();
    f->kept_ = kept;
    made.keep();
    if (remade) remade->keep();
    return f;
}

/* Read-write: the last connection to close a WAL file folds the log back
** in and removes it. Nothing is written until a caller writes, so a
** stranger's file stays as it was. */
std::unique_ptr<keyed_file> keyed_file::open_existing(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        refuse(path, "no such keyed data file");
    new_files_guard made(database_files(path));   /* as open's */
    db_closer db{open_db(path, SQLITE_OPEN_READWRITE, path.string())};
    auto f = adopt_checked(path, db.db, "for reading and writing");
    made.keep();
    return f;
}

/* A file whose log is empty or gone is all in the main file, and is opened
** as immutable: no lock is taken and nothing is made beside it, so it reads
** alike on a read-only or a full file system. A log with records in it
** (its host is running, or was killed) must be read through, with the log's
** index: one that is there is only read; a missing one SQLite must make,
** and one made for this listing alone is removed again. */
std::unique_ptr<keyed_file> keyed_file::open_read_only(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        refuse(path, "no such keyed data file");
    const bool through_log = holds_bytes(beside(path, "-wal"));
    const auto index = beside(path, "-shm");
    const bool had_index = std::filesystem::exists(index, ec);
    std::unique_ptr<keyed_file> f;
    {
        db_closer db{open_db(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             uri_of(path, !through_log ? "immutable=1" : had_index ? "mode=ro&readonly_shm=1" : "mode=ro"))};
        f = adopt_checked(path, db.db, "for reading");
    }
    f->made_index_ = through_log && !had_index && std::filesystem::exists(index, ec);
    return f;
}

/* DB is taken, and set to null, only once the file is known to be ours and
** undamaged; until then it stays the caller's to close. */
std::unique_ptr<keyed_file> keyed_file::adopt_checked(const std::filesystem::path& path, sqlite3*& db,
                                                      std::string_view how) {
    const size_t stored = stored_record_length(db, path, how);
    check_undamaged(db, path);
    std::unique_ptr<keyed_file> f(new keyed_file(path, std::exchange(db, nullptr), stored));
    f->prepare_statements();
    return f;
}

keyed_file::keyed_file(std::filesystem::path path, sqlite3* db, size_t record_length)
    : path_(std::move(path)), db_(db), record_length_(record_length) {}

/* Kept for the life of the file: a look-up is then a bind, a step and a reset. */
void keyed_file::prepare_statements() {
    select_ = prepare(db_, path_, "SELECT data FROM records WHERE key = ?1");
    insert_ = prepare(db_, path_, "INSERT INTO records (key, data) VALUES (?1, ?2)");
    delete_ = prepare(db_, path_, "DELETE FROM records WHERE key = ?1");
    clear_ = prepare(db_, path_, "DELETE FROM records");
    all_ = prepare(db_, path_, "SELECT data FROM records ORDER BY key");
}

keyed_file::~keyed_file() {
    write_out();
    for (sqlite3_stmt* st : {select_, insert_, delete_, clear_, all_})
        sqlite3_finalize(st);
    sqlite3_close(db_);
    if (made_index_) {
        std::error_code ec;
        std::filesystem::remove(beside(path_, "-shm"), ec);
    }
}

size_t keyed_file::record_length() const { return record_length_; }

const std::filesystem::path& keyed_file::path() const { return path_; }

const std::string& keyed_file::last_error() const { return last_error_; }

bool keyed_file::last_failure_was_room() const { return failed_for_room_; }

bool keyed_file::last_failure_was_lock() const { return failed_for_lock_; }

void keyed_file::wait_for_locks(bool wait) { sqlite3_busy_timeout(db_, wait ? busy_timeout_ms : 0); }

/* Says why the write just made failed, and whether room would mend it. */
void keyed_file::note_failure(std::string why) {
    const int code = sqlite3_errcode(db_) & 0xff, os = sqlite3_system_errno(db_);
    failed_for_room_ = code == SQLITE_FULL || (code == SQLITE_IOERR && (os == ENOSPC || os == EDQUOT));
    failed_for_lock_ = code == SQLITE_BUSY;
    last_error_ = std::move(why);
}

/* A failed write may have ended the transaction; the next one opens it again. */
void keyed_file::hold_transaction() {
    if (kept_ == durability::throwaway && sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}

/* The exclusive lock goes at the first read after the locking mode is back
** to normal. */
bool keyed_file::write_out() {
    if (kept_ == durability::durable) return true;
    if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        note_failure(sqlite3_errmsg(db_));
        return false;
    }
    sqlite3_exec(db_, "PRAGMA locking_mode = NORMAL; SELECT count(*) FROM keyed_meta", nullptr, nullptr, nullptr);
    return true;
}

bool keyed_file::read_equal(std::string_view key, void* buffer) {
    key = key_of(key.data(), std::min(key.size(), record_length_));
    statement_use use{select_};
    bind_blob(select_, 1, key);
    have_last_read_ = sqlite3_step(select_) == SQLITE_ROW;
    if (!have_last_read_)
        return false;
    copy_record(select_, 0, static_cast<uint8_t*>(buffer), record_length_);
    last_read_.assign(key);
    return true;
}

bool keyed_file::insert(const void* record) {
    hold_transaction();
    statement_use use{insert_};
    bind_blob(insert_, 1, key_of(record, record_length_));
    bind_blob(insert_, 2, std::string_view(static_cast<const char*>(record), record_length_));
    int rc = sqlite3_step(insert_);
    if (rc == SQLITE_DONE)
        return true;
    note_failure(rc == SQLITE_CONSTRAINT_PRIMARYKEY ? std::string("a record with this key exists")
                                                     : sqlite_failure(db_));
    return false;
}

bool keyed_file::erase_last_read() {
    if (!have_last_read_) {
        failed_for_room_ = failed_for_lock_ = false;
        last_error_ = "no record read to delete";
        return false;
    }
    hold_transaction();
    statement_use use{delete_};
    bind_blob(delete_, 1, last_read_);
    int rc = sqlite3_step(delete_);
    if (rc != SQLITE_DONE) {
        note_failure(sqlite_failure(db_));
        return false;
    }
    have_last_read_ = false;
    if (sqlite3_changes(db_) == 0) {
        failed_for_room_ = failed_for_lock_ = false;
        last_error_ = "the record read is no longer there";
        return false;
    }
    return true;
}

void keyed_file::clear() {
    hold_transaction();
    statement_use use{clear_};
    if (sqlite3_step(clear_) != SQLITE_DONE)
        refuse(path_, fmt::format("cannot clear: {}", sqlite_failure(db_)));
    have_last_read_ = false;
}

void keyed_file::begin() {
    if (kept_ == durability::durable && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        refuse(path_, fmt::format("cannot write: {}", sqlite_failure(db_)));
}

bool keyed_file::commit() {
    if (kept_ == durability::throwaway || sqlite3_get_autocommit(db_)) return true;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    note_failure(sqlite_failure(db_));
    return false;
}

std::vector<std::vector<uint8_t>> keyed_file::records() const {
    std::vector<std::vector<uint8_t>> out;
    statement_use use{all_};
    int rc;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
        out.emplace_back(record_length_);
        copy_record(all_, 0, out.back().data(), record_length_);
    }
    if (rc != SQLITE_DONE)
        refuse(path_, fmt::format("cannot read: {}", sqlite_failure(db_)));
    return out;
}

}  // namespace wgs
