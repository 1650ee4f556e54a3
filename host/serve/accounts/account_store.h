/*
** The board's accounts, as the sysop keeps them with `wgserver account`: one
** SQLite file in the data directory, read by `serve` for the board's setup
** and its password checks. The module's account file (accounts.dat) is made
** from it at each start and holds no password or hash.
**
** One row per account: user-ID, keys, flag word, uncounted, the password
** hash (none until a password is set: such an account cannot log on with
** a password) and whether the sysop locked it (it cannot log on at all);
** and a table of the SSH public keys each account may log on with. User-IDs
** and keys are as in scenarios and without '#', so any account can be written
** into a scenario. User-IDs are compared byte for byte, as the host does.
**
** Every fault throws wgs::bad_input with one line: a file that is not an
** account store of ours names the file and is left as it was.
*/
#ifndef WGSERVER_ACCOUNT_STORE_H
#define WGSERVER_ACCOUNT_STORE_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_runtime.h"
#include "serve/accounts/secret_text.h"

struct sqlite3;

namespace wgs {

/* An account as `account list` and `account show` tell it. */
struct stored_account {
    account_setup setup;
    bool has_password = false;
    bool locked = false;
    int64_t calls = 0;                       /* log-ons since it was made */
    std::optional<clock_seconds> last_call;  /* the board's clock then */
    int64_t ssh_keys = 0;                    /* the SSH keys it may log on with */
};

/* An SSH public key as the sysop added it: its type ("ssh-ed25519"), the
** key in base64 as the key's own tools write it, its SHA-256 fingerprint
** ("SHA256:...") and the comment after it ("" for none). */
struct ssh_public_key {
    std::string type;
    std::string base64;
    std::string fingerprint;
    std::string comment;
};

/* Another program holds the store locked for longer than the use waits. */
struct store_busy : bad_input {
    using bad_input::bad_input;
};

/* The accounts as one read found them. Reads are numbered in the order of
** what they saw, whatever the connection or thread: a read with a higher
** number never saw an older store, so the newest is told from a late one. */
struct accounts_seen {
    std::vector<account_setup> accounts;
    uint64_t read_number = 0;   /* 0: none read */
};

/* What a log-on needs from the store, from one read: the user-ID's hash as
** password_hash() gives it, and every account as the board is to take it. */
struct log_on_lookup {
    std::optional<std::string> hash;
    accounts_seen seen;
};
/* The same for a log-on by key: its keys as log_on_keys() gives them. */
struct key_log_on_lookup {
    std::vector<std::string> keys;
    accounts_seen seen;
};

class account_store {
public:
    /* The store's file name in the data directory. */
    static constexpr std::string_view file_name = "board-accounts.sqlite";

    /* Opens data_dir/file_name, making the directory and an empty store when
    ** they are missing. Not thread-safe: one thread uses a store. */
    explicit account_store(const std::filesystem::path& data_dir);
    ~account_store();
    account_store(const account_store&) = delete;
    account_store& operator=(const account_store&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /* How long a use waits for another program's lock before it fails
    ** with store_busy (5 s from the opening). */
    void set_busy_wait(std::chrono::milliseconds wait);

    bool has_account(std::string_view user_id) const;
    /* bad_input naming the store when there is no such account. */
    void require_account(std::string_view user_id) const;

    /* A new account with no password; bad_input when the user-ID is taken
    ** or the user-ID or keys are not as in scenarios. */
    void add(const account_setup& account);
    /* Hashes the password (slow, ~0.1 s) and keeps only the hash. bad_input
    ** for an unknown user-ID or an empty password. */
    void set_password(std::string_view user_id, const secret_text& password);
    void set_keys(std::string_view user_id, const std::vector<std::string>& keys);
    void remove(std::string_view user_id);
    /* A locked account keeps its password but cannot log on. bad_input for
    ** an unknown user-ID. */
    void set_locked(std::string_view user_id, bool locked);
    bool is_locked(std::string_view user_id) const;

    /* Every account in user-ID order (byte order), as the board's setup
    ** takes them: no password or hash. */
    std::vector<account_setup> accounts() const;
    accounts_seen accounts_now() const;
    /* The same, with what the board's setup does not take. */
    std::vector<stored_account> details() const;
    /* bad_input naming the store for an unknown user-ID. */
    stored_account details_of(std::string_view user_id) const;

    /* The account under a new user-ID, with its password, keys, lock and
    ** calls; bad_input when the new one is taken or not as in scenarios. */
    void rename(std::string_view user_id, std::string_view new_user_id);
    /* One more log-on, at `at` on the board's clock. False when there is no
    ** such account (removed since the caller logged on). */
    bool record_call(std::string_view user_id, clock_seconds at);

    /* The account's SSH keys gain these, all or none: bad_input for an
    ** unknown user-ID or a key it holds already (by fingerprint). */
    void add_ssh_keys(std::string_view user_id, const std::vector<ssh_public_key>& keys);
    /* In the order they were added; bad_input for an unknown user-ID. */
    std::vector<ssh_public_key> ssh_keys(std::string_view user_id) const;
    /* bad_input for an unknown user-ID or a fingerprint it holds no key of. */
    void remove_ssh_key(std::string_view user_id, std::string_view fingerprint);
    /* "TYPE BASE64" of each key the account logs on with: none for an
    ** unknown user-ID or a locked account. A quick look-up, as
    ** password_hash() is. */
    std::vector<std::string> log_on_keys(std::string_view user_id) const;

    /* The password hash of an account, or none for an unknown user-ID, an
    ** account with no password yet or a locked one. A quick look-up. */
    std::optional<std::string> password_hash(std::string_view user_id) const;
    log_on_lookup look_up_for_log_on(std::string_view user_id) const;
    key_log_on_lookup look_up_keys_for_log_on(std::string_view user_id) const;

private:
    void open_or_make();
    /* Every account, or only the one named. */
    std::vector<stored_account> details(std::optional<std::string_view> only) const;
    /* After an UPDATE or DELETE of one account. */
    void expect_changed(std::string_view user_id) const;

    std::filesystem::path path_;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db_;
};

/* What is wrong with a user-ID or a key list for a stored account, if
** anything: one phrase "expected ..., found ...". */
std::optional<std::string> user_id_problem(std::string_view user_id);
std::optional<std::string> keys_problem(const std::vector<std::string>& keys);

}  // namespace wgs

#endif
