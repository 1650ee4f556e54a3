/*
** `wgserver account` as a sysop runs it: the list, the password from a pipe,
** and exit status 2 with one line for every bad input.
*/
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "serve/accounts/account_store.h"
#include "serve/accounts/password_hash.h"
#include "tests/module/support/scratch_dir.h"
#include "wgserver_process.h"

namespace wgs::testing {
namespace {

// Runs the account subcommand of wgserver on a fresh data folder and compares exit status, output
// and error text with what a sysop should see. account() puts the subcommand's name in front of
// the words and --data after them, and gives an empty input where the test names none. Locks,
// recorded calls and SSH keys are set up through account_store on the same folder, and that store
// is closed again before the next command runs. Refusals are also checked by comparing snapshot()
// of the folder before and after, so a refused command that still wrote something is noticed.
finished account(const std::filesystem::path& data, std::vector<std::string> words,
                 const std::optional<std::string>& input = std::nullopt) {
    words.insert(words.begin(), "account");
    words.insert(words.end(), {"--data", data.string()});
    return run_wgserver(words, input ? input : std::optional<std::string>(""));
}

TEST(AccountCommand, ListsAccountsInUserIdOrderWithKeysAndFlagWord) {
    const auto data = fresh_folder("list");
    // The steps build on each other and run in this order. DORA starts without keys and gets SYSOP
    // from a later command, and EMIL is added and removed again so that the list must not show
    // him. Flag words are given once with 0x and once without, and both are read as hex.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"add", "bert", "--keys", "MEMBER"},
             {"add", "ANNA", "--keys", "DEMO,MEMBER", "--flags", "0x1F"},
             {"add", "Carl", "--uncounted", "--flags", "ffffffff"},
             {"add", "DORA"},
             {"keys", "DORA", "SYSOP"},
             {"add", "EMIL"},
             {"remove", "EMIL"},
         }) {
        const auto r = account(data, words);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
    }
    ASSERT_EQ(account(data, {"password", "DORA"}, "dora-pw\n").status, 0);
    {
        // The block closes this store before the list command opens the same file.
        account_store store(data);
        store.set_locked("Carl", true);
        // Two calls, so that the list must show the count 2 and the later time only.
        ASSERT_TRUE(store.record_call("DORA", from_civil({2026, 12, 24, 19, 5, 7})));
        ASSERT_TRUE(store.record_call("DORA", from_civil({2026, 12, 25, 8, 0, 0})));
    }
    const auto r = account(data, {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The order is by byte value, so "bert" comes last: 'b' is 0x62, after 'D' at 0x44. A "-"
    // fills a column with nothing to show, so each line keeps the same number of columns. The flag
    // word 0x1F comes back as 1f.
    EXPECT_EQ(r.out,
              "ANNA DEMO,MEMBER 1f no-password - 0 -\n"
              "Carl - ffffffff no-password locked 0 -\n"
              "DORA SYSOP 0 password - 2 12/25/26 08:00:00\n"
              "bert MEMBER 0 no-password - 0 -\n");
    // The list has no column for uncounted, so the store is asked. Index 1 is Carl, after ANNA.
    EXPECT_EQ(account_store(data).accounts()[1].uncounted, true);
}

TEST(AccountCommand, WarnsOfAUserIdTheModuleRefusesAtLogOnAndMakesIt) {
    const auto data = fresh_folder("refused-start");
    const struct {
        const char* user_id;
        bool warned;
    } cases[] = {{"ANNA", false}, {"bert", false}, {"7UP", false}, {"_ANNA", true}, {"(ANNA", true}, {"-", true}};
    for (const auto& c : cases) {
        const auto r = account(data, {"add", c.user_id});
        // The warning goes to the error output only. The status stays 0 because the account is
        // made all the same, which the look into the store below confirms.
        EXPECT_EQ(r.status, 0) << c.user_id << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.user_id;
        if (c.warned)
            EXPECT_EQ(r.err, fmt::format("wgserver: warning: the account \"{}\" is made, but the module refuses every "
                                         "log-on of a user-ID that does not begin with a letter or a digit\n",
                                         c.user_id));
        else
            EXPECT_EQ(r.err, "") << c.user_id;
        EXPECT_TRUE(account_store(data).has_account(c.user_id)) << c.user_id;
    }
}

// Opening an account_store makes its file, so the list finds a store with no rows. That is status
// 0 and no output, unlike a folder with no store, which is status 2.
TEST(AccountCommand, ListsAnEmptyStoreAsNothing) {
    const auto data = fresh_folder("empty");
    { account_store made(data); }
    const auto r = account(data, {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

/* A mistyped --data must not leave an empty store behind: only add makes one. */
TEST(AccountCommand, SaysSoOfAFolderWithNoStoreAndMakesNothing) {
    const auto parent = fresh_folder("no-store");
    // One folder exists but holds no store, the other does not exist at all. The message must be
    // the same for both apart from the path.
    for (const auto& folder : {parent, parent / "missing"})
        for (const auto& words : std::vector<std::vector<std::string>>{
                 {"list"}, {"show", "ANNA"}, {"keys", "ANNA", "A"}, {"rename", "ANNA", "BERT"}, {"remove", "ANNA"},
                 {"password", "ANNA"}}) {
            SCOPED_TRACE(folder.string() + " " + words[0]);
            // Every command gets a password line, so that the password command cannot fail for
            // want of input before it looks for the store.
            const auto r = account(folder, words, "pw\n");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, fmt::format("account {}: {}: expected an account store, found none; `wgserver account "
                                         "add` makes one\n",
                                         words[0], (folder / account_store::file_name).string()));
            // Checked after each command, so that the next one also starts from a folder with
            // nothing in it.
            EXPECT_TRUE(snapshot(parent).empty());
            EXPECT_FALSE(std::filesystem::exists(parent / "missing"));
        }
}

TEST(AccountCommand, ShowsOneAccountInFull) {
    const auto data = fresh_folder("show");
    ASSERT_EQ(account(data, {"add", "ANNA", "--keys", "DEMO,MEMBER", "--flags", "1f", "--uncounted"}).status, 0);
    ASSERT_EQ(account(data, {"add", "BERT"}).status, 0);
    ASSERT_EQ(account(data, {"password", "ANNA"}, "anna-pw\n").status, 0);
    {
        account_store store(data);
        store.set_locked("ANNA", true);
        ASSERT_TRUE(store.record_call("ANNA", from_civil({2026, 12, 24, 23, 59, 59})));
        // BERT gets two keys and ANNA none, so that the count of SSH keys is seen both as 2 and as
        // 0.
        store.add_ssh_keys("BERT",
                           {{"ssh-ed25519", "AAAAb1", "SHA256:b1", ""}, {"ssh-ed25519", "AAAAb2", "SHA256:b2", ""}});
    }
    const struct {
        const char* user_id;
        const char* shown;
    } cases[] = {
        {"ANNA",
         "user-ID: ANNA\nkeys: DEMO,MEMBER\nflag word: 1f\nuncounted: yes\npassword: set\nlocked: yes\ncalls: 1\n"
         "last call: 12/24/26 23:59:59\nssh keys: 0\n"},
        {"BERT", "user-ID: BERT\nkeys: -\nflag word: 0\nuncounted: no\npassword: none\nlocked: no\ncalls: 0\n"
                 "last call: -\nssh keys: 2\n"},
    };
    for (const auto& c : cases) {
        const auto r = account(data, {"show", c.user_id});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.shown);
    }
    // User-IDs are matched with their case: "anna" is unknown although ANNA exists.
    const auto r = account(data, {"show", "anna"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("account show: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("expected the user-ID of an account, found \"anna\""), std::string::npos) << r.err;
}

TEST(AccountCommand, RenameKeepsThePasswordKeysLockAndCalls) {
    const auto data = fresh_folder("rename");
    ASSERT_EQ(account(data, {"add", "ANNA", "--keys", "DEMO", "--flags", "5"}).status, 0);
    ASSERT_EQ(account(data, {"password", "ANNA"}, "anna-pw\n").status, 0);
    const auto call = from_civil({2026, 12, 24, 19, 0, 0});
    ASSERT_TRUE(account_store(data).record_call("ANNA", call));
    account_store(data).set_locked("ANNA", true);
    // Taken after the call and the lock, so that it holds all that the rename has to carry over.
    const auto before = account_store(data).details_of("ANNA");

    const auto r = account(data, {"rename", "ANNA", "Anna2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    account_store store(data);
    EXPECT_FALSE(store.has_account("ANNA"));
    const auto after = store.details_of("Anna2");
    EXPECT_EQ(after.setup.keys, before.setup.keys);
    EXPECT_EQ(after.setup.flags, 5u);
    EXPECT_TRUE(after.locked);
    EXPECT_EQ(after.calls, 1);
    EXPECT_EQ(after.last_call, call);
    // The lock came along with the rename, and password_hash() gives nothing for a locked account.
    // Without unlocking first, the check of the hash below would fail.
    store.set_locked("Anna2", false);
    const auto hash = store.password_hash("Anna2");
    ASSERT_TRUE(hash);
    EXPECT_TRUE(password_matches(*hash, secret_text("anna-pw")));
}

TEST(AccountCommand, TakesThePasswordFromAPipeAndKeepsOnlyItsHash) {
    const auto data = fresh_folder("password");
    ASSERT_EQ(account(data, {"add", "ANNA"}).status, 0);
    // Only the first line is the password. The match below would fail if the line end or the
    // second line had become part of it.
    const auto r = account(data, {"password", "ANNA"}, "Tr0ub4dor&3\nsecond line\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const auto hash = account_store(data).password_hash("ANNA");
    ASSERT_TRUE(hash);
    EXPECT_TRUE(hash->starts_with("$argon2id$"));
    EXPECT_TRUE(password_matches(*hash, secret_text("Tr0ub4dor&3")));
    // Looks for a part of the password in the bytes of the store's folder, so that a copy cut
    // short would be found too.
    for (const auto& [name, bytes] : snapshot(data))
        EXPECT_EQ(bytes.find("Tr0ub4dor"), std::string::npos) << name;
}

TEST(AccountCommand, RefusesBadInputWithOneLineAndExitTwoChangingNothing) {
    const auto data = fresh_folder("bad");
    ASSERT_EQ(account(data, {"add", "ANNA", "--keys", "DEMO"}, "").status, 0);
    // ANNA has a password before the bad input starts, so a refused password command that still
    // replaced it would change the snapshot.
    ASSERT_EQ(account(data, {"password", "ANNA"}, "first\n").status, 0);
    const auto before = snapshot(data);
    // Some inputs sit just past a limit: 0x100000000 is 2 to the power 32, one more than 32 bits
    // hold. An empty line and no line at all are different faults with different messages. The
    // cases with "required" are refused while the command line is read, before the command itself
    // runs.
    const struct {
        std::vector<std::string> words;
        std::string input;
        std::string message;
    } cases[] = {
        {{"add", "ANNA"}, "", "expected a new user-ID, found \"ANNA\", which has an account already"},
        {{"add", "BE#RT"}, "", "expected a user-ID"},
        {{"add", "BERT", "--keys", "A,,B"}, "", "no empty key"},
        {{"add", "BERT", "--keys", "A#"}, "", "expected keys"},
        {{"add", "BERT", "--flags", "0x100000000"}, "", "expected a 32-bit flag word in hex"},
        {{"add", "BERT", "--flags", "-1"}, "", "expected a 32-bit flag word in hex"},
        {{"keys", "BERT", "A"}, "", "expected the user-ID of an account, found \"BERT\""},
        {{"remove", "BERT"}, "", "expected the user-ID of an account, found \"BERT\""},
        {{"password", "BERT"}, "second\n", "expected the user-ID of an account, found \"BERT\""},
        {{"password", "ANNA"}, "\n", "an empty password is refused"},
        {{"password", "ANNA"}, "", "expected a password, found the end of the input"},
        {{"add"}, "", "UID is required"},
        {{"rename", "ANNA"}, "", "NEW is required"},
        {{"rename", "BERT", "CARL"}, "", "expected the user-ID of an account, found \"BERT\""},
        {{"rename", "ANNA", "ANNA"}, "", "expected a new user-ID, found \"ANNA\", which has an account already"},
        {{"rename", "ANNA", "AN#NA"}, "", "expected a user-ID"},
        {{"show", "BERT"}, "", "expected the user-ID of an account, found \"BERT\""},
        {{"retire", "ANNA"}, "", "A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
        const auto r = account(data, c.words, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.message.find("required") == std::string::npos) {   /* the command line's own faults aside */
            EXPECT_TRUE(r.err.starts_with("account " + c.words[0] + ": ")) << r.err;
        }
        // Exactly one line end means exactly one line, even where the command line itself is at
        // fault.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // "second" is the password offered for the unknown BERT, which no message may repeat.
        EXPECT_EQ(r.err.find("second"), std::string::npos) << "a password in an error: " << r.err;
    }
    // One comparison after all the cases is enough, since a change made by any of them would still
    // show here.
    EXPECT_EQ(snapshot(data), before);
}

TEST(AccountCommand, RefusesAStoreThatIsNotOursAndLeavesItAsItWas) {
    const auto data = fresh_folder("foreign");
    // Plain text under the store's own file name, so the file is found but is no database.
    qtest::write_file(data / account_store::file_name, "user,keys\nANNA,DEMO\n");
    const auto before = snapshot(data);
    // One command that reads and one that writes. The add must not replace the file with a new
    // store, although add is the command that makes one where none exists.
    for (const auto& words : std::vector<std::vector<std::string>>{{"list"}, {"add", "BERT"}}) {
        const auto r = account(data, words);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find((data / account_store::file_name).string() + ": "), std::string::npos) << r.err;
    }
    EXPECT_EQ(snapshot(data), before);
}

}  // namespace
}  // namespace wgs::testing
