/*
** The host's accounts and its key system. The scenario's accounts are the
** truth for the run; accounts.dat is a copy of them for modules that look
** users up there. Keys are answered from memory, so asking never moves the
** current data file or its record last read: each key name has a number,
** and each account the sorted numbers of the keys it lists.
*/
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <cstring>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const char* const accounts_file_name = "accounts.dat";

char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/* -1 for a name that no account holds, the empty one among them. A name
** longer than an account's whole key list is one of those. */
int looked_up_number(const key_names& k, const char* key) {
    char name[sizeof account_record::keys];
    const size_t length = strnlen(key, sizeof name);
    if (length == sizeof name) return -1;
    std::transform(key, key + length, name, upper_case);
    const auto it = k.numbers.find(std::string_view(name, length));
    return it == k.numbers.end() ? -1 : it->second;
}

/* Where a text's place is looked for first: the address's bits mixed, as
** neighbouring texts differ in a few low bits only. */
size_t first_place(const key_names& k, const char* key) {
    const auto mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9e3779b97f4a7c15u;
    return static_cast<size_t>(mixed >> 32) % k.memo.size();
}

/* strncmp stops at the first difference or the end of the text asked by,
** so a shorter text now at that address is never read past its end. Half
** full, the memo starts again, so a look for a place always ends soon. */
int number_of(key_names& k, const char* key) {
    size_t i = first_place(k, key);
    while (k.memo[i].at && k.memo[i].at != key) i = (i + 1) % k.memo.size();
    key_names::asked* a = &k.memo[i];
    if (a->at == key && std::strncmp(key, a->text.c_str(), a->text.size() + 1) == 0) return a->number;
    if (!a->at && ++k.memo_used > k.memo.size() / 2) {
        for (auto& kept : k.memo) kept.at = nullptr;
        k.memo_used = 1;
        a = &k.memo[first_place(k, key)];
    }
    const int number = looked_up_number(k, key);
    a->at = key;
    a->text.assign(key, strnlen(key, sizeof account_record::keys));
    a->number = number;
    return number;
}

/* Null for a user-ID the run has no account for. One too long for an
** account is nobody: cut to fit, it would pass for the user whose user-ID
** it begins with. The text is read no further than a record's field, so a
** field filled to the end without a terminator is read in place. */
const std::vector<int>* keys_of(const key_names& k, const char* user_id) {
    const size_t length = strnlen(user_id, sizeof account_record::user_id);
    if (length >= sizeof account_record::user_id) return nullptr;
    const auto it = k.held.find(std::string_view(user_id, length));
    return it == k.held.end() ? nullptr : &it->second;
}

/* The line whose account record's user-ID field is this very text, if one
** is: modules ask about the user of a line by that field. */
const channel_slot* slot_of_user_id_field(const char* user_id) {
    const auto& channels = state().channels;
    if (channels.empty()) return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(user_id);
    const auto first = reinterpret_cast<uintptr_t>(channels.front().account.user_id);
    if (at < first || (at - first) % sizeof(channel_slot) != 0) return nullptr;
    const size_t index = (at - first) / sizeof(channel_slot);
    return index < channels.size() ? &channels[index] : nullptr;
}

/* A line's keys were found at its log-on; they are taken while its record
** still names that account. */
const std::vector<int>* keys_of_user(const key_names& k, const char* user_id) {
    const channel_slot* s = slot_of_user_id_field(user_id);
    if (s && s->entry && user_id_is(s->account, s->entry->user_id)) return s->entry->keys;
    return keys_of(k, user_id);
}

bool holds_key(const char* user_id, const char* key) {
    if (!user_id || !key) return false;
    key_names& k = state().keys;
    const int number = number_of(k, key);
    if (number < 0) return false;
    const std::vector<int>* held = keys_of_user(k, user_id);
    return held && std::binary_search(held->begin(), held->end(), number);
}

