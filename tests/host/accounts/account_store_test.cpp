/*
** The account store: what goes in comes out in user-ID order, faults are one
** line naming the file and leave it as it was, a password is kept only
** as an Argon2id hash, reads are numbered in the order of what they saw,
** and another program's lock is told from a broken store.
*/
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "serve/accounts/account_store.h"
#include "serve/accounts/password_hash.h"
#include "tests/module/support/scratch_dir.h"

namespace wgs {
namespace {

namespace fs = std::filesystem;

// Drives account_store directly on scratch folders and checks what it returns, what it throws and
// what is left on disk. Small helpers build accounts and keys and flatten results into one string,
// so a whole store can be compared at once. Where a test needs a state the store itself would not
// write, such as an older layout, a bad row or a missing table, sql() changes the file through its
// own SQLite connection. Opening a second store on the same folder shows that a change reached the
// file, and bad_input_of() turns a refusal into its message.
void sql(const fs::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
    // Copied before sqlite3_free() releases the text. SQLite leaves the pointer null when nothing
    // went wrong.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // The assertion comes after the close, so a failed statement does not leave the connection
    // open. It ends this function only, which is why the function returns void.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

account_setup account(std::string user_id, std::vector<std::string> keys = {}, uint32_t flags = 0,
                      bool uncounted = false) {
    return {std::move(user_id), std::move(keys), flags, uncounted};
}

// Writes each account as user-ID, colon, keys with a comma after each, the flag word in decimal,
// ":u" if uncounted, and a blank. ANNA with DEMO and flags 5 gives "ANNA:DEMO,5 ". Password, lock
// and calls are not part of it, so tests of those ask the store separately.
std::string listed(const std::vector<account_setup>& all) {
    std::string text;
    for (const auto& a : all) {
        text += a.user_id + ":";
        for (const auto& k : a.keys)
            text += k + ",";
        text += std::to_string(a.flags) + (a.uncounted ? ":u" : "") + " ";
    }
    return text;
}

// Gives the message of the bad_input that f throws, or a fixed text that no expected message
// matches if f throws nothing. An exception of an unrelated type passes through and fails the
// test.
template <class F>
std::string bad_input_of(F&& f) {
    try {
        f();
    } catch (const bad_input& e) {
        return e.what();
    }
    return "(no bad input)";
}

TEST(AccountStore, KeepsAccountsInUserIdByteOrderAcrossOpenings) {
    qtest::scratch_dir dir;
    {
        // The folder "data" is not there yet, so opening the store has to make it. The block
        // closes this store before the next one opens, so the accounts below are read from the
        // file.
        account_store store(dir.path() / "data");
        store.add(account("bob", {"MEMBER"}));
        store.add(account("ANNA", {"DEMO", "MEMBER"}, 0x1f));
        store.add(account("Zed", {}, 0xffffffff, true));
        store.add(account("anna"));
    }
    account_store again(dir.path() / "data");
    // Added as bob, ANNA, Zed, anna and returned by byte value, capitals before small letters.
    // 0x1f shows as 31 and 0xffffffff as 4294967295, the largest flag word. ANNA and anna are two
    // accounts.
    EXPECT_EQ(listed(again.accounts()), "ANNA:DEMO,MEMBER,31 Zed:4294967295:u anna:0 bob:MEMBER,0 ");
    EXPECT_TRUE(again.has_account("anna"));
    // A trailing blank counts, so the user-ID is not trimmed before it is compared.
    EXPECT_FALSE(again.has_account("ANNA "));
}

TEST(AccountStore, ChangesKeysAndRemovesOnlyTheAccountNamed) {
    qtest::scratch_dir dir;
    account_store store(dir.path());
    store.add(account("ANNA", {"DEMO"}, 7));
    store.add(account("BERT", {"MEMBER"}));
    // The new list replaces the old one and keeps the order given, SYSOP before MEMBER. The flag
    // word 7 must stay as it was.
    store.set_keys("ANNA", {"SYSOP", "MEMBER"});
    // An empty list is allowed and takes all keys away, while an empty key within a list is
    // refused.
    store.set_keys("BERT", {});
    EXPECT_EQ(listed(store.accounts()), "ANNA:SYSOP,MEMBER,7 BERT:0 ");
    store.remove("ANNA");
    EXPECT_EQ(listed(store.accounts()), "BERT:0 ");
}

TEST(AccountStore, RefusesWhatNoScenarioCouldSayAndChangesNothing) {
    qtest::scratch_dir dir;
    account_store store(dir.path());
    store.add(account("ANNA", {"DEMO"}));
    const std::string before = listed(store.accounts());
    // Each change is a function so that it runs inside bad_input_of() and not while the table is
    // built. Keys may take 189 characters, so a single key of 190 is one too many. Removing "anna"
    // fails although ANNA is there. The control byte 7 must appear in the message as <BEL>, not
    // raw.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* message;
    } cases[] = {
        {"a user-ID taken", [&] { store.add(account("ANNA")); }, "which has an account already"},
        {"an empty user-ID", [&] { store.add(account("")); }, "expected a user-ID"},
        {"a 30-character user-ID", [&] { store.add(account(std::string(30, 'A'))); }, "expected a user-ID"},
        {"a blank in a user-ID", [&] { store.add(account("AN NA")); }, "expected a user-ID"},
        {"a '#' in a user-ID", [&] { store.add(account("AN#NA")); }, "expected a user-ID"},
        {"a control byte in a user-ID", [&] { store.add(account("AN\x07")); }, "\"AN<BEL>\""},
        {"an empty key", [&] { store.add(account("BERT", {"A", ""})); }, "no empty key"},
        {"a '#' in a key", [&] { store.add(account("BERT", {"A#"})); }, "expected keys"},
        {"a comma in a key", [&] { store.set_keys("ANNA", {"A,B"}); }, "expected keys"},
        {"keys past the record's room", [&] { store.set_keys("ANNA", {std::string(190, 'K')}); },
         "at most 189 characters"},
        {"keys of an unknown user-ID", [&] { store.set_keys("BERT", {"A"}); }, "expected the user-ID of an account"},
        {"removing an unknown user-ID", [&] { store.remove("anna"); }, "expected the user-ID of an account"},
        {"a password for an unknown user-ID", [&] { store.set_password("BERT", secret_text("pw")); },
         "expected the user-ID of an account"},
        {"an empty password", [&] { store.set_password("ANNA", secret_text("")); }, "empty password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The streamed part is evaluated only when the check fails, and then it runs the change a
        // second time to get its message.
        EXPECT_NE(bad_input_of(c.change).find(c.message), std::string::npos) << bad_input_of(c.change);
    }
    EXPECT_EQ(listed(store.accounts()), before);
    // ANNA never had a password, so the refused empty one must not have left a hash.
    EXPECT_EQ(store.password_hash("ANNA"), std::nullopt);
}

TEST(AccountStore, KeepsAPasswordOnlyAsAnArgon2idHash) {
    qtest::scratch_dir dir;
    const std::string password = "correct horse 7";
    {
        account_store store(dir.path());
        store.add(account("ANNA"));
        store.add(account("BERT"));
        EXPECT_EQ(store.password_hash("ANNA"), std::nullopt);
        store.set_password("ANNA", secret_text(password));
        const auto hash = store.password_hash("ANNA");
        ASSERT_TRUE(hash);
        EXPECT_TRUE(hash->starts_with("$argon2id$")) << *hash;
        EXPECT_TRUE(password_matches(*hash, secret_text(password)));
        // Only the last character differs, so the whole password has to count.
        EXPECT_FALSE(password_matches(*hash, secret_text("correct horse 8")));
        EXPECT_EQ(store.password_hash("BERT"), std::nullopt);
        // An unknown user-ID gives nothing, just like an account without a password. It is not a
        // bad_input here, unlike in set_password().
        EXPECT_EQ(store.password_hash("NOBODY"), std::nullopt);
    }
    // The store is closed by now, so the search covers the files as they remain on disk.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string bytes = qtest::read_file(entry.path()).value_or("");
        EXPECT_EQ(bytes.find(password), std::string::npos) << entry.path();
        // The shorter text also finds a password that was stored cut off before its last
        // characters.
        EXPECT_EQ(bytes.find("correct horse"), std::string::npos) << entry.path();
    }
}

/* A locked account keeps its hash but offers none to a log-on, so its
** caller is checked against the stand-in hash, as for a wrong password. */
TEST(AccountStore, ALockedAccountOffersNoPasswordUntilUnlocked) {
    qtest::scratch_dir dir;
    account_store store(dir.path());
    store.add(account("ANNA"));
    store.add(account("BERT"));
    store.set_password("ANNA", secret_text("anna-pw"));
    store.set_password("BERT", secret_text("bert-pw"));
    // Read before the lock, because a locked account gives no hash. It is kept for the comparison
    // after unlocking.
    const auto hash = store.password_hash("ANNA");
    ASSERT_TRUE(hash);

    store.set_locked("ANNA", true);
    EXPECT_TRUE(store.is_locked("ANNA"));
    EXPECT_EQ(store.password_hash("ANNA"), std::nullopt);
    EXPECT_TRUE(store.password_hash("BERT")) << "only the account named is locked";
    EXPECT_EQ(listed(store.accounts()), "ANNA:0 BERT:0 ") << "a locked account is still an account of the board";

    store.set_locked("ANNA", false);
    EXPECT_FALSE(store.is_locked("ANNA"));
    // Hashing one password twice gives two different texts, so an equal text shows that the old
    // hash was kept and not made anew.
    EXPECT_EQ(store.password_hash("ANNA"), hash);

    EXPECT_NE(bad_input_of([&] { store.set_locked("NOBODY", true); }).find("expected the user-ID of an account"),
              std::string::npos);
    // Asking about an unknown account is refused here, while password_hash() only gives nothing.
    EXPECT_NE(bad_input_of([&] { (void)store.is_locked("NOBODY"); }).find("expected the user-ID of an account"),
              std::string::npos);
}

/* A store made before accounts could be locked: opened, it gains the
** column with every account unlocked and keeps what it held. */
TEST(AccountStore, AStoreOfTheFirstLayoutIsOpenedWithEveryAccountUnlocked) {
    qtest::scratch_dir dir;
    const fs::path file = dir.path() / account_store::file_name;
    std::string hash;
    {
        account_store made(dir.path());
        made.add(account("ANNA", {"DEMO"}, 5));
        made.set_password("ANNA", secret_text("anna-pw"));
        // Taken while the account is still unlocked, to compare with what the store returns after
        // the change of layout.
        hash = *made.password_hash("ANNA");
    }
    // Takes a store of today back to the first layout: the SSH key table and the columns for lock
    // and calls go, and user_version is set to 1, the number the store reads to tell which layout
    // it has.
    sql(file, "DROP TABLE ssh_key; ALTER TABLE account DROP COLUMN locked; ALTER TABLE account DROP COLUMN calls; "
              "ALTER TABLE account DROP COLUMN last_call; PRAGMA user_version = 1");
    account_store store(dir.path());
    EXPECT_EQ(listed(store.accounts()), "ANNA:DEMO,5 ");
    EXPECT_EQ(store.password_hash("ANNA"), hash);
    EXPECT_FALSE(store.is_locked("ANNA"));
    store.set_locked("ANNA", true);
    // A second store on the same file while the first is still open, so the lock is read from the
    // file and not from the first store's memory.
    EXPECT_EQ(account_store(dir.path()).password_hash("ANNA"), std::nullopt) << "the lock is kept across openings";
}

/* A store made before calls were counted: opened, each of its accounts
** has no call yet and keeps its lock. */
TEST(AccountStore, AStoreOfTheSecondLayoutIsOpenedWithNoCallsYet) {
    qtest::scratch_dir dir;
    const fs::path file = dir.path() / account_store::file_name;
    {
        account_store made(dir.path());
        made.add(account("ANNA", {"DEMO"}, 5));
        made.add(account("BERT", {}, 0));
        // BERT is locked and ANNA is not, so an upgrade that reset the lock column either way
        // would show.
        made.set_locked("BERT", true);
    }
    // The second layout has the lock column but neither calls nor SSH keys, so the lock column
    // stays.
    sql(file, "DROP TABLE ssh_key; ALTER TABLE account DROP COLUMN calls; ALTER TABLE account DROP COLUMN last_call; "
              "PRAGMA user_version = 2");
    account_store store(dir.path());
    const auto all = store.details();
    // Asserted, not just expected, because the lines below use index 0 for ANNA and index 1 for
    // BERT.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].locked);
    EXPECT_TRUE(all[1].locked);
    for (const auto& a : all) {
        EXPECT_EQ(a.calls, 0);
        EXPECT_EQ(a.last_call, std::nullopt);
    }
    EXPECT_TRUE(store.record_call("ANNA", 1000));
    EXPECT_TRUE(store.record_call("ANNA", 2000));
    // An unknown account gives false and no exception, since an account may be removed while its
    // caller is still on.
    EXPECT_FALSE(store.record_call("CARL", 3000)) << "an account removed since its log-on";
    // Two calls recorded, at 1000 and 2000, and the refused one at 3000 touches neither the count
    // nor the time.
    const auto anna = account_store(dir.path()).details_of("ANNA");
    EXPECT_EQ(anna.calls, 2);
    EXPECT_EQ(anna.last_call, 2000);
    EXPECT_EQ(listed(store.accounts()), "ANNA:DEMO,5 BERT:0 ");
}

// Makes a key from a short word: "a1" gives the key text "AAAAa1" and the fingerprint "SHA256:a1".
// Neither is real, so these tests rely on the store keeping the fingerprint it is given and not
// working it out from the key.
ssh_public_key key(std::string fingerprint, std::string comment = "") {
    return {"ssh-ed25519", "AAAA" + fingerprint, "SHA256:" + fingerprint, std::move(comment)};
}

// Joins the fingerprints in the order received with a blank after each, so no keys give an empty
// string.
std::string fingerprints(const std::vector<ssh_public_key>& keys) {
    std::string text;
    for (const auto& k : keys) text += k.fingerprint + " ";
    return text;
}

/* A store made before accounts had SSH keys: opened, it gains their table
** and keeps every account as it was. */
TEST(AccountStore, AStoreOfTheThirdLayoutIsOpenedWithNoSshKeysAndLosesNothing) {
    qtest::scratch_dir dir;
    const fs::path file = dir.path() / account_store::file_name;
    {
        account_store made(dir.path());
        made.add(account("ANNA", {"DEMO"}, 5));
        made.set_password("ANNA", secret_text("anna-pw"));
        made.set_locked("ANNA", true);
        ASSERT_TRUE(made.record_call("ANNA", 1000));
    }
    // The third layout lacks only the table of SSH keys, so lock and calls must come through
    // untouched.
    sql(file, "DROP TABLE ssh_key; PRAGMA user_version = 3");
    account_store store(dir.path());
    const auto anna = store.details_of("ANNA");
    EXPECT_TRUE(anna.has_password);
    EXPECT_TRUE(anna.locked);
    EXPECT_EQ(anna.calls, 1);
    EXPECT_EQ(anna.ssh_keys, 0);
    EXPECT_EQ(listed(store.accounts()), "ANNA:DEMO,5 ");
    // Adding a key shows that the upgrade made a table that can be used, and the new store in the
    // next line shows that the key was written.
    store.add_ssh_keys("ANNA", {key("a1")});
    EXPECT_EQ(fingerprints(account_store(dir.path()).ssh_keys("ANNA")), "SHA256:a1 ");
}

/* The keys go with their account: renamed, it keeps them; removed, they
** are gone, and a new account of the same user-ID has none. */
TEST(AccountStore, KeepsSshKeysWithTheirAccountInTheOrderAdded) {
    qtest::scratch_dir dir;
    account_store store(dir.path());
    store.add(account("ANNA"));
    store.add(account("BERT"));
    // z9 is added before a1, so the order expected below cannot come from sorting.
    store.add_ssh_keys("ANNA", {key("z9", "anna@home"), key("a1")});
    store.add_ssh_keys("BERT", {key("z9")});   /* one key on two accounts is theirs to share */
    EXPECT_EQ(fingerprints(store.ssh_keys("ANNA")), "SHA256:z9 SHA256:a1 ");
    EXPECT_EQ(store.ssh_keys("ANNA")[0].comment, "anna@home");
    // For a log-on each key is its type and its text with a blank between, without the comment
    // "anna@home".
    EXPECT_EQ(store.log_on_keys("ANNA"), (std::vector<std::string>{"ssh-ed25519 AAAAz9", "ssh-ed25519 AAAAa1"}));

    store.rename("ANNA", "ANNE");
    EXPECT_EQ(fingerprints(account_store(dir.path()).ssh_keys("ANNE")), "SHA256:z9 SHA256:a1 ");
    // The old user-ID is unknown after the rename, and log_on_keys() answers that with an empty
    // list.
    EXPECT_EQ(store.log_on_keys("ANNA"), std::vector<std::string>{});
    store.remove("ANNE");
    // The same user-ID is made again, since keys left behind by the removal would now turn up on
    // the new account.
    store.add(account("ANNE"));
    EXPECT_EQ(fingerprints(store.ssh_keys("ANNE")), "");
    // BERT holds the same key z9, and removing ANNE's keys must not have taken his.
    EXPECT_EQ(fingerprints(store.ssh_keys("BERT")), "SHA256:z9 ");

    store.remove_ssh_key("BERT", "SHA256:z9");
    EXPECT_EQ(fingerprints(store.ssh_keys("BERT")), "");
}

TEST(AccountStore, ALockedOrUnknownAccountOffersNoSshKey) {
    qtest::scratch_dir dir;
    account_store store(dir.path());
    store.add(account("ANNA"));
    store.add_ssh_keys("ANNA", {key("a1")});
    store.set_locked("ANNA", true);
    EXPECT_EQ(store.log_on_keys("ANNA"), std::vector<std::string>{});
    // An unknown user-ID gets the same empty answer as a locked account, so the caller cannot tell
    // them apart by it. ssh_keys() refuses an unknown user-ID instead.
    EXPECT_EQ(store.log_on_keys("NOBODY"), std::vector<std::string>{});
    store.set_locked("ANNA", false);
    EXPECT_EQ(store.log_on_keys("ANNA"), std::vector<std::string>{"ssh-ed25519 AAAAa1"});
}

/* A key it holds, twice in one go, an unknown account or fingerprint:
** refused in one line, and nothing of the batch is kept. */
TEST(AccountStore, RefusesSshKeyChangesItCannotMakeWhole) {
    // In the first two cases b2 is new and comes first, and the key after it is refused. If b2
    // were kept, the list at the end would show it next to a1, so both cases prove that a batch is
    // taken whole or not at all.
    const struct {
        const char* what;
        std::function<void(account_store&)> change;
        const char* message;
    } cases[] = {
        {"a key it holds", [](account_store& s) { s.add_ssh_keys("ANNA", {key("b2"), key("a1")}); },
         "found SHA256:a1, which it holds already"},
        {"one key twice", [](account_store& s) { s.add_ssh_keys("ANNA", {key("b2"), key("b2")}); },
         "found SHA256:b2, which it holds already"},
        {"an unknown account", [](account_store& s) { s.add_ssh_keys("anna", {key("b2")}); },
         "expected the user-ID of an account, found \"anna\""},
        {"an unknown fingerprint", [](account_store& s) { s.remove_ssh_key("ANNA", "SHA256:b2"); },
         "expected the fingerprint of a key the account \"ANNA\" holds, found \"SHA256:b2\""},
        {"the list of an unknown account", [](account_store& s) { s.ssh_keys("BERT"); },
         "found \"BERT\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder and store, so none depends on what an earlier one left.
        // This is why the changes take the store as an argument.
        qtest::scratch_dir dir;
        account_store store(dir.path());
        store.add(account("ANNA"));
        store.add_ssh_keys("ANNA", {key("a1")});
        const std::string message = bad_input_of([&] { c.change(store); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_EQ(fingerprints(store.ssh_keys("ANNA")), "SHA256:a1 ");
    }
}

TEST(AccountStore, ALogOnLookUpReadsTheHashAndEveryAccountInOneNumberedRead) {
    qtest::scratch_dir dir;
    account_store one(dir.path());
    one.add(account("ANNA", {"MEMBER"}));
    one.set_password("ANNA", secret_text("anna's word"));
    one.add(account("BOB"));
    account_store other(dir.path());   /* another connection, as a second worker has */

    // Four reads follow, by two stores in turn with changes between them. Each must see the
    // changes made before it and carry a higher number than the read before.
    const auto first = one.look_up_for_log_on("ANNA");
    ASSERT_TRUE(first.hash);
    EXPECT_TRUE(password_matches(*first.hash, secret_text("anna's word")));
    EXPECT_EQ(listed(first.seen.accounts), "ANNA:MEMBER,0 BOB:0 ");
    other.add(account("CARL"));
    const auto second = other.accounts_now();
    EXPECT_EQ(listed(second.accounts), "ANNA:MEMBER,0 BOB:0 CARL:0 ");
    // BOB has no password, so there is no hash, but the accounts are returned all the same. They
    // include CARL, whom the other store added, so this store does not answer from an older read.
    const auto third = one.look_up_for_log_on("BOB");
    EXPECT_FALSE(third.hash);
    EXPECT_EQ(listed(third.seen.accounts), listed(second.accounts));
    other.add_ssh_keys("BOB", {key("b1")});
    const auto fourth = one.look_up_keys_for_log_on("BOB");
    EXPECT_EQ(fourth.keys, std::vector<std::string>{"ssh-ed25519 AAAAb1"});
    EXPECT_EQ(listed(fourth.seen.accounts), listed(second.accounts));
    // The numbers rise across both stores, so they are not counted for each store alone. Whoever
    // holds two results can tell which one saw the later state.
    EXPECT_LT(first.seen.read_number, second.read_number);
    EXPECT_LT(second.read_number, third.seen.read_number);
    EXPECT_LT(third.seen.read_number, fourth.seen.read_number);
}

TEST(AccountStore, AnotherProgramsLockIsBusyAndLeavesTheStoreUsable) {
    qtest::scratch_dir dir;
    account_store store(dir.path());
    store.add(account("ANNA"));
    // A short wait, because each of the four uses below waits for the lock before it gives up.
    store.set_busy_wait(std::chrono::milliseconds(50));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / account_store::file_name).c_str(), &holder), SQLITE_OK);
    // Exclusive, so that reads are shut out as well as writes. Three of the uses below only read
    // and would otherwise succeed.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Held as functions because each runs twice, first against the lock and then after it is gone.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"the accounts", [&] { store.accounts_now(); }},
        {"a log-on's look-up", [&] { store.look_up_for_log_on("ANNA"); }},
        {"a log-on's look-up of keys", [&] { store.look_up_keys_for_log_on("ANNA"); }},
        {"a lock", [&] { store.set_locked("ANNA", true); }},
    };
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        EXPECT_THROW(use(), store_busy);
    }
    // Ends the transaction and with it the lock, so the second round can succeed.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    /* Nothing was left half done: each works once the store is free. */
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        EXPECT_NO_THROW(use());
    }
    // The lock was refused in the first round and set in the second, so the second attempt really
    // wrote.
    EXPECT_TRUE(store.is_locked("ANNA"));
    /* A fault of another kind is no busy store. */
    sql(dir.path() / account_store::file_name, "DROP TABLE account");
    // The handler for store_busy stands first, so a busy store cannot pass for the expected fault
    // even if one exception type derives from the other.
    try {
        store.accounts_now();
        ADD_FAILURE() << "no fault";
    } catch (const store_busy& e) {
        ADD_FAILURE() << "told busy: " << e.what();
    } catch (const bad_input&) {
    }
}

