/*
 * Keeps the board's accounts and their SSH keys in one SQLite file and answers log-on lookups from
 * it. The constructor makes or upgrades the file and checks its layout before any other method can
 * run. Methods build a short-lived statement on the one connection, and a failing call throws
 * store_busy for a lock and bad_input for the rest. Writers check their input first, then use the
 * count of changed rows to tell an unknown user-ID. Log-on lookups read the credentials and the
 * account list in one transaction and number the result, so that callers can order what they saw.
 */
#include "serve/accounts/account_store.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>
#include <sqlite3.h>

#include "common/scenario_values.h"
#include "common/visible_text.h"
#include "runtime/file_modes.h"
#include "runtime/new_files_guard.h"
#include "runtime/sqlite_failure.h"
#include "serve/accounts/password_hash.h"

namespace wgs {

namespace {

/* Marks the file as ours ("QACS"); user_version is the layout's version. */
constexpr int store_application_id = 0x51414353;
// One more than the number of entries in upgrades. Raising it needs a new entry there and the same
// change in the tables a new file gets, because a new file is made in the latest layout at once
// and runs no upgrade.
constexpr int store_version = 4;

/* The SSH public keys an account logs on with, in the order they were
** added: they go with it when it is renamed or removed. */
constexpr const char* ssh_key_table =
    "CREATE TABLE ssh_key ("
    " user_id TEXT NOT NULL REFERENCES account (user_id) ON UPDATE CASCADE ON DELETE CASCADE,"
    " fingerprint TEXT NOT NULL,"
    " type TEXT NOT NULL,"
    " base64 TEXT NOT NULL,"
    " comment TEXT NOT NULL,"
    " UNIQUE (user_id, fingerprint)"
    ")";

/* What a store of an earlier layout gains when opened: the statements
** that bring version N to N + 1 are upgrades[N - 1]. */
const std::vector<std::vector<const char*>> upgrades = {
    {"ALTER TABLE account ADD COLUMN locked INTEGER NOT NULL DEFAULT 0"},
    {"ALTER TABLE account ADD COLUMN calls INTEGER NOT NULL DEFAULT 0",
     "ALTER TABLE account ADD COLUMN last_call INTEGER"},
    {ssh_key_table},
};
// Holds from opening until set_busy_wait replaces it.
constexpr int busy_wait_ms = 5000;

// Columns that came with later layouts stand last, in the order the upgrades add them, with the
// same defaults. This table has no rowid, unlike ssh_key, whose rowid gives the order in which
// keys were added.
constexpr const char* schema =
    "CREATE TABLE account ("
    " user_id TEXT PRIMARY KEY NOT NULL,"
    " keys TEXT NOT NULL,"
    " flags INTEGER NOT NULL,"
    " uncounted INTEGER NOT NULL,"
    " password_hash TEXT,"
    " locked INTEGER NOT NULL DEFAULT 0,"
    " calls INTEGER NOT NULL DEFAULT 0,"
    " last_call INTEGER"   /* the board's clock at the last log-on */
    ") WITHOUT ROWID";

// row_problem and details read these by position, 0 to 7, and details appends its key count as
// column 8. A change of order here must be made in both.
constexpr const char* all_columns = "user_id, keys, flags, uncounted, password_hash, locked, calls, last_call";

std::string shown(std::string_view text) {
    return fmt::format("\"{}\"", visible(text));
}

std::string joined_keys(const std::vector<std::string>& keys) {
    return fmt::format("{}", fmt::join(keys, ","));
}

// One prepared statement, finalized when it goes out of scope. It holds the path by reference, for
// error messages, so the path must outlive it.
class statement {
public:
    statement(sqlite3* db, const std::filesystem::path& path, const char* sql) : db_(db), path_(path) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            fail();
    }
    ~statement() { sqlite3_finalize(st_); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    statement& bind(int at, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as the result of
        // joined_keys may be gone before the statement runs.
        if (sqlite3_bind_text(st_, at, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
        return *this;
    }
    statement& bind(int at, int64_t n) {
        if (sqlite3_bind_int64(st_, at, n) != SQLITE_OK)
            fail();
        return *this;
    }
    /* True while there is a row. */
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail();
        return rc == SQLITE_ROW;
    }
    void run() { while (step()) {} }

    int type(int col) const { return sqlite3_column_type(st_, col); }
    int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
    // A NULL column gives an empty text, so a caller to whom the difference matters asks type()
    // first. The length is taken after the text, since fetching the text may convert the value,
    // and a zero byte inside does not cut it short.
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
    }

    [[noreturn]] void fail() const {
        // The low byte is the primary code: an extended one such as 517 (SQLITE_BUSY_SNAPSHOT)
        // becomes 5 (SQLITE_BUSY). Thus a store in use elsewhere is told apart from one that is
        // broken or refuses the change.
        const int code = sqlite3_errcode(db_) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw store_busy(fmt::format("{}: cannot use the account store ({})", path_.string(), sqlite_failure(db_)));
        throw bad_input(fmt::format("{}: cannot use the account store ({})", path_.string(), sqlite_failure(db_)));
    }

private:
    sqlite3* db_;
    const std::filesystem::path& path_;
    sqlite3_stmt* st_ = nullptr;
};

/* One column of one account: an UPDATE with the value as ?1 and the user-ID as ?2. */
template <class Value>
void update_one(sqlite3* db, const std::filesystem::path& path, const char* sql, const Value& value,
                std::string_view user_id) {
    // The temporary is finalized at the end of this line. sqlite3_changes still gives this
    // UPDATE's count afterwards, until the connection's next write.
    statement(db, path, sql).bind(1, value).bind(2, user_id).run();
}

// Shared by all stores of the process, hence atomic. The first read gets 1.
std::atomic<uint64_t> last_read_number{0};

/* The number is taken while the read still holds the store, so no write
** can fall between what two reads saw and the order of their numbers. */
template <class Read>
auto in_one_read(sqlite3* db, const std::filesystem::path& path, Read read) {
    // A plain BEGIN takes no lock yet: the first SELECT inside read() does, and the later ones see
    // the same state until COMMIT. read() must not begin a transaction itself, as SQLite does not
    // nest them.
    statement(db, path, "BEGIN").run();
    try {
        auto found = read();
        const uint64_t number = ++last_read_number;
        statement(db, path, "COMMIT").run();
        return std::pair(std::move(found), number);
    } catch (...) {
        // Run without a check, as a ROLLBACK that threw would replace the error that led here.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Also runs a SELECT that yields one number. No row counts as 0.
int64_t pragma_number(sqlite3* db, const std::filesystem::path& path, const char* sql) {
    statement st(db, path, sql);
    return st.step() ? st.integer(0) : 0;
}

// SQLite does not hold a column to its declared type, so a file changed by other means may have
// anything in it. The types are checked before the values, which are then read as what they are.
// Returns nothing for a good row.
std::optional<std::string> row_problem(const statement& row) {
    if (row.type(0) != SQLITE_TEXT || row.type(1) != SQLITE_TEXT || row.type(2) != SQLITE_INTEGER ||
        row.type(3) != SQLITE_INTEGER || (row.type(4) != SQLITE_TEXT && row.type(4) != SQLITE_NULL) ||
        row.type(5) != SQLITE_INTEGER || row.type(6) != SQLITE_INTEGER ||
        (row.type(7) != SQLITE_INTEGER && row.type(7) != SQLITE_NULL))
        return "expected text, text, integer, integer, text or null, integer, integer and integer or null in each row";
    if (auto p = user_id_problem(row.text(0)))
        return p;
    const std::string keys = row.text(1);
    // An account without keys is stored as an empty text, which is valid and is not split.
    if (!keys.empty())
        if (auto p = keys_problem(keys_of(keys)))
            return p;
    // The column holds 64 bits, but details narrows it to 32: 4294967295 passes, while 4294967296
    // would turn into 0 and is refused.
    if (row.integer(2) < 0 || row.integer(2) > int64_t(UINT32_MAX))
        return fmt::format("expected a 32-bit flag word, found {}", row.integer(2));
    if (row.integer(3) != 0 && row.integer(3) != 1)
        return fmt::format("expected uncounted 0 or 1, found {}", row.integer(3));
    if (row.type(4) == SQLITE_TEXT && !is_password_hash(row.text(4)))
        return "expected an Argon2id password hash, found something else";
    if (row.integer(5) != 0 && row.integer(5) != 1)
        return fmt::format("expected locked 0 or 1, found {}", row.integer(5));
    if (row.integer(6) < 0)
        return fmt::format("expected a count of calls, found {}", row.integer(6));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> user_id_problem(std::string_view user_id) {
    if (!is_user_id(user_id) || user_id.find('#') != std::string_view::npos)
        return fmt::format("expected a user-ID of 1 to 29 printable characters without blanks or '#', found {}",
                           shown(user_id));
    return std::nullopt;
}

// A comma inside a key is refused because keys are stored joined by commas: \"A,B\" would come
// back as two keys. The separators count towards the room, so AB and C take 4 characters. An empty
// list passes.
std::optional<std::string> keys_problem(const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        if (!is_printable_word(k) || k.find_first_of(",#") != std::string::npos)
            return fmt::format("expected keys K1,K2,... of printable characters without blanks or '#' and "
                               "no empty key, found {}", shown(joined_keys(keys)));
    const std::string all = joined_keys(keys);
    if (all.size() > keys_room)
        return fmt::format("expected keys of at most {} characters in all, found {}", keys_room, all.size());
    return std::nullopt;
}

account_store::account_store(const std::filesystem::path& data_dir)
    : path_(data_dir / file_name), db_(nullptr, sqlite3_close) {
    make_data_folder(data_dir);
    /* As a readable private key is refused: the hashes are the store's secret. */
    if (const auto mode = open_to_others(path_))
        throw bad_input(fmt::format("{}: expected an account store that only its owner may read or write, found mode "
                                    "{:04o}; chmod 600 {} mends it",
                                    path_.string(), *mode, path_.string()));
    /* A store that cannot be made (a full disk) leaves no file behind;
    ** it is closed before its files are removed. */
    new_files_guard made(database_files(path_));
    try {
        /* Its mode is the one SQLite gives the files it makes beside it. */
        if (const auto why = make_missing_file(path_, secret_file_mode))
            throw bad_input(fmt::format("{}: cannot open the account store ({})", path_.string(), *why));
        open_or_make();
    } catch (...) {
        // The guard is a local and is destroyed before the member db_ would be, so the connection
        // has to be closed here, ahead of the removal.
        db_.reset();
        throw;
    }
    made.keep();
}

// Opens the file, fills it if it is empty, brings an earlier layout up to date, then checks the
// result. A statement that throws inside a transaction is not rolled back here: the constructor
// closes the connection, and SQLite then undoes what was not committed.
void account_store::open_or_make() {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually gives a handle even when opening fails. Owning it before the check lets the
    // message be read from it and still gets it closed. It is null only when there was no memory
    // for one.
    db_.reset(db);
    if (rc != SQLITE_OK)
        throw bad_input(fmt::format("{}: cannot open the account store ({})", path_.string(),
                                    db ? sqlite_failure(db) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, busy_wait_ms);
    // This setting belongs to the connection, not the file, and has no effect inside a
    // transaction, so it comes before the first BEGIN. Without it, renaming or removing an account
    // may leave its ssh_key rows behind.
    statement(db, path_, "PRAGMA foreign_keys = ON").run();

    // A file that is already a store passes this test and skips the write lock that BEGIN
    // IMMEDIATE takes. A new file has the id 0.
    if (pragma_number(db, path_, "PRAGMA application_id") != store_application_id) {
        statement(db, path_, "BEGIN IMMEDIATE").run();
        /* Looked at again inside the transaction: another process may have
        ** made the store meanwhile. */
        if (pragma_number(db, path_, "PRAGMA application_id") != store_application_id) {
            /* Only a file with nothing in it becomes a store; any other
            ** database is someone else's and stays as it is. */
            if (pragma_number(db, path_, "SELECT count(*) FROM sqlite_schema") != 0) {
                statement(db, path_, "ROLLBACK").run();
                throw bad_input(fmt::format("{}: expected an account store, found a database of something else",
                                            path_.string()));
            }
            statement(db, path_, schema).run();
            statement(db, path_, ssh_key_table).run();
            statement(db, path_, fmt::format("PRAGMA application_id = {}", store_application_id).c_str()).run();
            statement(db, path_, fmt::format("PRAGMA user_version = {}", store_version).c_str()).run();
        }
        statement(db, path_, "COMMIT").run();
    }
    // A store of version 2 runs upgrades[1] and becomes 3, then upgrades[2] and becomes 4, with
    // one transaction for each step. If another program did a step first, the loop passes over it.
    // Versions below 1 or above store_version skip the loop and are refused below.
    for (int64_t from = pragma_number(db, path_, "PRAGMA user_version");
         from >= 1 && from < store_version; ++from) {
        statement(db, path_, "BEGIN IMMEDIATE").run();
        /* Another program may have brought it on meanwhile. */
        if (pragma_number(db, path_, "PRAGMA user_version") == from) {
            for (const char* step : upgrades[size_t(from - 1)]) statement(db, path_, step).run();
            statement(db, path_, fmt::format("PRAGMA user_version = {}", from + 1).c_str()).run();
        }
        statement(db, path_, "COMMIT").run();
    }
    const auto version = pragma_number(db, path_, "PRAGMA user_version");
    if (version != store_version)
        throw bad_input(fmt::format("{}: expected an account store of version {}, found version {}", path_.string(),
                                    store_version, version));
    // Preparing these fails if a table or column is missing, so a file with the right numbers but
    // another layout is refused at opening. LIMIT 0 reads no rows.
    statement(db, path_, fmt::format("SELECT {} FROM account LIMIT 0", all_columns).c_str()).run();
    statement(db, path_, "SELECT user_id, fingerprint, type, base64, comment FROM ssh_key LIMIT 0").run();
}

account_store::~account_store() = default;

// Replaces the wait set at opening. Zero or less makes a locked store fail at once, as store_busy.
void account_store::set_busy_wait(std::chrono::milliseconds wait) { sqlite3_busy_timeout(db_.get(), int(wait.count())); }

// The match is exact, by bytes: two IDs that differ only in case are two accounts.
bool account_store::has_account(std::string_view user_id) const {
    statement st(db_.get(), path_, "SELECT 1 FROM account WHERE user_id = ?");
    return st.bind(1, user_id).step();
}

// The account starts with no password, unlocked and with no calls, the last two by the table's
// defaults. The check for an existing ID gives the clearer message; should another process add the
// same ID after it, the primary key refuses this insert, also as bad_input.
void account_store::add(const account_setup& account) {
    if (auto p = user_id_problem(account.user_id))
        throw bad_input(*p);
    if (auto p = keys_problem(account.keys))
        throw bad_input(*p);
    if (has_account(account.user_id))
        throw bad_input(fmt::format("{}: expected a new user-ID, found {}, which has an account already",
                                    path_.string(), shown(account.user_id)));
    statement(db_.get(), path_,
              "INSERT INTO account (user_id, keys, flags, uncounted, password_hash) VALUES (?, ?, ?, ?, NULL)")
        .bind(1, account.user_id)
        .bind(2, joined_keys(account.keys))
        .bind(3, int64_t(account.flags))
        .bind(4, int64_t(account.uncounted))
        .run();
}

void account_store::require_account(std::string_view user_id) const {
    if (!has_account(user_id))
        throw bad_input(fmt::format("{}: expected the user-ID of an account, found {}", path_.string(),
                                    shown(user_id)));
}

// An unknown ID is refused before the costly hashing, which runs outside any transaction and so
// keeps nobody from the store. The check afterwards notices an account removed in the meantime.
void account_store::set_password(std::string_view user_id, const secret_text& password) {
    require_account(user_id);
    const std::string hash = hash_password(password);
    update_one(db_.get(), path_, "UPDATE account SET password_hash = ? WHERE user_id = ?", hash, user_id);
    expect_changed(user_id);
}

// Replaces the whole list; an empty one takes all keys away.
void account_store::set_keys(std::string_view user_id, const std::vector<std::string>& keys) {
    if (auto p = keys_problem(keys))
        throw bad_input(*p);
    update_one(db_.get(), path_, "UPDATE account SET keys = ? WHERE user_id = ?", joined_keys(keys), user_id);
    expect_changed(user_id);
}

// SQLite counts the rows matched, not those whose value differs, so locking a locked account is no
// error. The password hash and SSH keys stay stored, and unlocking brings them back into use.
void account_store::set_locked(std::string_view user_id, bool locked) {
    update_one(db_.get(), path_, "UPDATE account SET locked = ? WHERE user_id = ?", int64_t(locked), user_id);
    expect_changed(user_id);
}

bool account_store::is_locked(std::string_view user_id) const {
    require_account(user_id);
    statement st(db_.get(), path_, "SELECT locked FROM account WHERE user_id = ?");
    return st.bind(1, user_id).step() && st.integer(0) != 0;
}

// The account's SSH keys go by the cascade, which sqlite3_changes leaves out: the count is of the
// account row alone.
void account_store::remove(std::string_view user_id) {
    statement(db_.get(), path_, "DELETE FROM account WHERE user_id = ?").bind(1, user_id).run();
    expect_changed(user_id);
}

// Must directly follow the write it judges, as the count is that of the connection's last INSERT,
// UPDATE or DELETE. The lookup, and its error for an unknown ID, comes only when no row was
// touched.
void account_store::expect_changed(std::string_view user_id) const {
    if (sqlite3_changes(db_.get()) == 0)
        require_account(user_id);
}

// One query serves both uses: an unbound ?1 is NULL, which lets all rows through, while a bound
// one picks a single account. One bad row makes the whole call throw, naming that account, rather
// than leaving it out of the list.
std::vector<stored_account> account_store::details(std::optional<std::string_view> only) const {
    statement st(db_.get(), path_,
                 fmt::format("SELECT {}, (SELECT count(*) FROM ssh_key k WHERE k.user_id = account.user_id) "
                             "FROM account WHERE ?1 IS NULL OR user_id = ?1 ORDER BY user_id",
                             all_columns)
                     .c_str());
    if (only) st.bind(1, *only);
    std::vector<stored_account> all;
    while (st.step()) {
        if (auto p = row_problem(st))
            throw bad_input(fmt::format("{}: the account {}: {}", path_.string(), shown(st.text(0)), *p));
        stored_account a;
        a.setup.user_id = st.text(0);
        const std::string keys = st.text(1);
        if (!keys.empty())
            a.setup.keys = keys_of(keys);
        a.setup.flags = uint32_t(st.integer(2));
        a.setup.uncounted = st.integer(3) != 0;
        a.has_password = st.type(4) == SQLITE_TEXT;
        a.locked = st.integer(5) != 0;
        a.calls = st.integer(6);
        // NULL means no log-on has been recorded, and the field then keeps its initial state.
        if (st.type(7) == SQLITE_INTEGER) a.last_call = st.integer(7);
        a.ssh_keys = st.integer(8);
        all.push_back(std::move(a));
    }
    return all;
}

std::vector<stored_account> account_store::details() const { return details(std::nullopt); }

stored_account account_store::details_of(std::string_view user_id) const {
    auto one = details(user_id);
    if (one.empty()) require_account(user_id);
    return std::move(one.front());
}

std::vector<account_setup> account_store::accounts() const {
    std::vector<account_setup> all;
    for (auto& a : details()) all.push_back(std::move(a.setup));
    return all;
}

// The SSH keys follow by ON UPDATE CASCADE. Renaming an account to the ID it has is refused too,
// since that ID is taken.
void account_store::rename(std::string_view user_id, std::string_view new_user_id) {
    if (auto p = user_id_problem(new_user_id))
        throw bad_input(*p);
    if (has_account(new_user_id))
        throw bad_input(fmt::format("{}: expected a new user-ID, found {}, which has an account already",
                                    path_.string(), shown(new_user_id)));
    update_one(db_.get(), path_, "UPDATE account SET user_id = ? WHERE user_id = ?", new_user_id, user_id);
    expect_changed(user_id);
}

// A caller holding two lists can keep the one with the higher number, which is not the older.
accounts_seen account_store::accounts_now() const {
    auto [all, number] = in_one_read(db_.get(), path_, [this] { return accounts(); });
    return {std::move(all), number};
}

// The sum is done inside the UPDATE, so log-ons recorded by two processes at once both count. An
// ID without an account gives false instead of an exception; a store that cannot be written still
// throws.
bool account_store::record_call(std::string_view user_id, clock_seconds at) {
    update_one(db_.get(), path_, "UPDATE account SET calls = calls + 1, last_call = ? WHERE user_id = ?", int64_t(at),
               user_id);
    return sqlite3_changes(db_.get()) != 0;
}

void account_store::add_ssh_keys(std::string_view user_id, const std::vector<ssh_public_key>& keys) {
    require_account(user_id);
    const auto held = ssh_keys(user_id);
    // Begins with the fingerprints held and grows with each new key, so a key given twice in one
    // call is refused as well, before anything is written. One that another process adds after
    // this check meets the UNIQUE constraint, and the whole batch is rolled back.
    std::vector<std::string> taken;
    for (const auto& k : held) taken.push_back(k.fingerprint);
    for (const auto& k : keys) {
        if (std::find(taken.begin(), taken.end(), k.fingerprint) != taken.end())
            throw bad_input(fmt::format("{}: expected a key the account {} does not hold, found {}, which it holds "
                                        "already",
                                        path_.string(), shown(user_id), k.fingerprint));
        taken.push_back(k.fingerprint);
    }
    /* All of them or none. */
    statement(db_.get(), path_, "BEGIN IMMEDIATE").run();
    try {
        for (const auto& k : keys)
            statement(db_.get(), path_,
                      "INSERT INTO ssh_key (user_id, fingerprint, type, base64, comment) VALUES (?, ?, ?, ?, ?)")
                .bind(1, user_id)
                .bind(2, k.fingerprint)
                .bind(3, k.type)
                .bind(4, k.base64)
                .bind(5, k.comment)
                .run();
        statement(db_.get(), path_, "COMMIT").run();
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<ssh_public_key> account_store::ssh_keys(std::string_view user_id) const {
    require_account(user_id);
    statement st(db_.get(), path_,
                 "SELECT type, fingerprint, base64, comment FROM ssh_key WHERE user_id = ? ORDER BY rowid");
    st.bind(1, user_id);
    // The braces below take columns 0, 2, 1, 3 because the query gives the fingerprint before the
    // base64 text and ssh_public_key has them the other way round. Both are strings, so a mix-up
    // would still compile.
    std::vector<ssh_public_key> all;
    while (st.step()) all.push_back({st.text(0), st.text(2), st.text(1), st.text(3)});
    return all;
}

void account_store::remove_ssh_key(std::string_view user_id, std::string_view fingerprint) {
    require_account(user_id);
    statement(db_.get(), path_, "DELETE FROM ssh_key WHERE user_id = ? AND fingerprint = ?")
        .bind(1, user_id)
        .bind(2, fingerprint)
        .run();
    // The account is known to exist by now, so no deleted row means that it does not hold this
    // key.
    if (sqlite3_changes(db_.get()) == 0)
        throw bad_input(fmt::format("{}: expected the fingerprint of a key the account {} holds, found \"{}\"",
                                    path_.string(), shown(user_id), visible(fingerprint)));
}

// Gives \"type base64\" texts, without the comment, in the order the keys were added. Unlike
// ssh_keys it does not throw for an unknown ID: that, a locked account and one without keys all
// give an empty list.
std::vector<std::string> account_store::log_on_keys(std::string_view user_id) const {
    /* A locked account has no key to match, as it has no password. */
    statement st(db_.get(), path_,
                 "SELECT k.type || ' ' || k.base64 FROM ssh_key k JOIN account a ON a.user_id = k.user_id "
                 "WHERE k.user_id = ? AND a.locked = 0 ORDER BY k.rowid");
    st.bind(1, user_id);
    std::vector<std::string> keys;
    while (st.step()) keys.push_back(st.text(0));
    return keys;
}

std::optional<std::string> account_store::password_hash(std::string_view user_id) const {
    /* A locked account has no password to match: its caller is answered as
    ** for a wrong one, in the same time. */
    statement st(db_.get(), path_, "SELECT password_hash FROM account WHERE user_id = ? AND locked = 0");
    // No row (unknown or locked) and a NULL hash (no password set) give the same empty answer, so
    // the caller cannot tell these cases apart.
    if (!st.bind(1, user_id).step() || st.type(0) != SQLITE_TEXT)
        return std::nullopt;
    return st.text(0);
}

// Both reads see one state of the store, so the hash and the list agree even if an account is
// changed meanwhile. Since accounts() checks all rows, a bad row of another account makes this
// lookup throw too.
log_on_lookup account_store::look_up_for_log_on(std::string_view user_id) const {
    auto [found, number] = in_one_read(db_.get(), path_, [&] { return std::pair(password_hash(user_id), accounts()); });
    return {std::move(found.first), {std::move(found.second), number}};
}

// The same for a log-on by key, where an empty key list takes the place of the missing hash.
key_log_on_lookup account_store::look_up_keys_for_log_on(std::string_view user_id) const {
    auto [found, number] = in_one_read(db_.get(), path_, [&] { return std::pair(log_on_keys(user_id), accounts()); });
    return {std::move(found.first), {std::move(found.second), number}};
}

}  // namespace wgs
