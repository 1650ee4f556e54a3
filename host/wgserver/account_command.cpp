/*
** `wgserver account add|password|keys|rename|remove|list|show|ssh-key`: the
** board's accounts in the data directory's account store, which `serve`
** reads, and the SSH public keys each may log on with. Only
** `add` makes a store: the others of a folder without one say so, as the
** sysop has most likely named the wrong folder.
*/
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "common/scenario_values.h"
#include "common/visible_text.h"
#include "services/host_services.h"
#include "serve/accounts/account_store.h"
#include "serve/accounts/new_password.h"
#include "serve/ssh/public_key_file.h"
#include "wgserver/command.h"

namespace wgs {

namespace {

// Where CLI11 puts the words of whichever account command was given. One set serves them all,
// since a run takes exactly one command; what that command has no option for keeps its default.
struct account_words {
    std::filesystem::path data_dir = "wgserver-data";
    std::string user_id, new_user_id, keys, flags, fingerprint;
    std::filesystem::path key_file;
    bool uncounted = false;
};

/* "" is no keys at all; any other list must be K1,K2,... */
std::vector<std::string> key_list(const std::string& words) {
    // An add without --keys comes here with empty words and so makes an account that holds no
    // keys.
    return words.empty() ? std::vector<std::string>{} : keys_of(words);
}

// Makes an account from the parsed words. The flag word is read before the store is opened, so a
// bad --flags leaves nothing behind.
void add_account(const account_words& w) {
    account_setup a;
    a.user_id = w.user_id;
    a.keys = key_list(w.keys);
    if (!w.flags.empty()) {
        const auto f = flag_word_of(w.flags);
        // The test is for a missing value, not for zero: a flag word of 0 is a value like any
        // other.
        if (!f)
            throw bad_input(fmt::format("--flags: expected a 32-bit flag word in hex, found \"{}\"", w.flags));
        a.flags = *f;
    }
    a.uncounted = w.uncounted;
    // Opened directly, not through existing_store(), so that add also works in a folder that has
    // no store yet. The warning below follows only an add that succeeded.
    account_store(w.data_dir).add(a);
    /* Scenarios may need such a user-ID, so it is made; the sysop is told
    ** that no caller will ever log on with it. */
    if (!is_user_id_start(static_cast<unsigned char>(a.user_id[0])))
        fmt::print(stderr,
                   "wgserver: warning: the account \"{}\" is made, but the module refuses every log-on of a "
                   "user-ID that does not begin with a letter or a digit\n",
                   visible(a.user_id));
}

// Opens the store for every command but add, and throws bad_input before opening anything when the
// file is not there.
account_store existing_store(const std::filesystem::path& data_dir) {
    const auto file = data_dir / account_store::file_name;
    std::error_code ec;
    // With an error code exists() returns false instead of throwing, so a path that cannot be
    // examined is also reported as bad_input, which the command's handler puts a name to.
    if (!std::filesystem::exists(file, ec))
        throw bad_input(fmt::format("{}: expected an account store, found none; `wgserver account add` makes one",
                                    file.string()));
    return account_store(data_dir);
}

void set_password(const account_words& w) {
    account_store store = existing_store(w.data_dir);
    /* Known before the password is asked for, so nobody types it in vain. */
    store.require_account(w.user_id);
    // The password is read before the store's call begins, so a failed read changes nothing.
    store.set_password(w.user_id, read_new_password());
}

// The dash keeps the keys column filled in the list, so the columns after it do not shift.
std::string keys_text(const account_setup& a) {
    return a.keys.empty() ? "-" : fmt::format("{}", fmt::join(a.keys, ","));
}

std::string last_call_text(const stored_account& a) {
    return a.last_call ? clock_text(*a.last_call) : "-";
}

// Prints one line per account in the column order the command's help gives. The flag word is hex
// without a prefix, so 26 appears as 1a.
void list_accounts(const account_words& w, std::FILE* out) {
    for (const auto& a : existing_store(w.data_dir).details())
        fmt::print(out, "{} {} {:x} {} {} {} {}\n", a.setup.user_id, keys_text(a.setup), a.setup.flags,
                   a.has_password ? "password" : "no-password", a.locked ? "locked" : "-", a.calls,
                   last_call_text(a));
}

void show_account(const account_words& w, std::FILE* out) {
    // Held by value, as the store is a temporary that ends with this statement.
    const auto a = existing_store(w.data_dir).details_of(w.user_id);
    fmt::print(out,
               "user-ID: {}\nkeys: {}\nflag word: {:x}\nuncounted: {}\npassword: {}\nlocked: {}\ncalls: {}\n"
               "last call: {}\nssh keys: {}\n",
               a.setup.user_id, keys_text(a.setup), a.setup.flags, a.setup.uncounted ? "yes" : "no",
               a.has_password ? "set" : "none", a.locked ? "yes" : "no", a.calls, last_call_text(a), a.ssh_keys);
}

void add_ssh_keys(const account_words& w) {
    account_store store = existing_store(w.data_dir);
    /* The user-ID first: a wrong one is the likelier slip. */
    store.require_account(w.user_id);
    // The file is read in full before the store is asked to add anything, so a file that fails to
    // parse leaves the account's keys as they were.
    store.add_ssh_keys(w.user_id, public_keys_of_file(w.key_file));
}

// The comment is free text out of a key file, hence visible() around it; a key without one gets a
// dash.
void list_ssh_keys(const account_words& w, std::FILE* out) {
    for (const auto& k : existing_store(w.data_dir).ssh_keys(w.user_id))
        fmt::print(out, "{} {} {}\n", k.type, k.fingerprint, k.comment.empty() ? "-" : visible(k.comment));
}

}  // namespace

// Builds the tree of account subcommands and returns it with the routine to run after parsing. The
// options are bound to fields of one account_words, which CLI11 fills while it parses, so the
// routine must not run earlier.
command add_account_command(CLI::App& app) {
    // Shared because the options and the returned routine use it after this function has returned;
    // the routine's copy of the pointer keeps it alive.
    auto w = std::make_shared<account_words>();
    auto* account = app.add_subcommand("account", "keep the board's accounts, which serve uses");
    // Exactly one command must follow, which the chain of tests in the routine relies on.
    account->require_subcommand(1);
    account->add_option("--data", w->data_dir, "the data directory that holds the account store")
        ->capture_default_str();

    const auto word = [&](const char* name, const char* about) {
        auto* sub = account->add_subcommand(name, about);
        // Lets --data, which belongs to account, also stand after the inner word, as in `account
        // list --data DIR`.
        sub->fallthrough();
        return sub;
    };
    auto* add = word("add", "add an account, with no password yet");
    add->add_option("UID", w->user_id, "the user-ID")->required();
    add->add_option("--keys", w->keys, "the keys he holds, K1,K2,...");
    add->add_option("--flags", w->flags, "his 32-bit flag word in hex");
    add->add_flag("--uncounted", w->uncounted, "his events are not counted");
    auto* password = word("password", "set an account's password, read from standard input");
    password->add_option("UID", w->user_id, "the user-ID")->required();
    auto* keys = word("keys", "set the keys an account holds");
    keys->add_option("UID", w->user_id, "the user-ID")->required();
    // Required, because keys left empty would pass as an empty list and take every key from the
    // account.
    keys->add_option("KEYS", w->keys, "the keys, K1,K2,...")->required();
    auto* remove = word("remove", "remove an account");
    remove->add_option("UID", w->user_id, "the user-ID")->required();
    auto* rename = word("rename", "give an account a new user-ID, keeping its password, keys and calls");
    rename->add_option("OLD", w->user_id, "the user-ID it has")->required();
    rename->add_option("NEW", w->new_user_id, "the user-ID it gets")->required();
    auto* list = word("list", "list the accounts: user-ID, keys, flag word in hex, password, lock, calls, last call");
    auto* show = word("show", "show one account in full");
    show->add_option("UID", w->user_id, "the user-ID")->required();
    auto* ssh_key = word("ssh-key", "keep the SSH public keys an account may log on with");
    ssh_key->require_subcommand(1);
    const auto key_word = [&](const char* name, const char* about) {
        auto* sub = ssh_key->add_subcommand(name, about);
        // Passes an unknown option up to ssh-key, which word() made to pass it on to account; so
        // --data works at this depth too.
        sub->fallthrough();
        sub->add_option("UID", w->user_id, "the user-ID")->required();
        return sub;
    };
    auto* ssh_add = key_word("add", "add the public keys of a file such as id_ed25519.pub");
    ssh_add->add_option("FILE", w->key_file, "the public-key file")->required();
    auto* ssh_list = key_word("list", "list the account's keys: type, SHA256 fingerprint, comment");
    auto* ssh_remove = key_word("remove", "remove the account's key of that fingerprint");
    ssh_remove->add_option("FINGERPRINT", w->fingerprint, "SHA256:... as ssh-key list prints it")->required();

    // Testing a subcommand with * asks CLI11 whether it was given. The pointers are copied, and
    // the subcommands belong to app, so app must outlive the routine.
    return {account, [=] {
                /* Which command failed, as the sysop typed it. */
                const auto* named = *add ? add : *password ? password : *keys ? keys : *rename ? rename
                                                                       : *remove ? remove : *show ? show
                                                                       : list;
                try {
                    if (*add)
                        add_account(*w);
                    else if (*password)
                        set_password(*w);
                    else if (*keys)
                        existing_store(w->data_dir).set_keys(w->user_id, key_list(w->keys));
                    else if (*rename)
                        existing_store(w->data_dir).rename(w->user_id, w->new_user_id);
                    else if (*remove)
                        existing_store(w->data_dir).remove(w->user_id);
                    else if (*list)
                        list_accounts(*w, stdout);
                    else if (*show)
                        show_account(*w, stdout);
                    else if (*ssh_add)
                        add_ssh_keys(*w);
                    else if (*ssh_list)
                        list_ssh_keys(*w, stdout);
                    else if (*ssh_remove)
                        existing_store(w->data_dir).remove_ssh_key(w->user_id, w->fingerprint);
                } catch (const bad_input& e) {
                    /* "ssh-key add", as he typed it. */
                    const auto* inner = *ssh_add ? ssh_add : *ssh_list ? ssh_list : *ssh_remove ? ssh_remove : nullptr;
                    // For an ssh-key command the chain above has ended at list, so the inner name
                    // must win: a failed `ssh-key add` is reported as "account ssh-key add: ...".
                    const std::string name = inner ? fmt::format("ssh-key {}", inner->get_name()) : named->get_name();
                    // Only bad_input gets the command's name in front; any other exception passes
                    // through unchanged.
                    throw bad_input(fmt::format("account {}: {}", name, e.what()));
                }
            }};
}

}  // namespace wgs