/* Each name is given its number once, whatever its case. */
const std::vector<int>& number_keys(key_names& k, const account_setup& a) {
    std::vector<int>& held = k.held[a.user_id];
    held.clear();
    for (std::string name : a.keys) {
        std::transform(name.begin(), name.end(), name.begin(), upper_case);
        held.push_back(k.numbers.try_emplace(name, static_cast<int>(k.numbers.size())).first->second);
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

std::string joined_keys(const account_setup& a) {
    std::string keys;
    for (const auto& k : a.keys) {
        if (k.empty() || k.find(',') != std::string::npos || k.find('\0') != std::string::npos)
            throw bad_input(fmt::format("account {}: \"{}\" is not a key name", a.user_id, k));
        keys += keys.empty() ? k : "," + k;
    }
    if (keys.size() >= sizeof account_record::keys)
        throw bad_input(fmt::format("account {}: its keys take {} characters; at most {} fit", a.user_id, keys.size(),
                                    sizeof account_record::keys - 1));
    return keys;
}

/* Into a record that is all zeros. */
void fill_record(account_record& rec, std::string_view user_id, std::string_view keys, uint32_t flags, bool uncounted) {
    std::memcpy(rec.user_id, user_id.data(), user_id.size());
    std::memcpy(rec.keys, keys.data(), keys.size());
    rec.account_flags = uncounted ? 1 : 0;
    rec.flags = flags;
}

account_record record_of(const account_setup& a) {
    account_record rec{};
    fill_record(rec, a.user_id, joined_keys(a), a.flags, a.uncounted);
    return rec;
}

/* What a log-on of the user takes from now on: entries outlive changes to
** the accounts, as a line and the simulator hold on to them. */
account_entry& set_entry(const account_setup& a, const std::vector<int>* keys) {
    runtime& r = state();
    const std::string& key_list = *r.key_lists.insert(joined_keys(a)).first;
    const auto [it, made] = r.entry_of.try_emplace(a.user_id, nullptr);
    if (made) it->second = &r.account_entries.emplace_back();
    account_entry& entry = *it->second;
    entry.user_id = a.user_id;
    entry.key_list = &key_list;
    entry.keys = keys;
    entry.flags = a.flags;
    entry.uncounted = a.uncounted;
    return entry;
}

/* A user-ID the run has no account for: no keys, no flags. */
account_setup no_account(const std::string& user_id) {
    account_setup a;
    a.user_id = user_id;
    return a;
}

}  // namespace

void check_user_id(std::string_view user_id) {
    const bool printable = std::all_of(user_id.begin(), user_id.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (user_id.empty() || user_id.size() >= sizeof account_record::user_id || !printable)
        throw bad_input(fmt::format("\"{}\" is not a user-ID: expected 1 to {} printable characters without blanks",
                                    user_id, sizeof account_record::user_id - 1));
}

std::string_view user_id_of(const account_record& a) { return {a.user_id, strnlen(a.user_id, sizeof a.user_id)}; }

void fill_record(account_record& rec, const account_entry& a) { fill_record(rec, a.user_id, *a.key_list, a.flags, a.uncounted); }

bool user_id_is(const account_record& a, std::string_view user_id) {
    return strnlen(a.user_id, sizeof a.user_id) == user_id.size() &&
           std::memcmp(a.user_id, user_id.data(), user_id.size()) == 0;
}

void write_accounts(const std::vector<account_setup>& accounts) {
    runtime& r = state();
    /* Sized once for a board of thousands: growing them account by account
    ** copies the records and rehashes the tables many times over. */
    std::vector<account_record> records;
    records.reserve(accounts.size());
    r.entry_of.reserve(accounts.size());
    r.keys.held.reserve(accounts.size());
    r.accounts_copy.records.reserve(accounts.size());
    for (const auto& a : accounts) {
        check_user_id(a.user_id);
        if (!r.accounts.emplace(a.user_id, a).second)
            throw bad_input(fmt::format("account {} is given twice", a.user_id));
        records.push_back(record_of(a));
        set_entry(a, &number_keys(r.keys, a));
    }
    data_file* handle = adopt_data_file(keyed_file::open(accounts_file_name, sizeof(account_record), r.setup.files));
    handle->file->begin();
    handle->file->clear();
    for (const auto& rec : records) {
        if (!handle->file->insert(&rec))
            throw bad_input(fmt::format("{}: cannot write account {}: {}", accounts_file_name, user_id_of(rec),
                                        handle->file->last_error()));
        r.accounts_copy.records.try_emplace(std::string(user_id_of(rec)), reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    if (!handle->file->commit())
        throw bad_input(fmt::format("{}: cannot write the accounts: {}", accounts_file_name, handle->file->last_error()));
    handle->copy = &r.accounts_copy;
    accounts_file = handle;
}

/* The account file's record of an account, and the copy its readers share,
** gone; true when there was one. */
bool erase_account_record(const std::string& user_id) {
    runtime& r = state();
    if (!accounts_file) return false;
    std::vector<char> old(sizeof(account_record));
    if (!accounts_file->file->read_equal(user_id, old.data())) return false;
    if (!accounts_file->file->erase_last_read())
        throw bad_input(fmt::format("{}: cannot remove account {}: {}", accounts_file_name, user_id,
                                    accounts_file->file->last_error()));
    r.accounts_copy.records.erase(user_id);
    return true;
}

void host_put_account(const account_setup& a) {
    require_running();
    check_user_id(a.user_id);
    runtime& r = state();
    const account_record rec = record_of(a);
    erase_account_record(a.user_id);
    if (!accounts_file->file->insert(&rec))
        throw bad_input(fmt::format("{}: cannot write account {}: {}", accounts_file_name, a.user_id,
                                    accounts_file->file->last_error()));
    r.accounts_copy.records.insert_or_assign(a.user_id, std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
    r.accounts.insert_or_assign(a.user_id, a);
    set_entry(a, &number_keys(r.keys, a));
}

void host_remove_account(const std::string& user_id) {
    require_running();
    runtime& r = state();
    erase_account_record(user_id);
    r.accounts.erase(user_id);
    r.keys.held.erase(user_id);
    if (r.entry_of.contains(user_id)) set_entry(no_account(user_id), nullptr);
}

std::vector<account_setup> host_accounts() {
    std::vector<account_setup> all;
    for (const auto& [id, a] : state().accounts) all.push_back(a);
    return all;
}

/* A user the scenario gave no account is let on with no keys and no flags. */
account_entry& account_for(const std::string& user_id) {
    auto& entries = state().entry_of;
    if (const auto it = entries.find(user_id); it != entries.end()) return *it->second;
    return set_entry(no_account(user_id), nullptr);
}

}  // namespace wgs

int16_t is_user_id_start(int c) {
    wgs::trace("is_user_id_start");
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? 1 : 0;
}

int16_t same_user_id(const char* a, const char* b) {
    wgs::trace("same_user_id");
    return a && b && *a && *b && std::strcmp(a, b) == 0 ? 1 : 0;
}

int16_t user_holds_key(const char* user_id, const char* key) {
    wgs::trace("user_holds_key");
    return wgs::holds_key(user_id, key) ? 1 : 0;
}

int16_t other_holds_key(const char* key) {
    wgs::trace("other_holds_key");
    return other_account && wgs::holds_key(other_account->user_id, key) ? 1 : 0;
}

int16_t current_holds_key(const char* key) {
    wgs::trace("current_holds_key");
    return current_account && wgs::holds_key(current_account->user_id, key) ? 1 : 0;
}

int16_t find_online(const char* user_id, int16_t set_other) {
    wgs::trace("find_online");
    if (!user_id || !*user_id) return 0;
    /* Compared in place: a poll of many lines makes no copy of each user-ID. */
    const std::string_view wanted(user_id);
    auto& channels = wgs::state().channels;
    for (size_t i = 0; i < channels.size(); i++) {
        wgs::channel_slot& s = channels[i];
        if (s.record.status == 0 || !wgs::user_id_is(s.account, wanted)) continue;
        if (set_other) {
            other_channel = static_cast<int16_t>(i);
            other_channel_record = &s.record;
            other_account = &s.account;
        }
        return 1;
    }
    return 0;
}