// Each hash gets its own salt, so equal passwords cannot be seen from equal hashes. The salt is
// part of the text, which is why password_matches() needs nothing but the hash and the password.
TEST(AccountStore, TwoHashesOfOnePasswordDiffer) {
    const secret_text password("same");
    const std::string a = hash_password(password), b = hash_password(password);
    EXPECT_NE(a, b);
    EXPECT_TRUE(password_matches(a, password));
    EXPECT_TRUE(password_matches(b, password));
}

/* Each fixture makes the store's file, which the store must refuse and
** leave byte for byte as it was. */
TEST(AccountStore, RefusesAFileThatIsNoStoreOfOursAndLeavesItAsItWas) {
    // The cases go from no database at all, over a database with other tables, to stores that were
    // ours until sql() changed them. Versions 1 to 3 are upgraded in the tests above, while 5 is
    // refused, since a store of a later layout cannot be taken back.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* message;
    } cases[] = {
        {"text", [](const fs::path& f) { qtest::write_file(f, "ANNA DEMO 0\n"); }, "cannot use the account store"},
        {"bytes", [](const fs::path& f) { qtest::write_file(f, std::string(5000, '\xff')); },
         "cannot use the account store"},
        {"another program's database", [](const fs::path& f) { sql(f, "CREATE TABLE notes (t TEXT)"); },
         "found a database of something else"},
        {"a store of a later version",
         [](const fs::path& f) {
             { account_store made(f.parent_path()); }
             sql(f, "PRAGMA user_version = 5");
         },
         "found version 5"},
        {"a store whose table is not ours",
         [](const fs::path& f) {
             { account_store made(f.parent_path()); }
             sql(f, "DROP TABLE account; CREATE TABLE account (user_id TEXT)");
         },
         "cannot use the account store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::scratch_dir dir;
        const fs::path file = dir.path() / account_store::file_name;
        c.make(file);
        /* The sysop's own file, as a store must be, so that its bytes are what is refused. */
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        // Read after the fixture is finished and before the store is opened, so the comparison at
        // the end covers only what the store did.
        const auto before = qtest::read_file(file);
        // Opening alone must refuse these files, without any account being read.
        const std::string message = bad_input_of([&] { account_store store(dir.path()); });
        EXPECT_NE(message.find(file.string() + ": "), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_EQ(qtest::read_file(file), before);
    }
}

/* A store edited by hand: each bad row is found when the accounts are read,
** as serve does before it opens a line. */
TEST(AccountStore, NamesTheBadRowOfAStoreEditedByHand) {
    // The flag word is tried on both sides of its range: -1 is below it, and 4294967296 is one
    // more than 32 bits hold. SQLite keeps 'x' as text even in a column meant for integers, so the
    // type of each value has to be checked on reading. The last hash is an Argon2i one, which is
    // refused although it looks much like an Argon2id hash.
    const struct {
        const char* row;
        const char* message;
    } cases[] = {
        {"('AN#NA', '', 0, 0, NULL)", "\"AN#NA\": expected a user-ID"},
        {"('ANNA', 'A,,B', 0, 0, NULL)", "no empty key"},
        {"('ANNA', '', -1, 0, NULL)", "expected a 32-bit flag word, found -1"},
        {"('ANNA', '', 4294967296, 0, NULL)", "expected a 32-bit flag word"},
        {"('ANNA', '', 0, 2, NULL)", "expected uncounted 0 or 1, found 2"},
        {"('ANNA', '', 'x', 0, NULL)", "expected text, text, integer"},
        {"('ANNA', '', 0, 0, 'plain')", "expected an Argon2id password hash"},
        {"('ANNA', '', 0, 0, '$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA')", "expected an Argon2id password hash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        qtest::scratch_dir dir;
        { account_store made(dir.path()); }
        const fs::path file = dir.path() / account_store::file_name;
        // Inserted through sql(), since add() would refuse most of these values. The columns are
        // named, so those not listed take their defaults.
        sql(file, std::string("INSERT INTO account (user_id, keys, flags, uncounted, password_hash) VALUES ") + c.row);
        // Unlike the files of the test before, these need accounts() to be called, because it is
        // the rows that are wrong and not the layout.
        const std::string message = bad_input_of([&] { account_store(dir.path()).accounts(); });
        EXPECT_NE(message.find(file.string() + ": "), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // "plain" is what one row has in place of a hash. The message must name the fault without
        // repeating the value.
        EXPECT_EQ(message.find("plain"), std::string::npos) << "a hash is never shown: " << message;
    }
}

TEST(AccountStore, SaysWhenTheDataDirectoryCannotBeMade) {
    qtest::scratch_dir dir;
    // A file stands where the data folder's parent should be, so the system refuses to make the
    // folder and its reason ends the message.
    qtest::write_file(dir.path() / "plain", "x");
    const auto data = dir.path() / "plain" / "data";
    EXPECT_EQ(bad_input_of([&] { account_store store(data); }),
              data.string() + ": cannot create the data folder: Not a directory");
}

}  // namespace
}  // namespace wgs
