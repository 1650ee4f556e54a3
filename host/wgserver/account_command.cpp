/*
** `wgserver account add|password|keys|remove|list`: the board's accounts in
** the data directory's account store, which `serve` reads.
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
#include "wgserver/command.h"

namespace wgs {

namespace {

struct account_words {
    std::filesystem::path data_dir = "wgserver-data";
    std::string user_id, keys, flags;
    bool uncounted = false;
};

/* "" is no keys at all; any other list must be K1,K2,... */
std::vector<std::string> key_list(const std::string& words) {
    return words.empty() ? std::vector<std::string>{} : keys_of(words);
}

void add_account(const account_words& w) {
    account_setup a;
    a.user_id = w.user_id;
    a.keys = key_list(w.keys);
    if (!w.flags.empty()) {
        const auto f = flag_word_of(w.flags);
        if (!f)
            throw bad_input(fmt::format("--flags: expected a 32-bit flag word in hex, found \"{}\"", w.flags));
        a.flags = *f;
    }
    a.uncounted = w.uncounted;
    account_store(w.data_dir).add(a);
    /* Scenarios may need such a user-ID, so it is made; the sysop is told
    ** that no caller will ever log on with it. */
    if (!is_user_id_start(static_cast<unsigned char>(a.user_id[0])))
        fmt::print(stderr,
                   "wgserver: warning: the account \"{}\" is made, but the module refuses every log-on of a "
                   "user-ID that does not begin with a letter or a digit\n",
                   visible(a.user_id));
}

void set_password(const account_words& w) {
    account_store store(w.data_dir);
    /* Known before the password is asked for, so nobody types it in vain. */
    store.require_account(w.user_id);
    store.set_password(w.user_id, read_new_password());
}

void list_accounts(const account_words& w, std::FILE* out) {
    for (const auto& a : account_store(w.data_dir).accounts())
        fmt::print(out, "{} {} {:x}\n", a.user_id, a.keys.empty() ? "-" : fmt::format("{}", fmt::join(a.keys, ",")),
                   a.flags);
}

}  // namespace

command add_account_command(CLI::App& app) {
    auto w = std::make_shared<account_words>();
    auto* account = app.add_subcommand("account", "keep the board's accounts, which serve uses");
    account->require_subcommand(1);
    account->add_option("--data", w->data_dir, "the data directory that holds the account store")
        ->capture_default_str();

    const auto word = [&](const char* name, const char* about) {
        auto* sub = account->add_subcommand(name, about);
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
    keys->add_option("KEYS", w->keys, "the keys, K1,K2,...")->required();
    auto* remove = word("remove", "remove an account");
    remove->add_option("UID", w->user_id, "the user-ID")->required();
    auto* list = word("list", "list the accounts: user-ID, keys, flag word in hex");

    return {account, [=] {
                /* Which command failed, as the sysop typed it. */
                const auto* named = *add ? add : *password ? password : *keys ? keys : *remove ? remove : list;
                try {
                    if (*add)
                        add_account(*w);
                    else if (*password)
                        set_password(*w);
                    else if (*keys)
                        account_store(w->data_dir).set_keys(w->user_id, key_list(w->keys));
                    else if (*remove)
                        account_store(w->data_dir).remove(w->user_id);
                    else if (*list)
                        list_accounts(*w, stdout);
                } catch (const bad_input& e) {
                    throw bad_input(fmt::format("account {}: {}", named->get_name(), e.what()));
                }
            }};
}

}  // namespace wgs
