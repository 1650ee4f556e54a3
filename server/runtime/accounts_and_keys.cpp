/*
** The host's accounts and its key system. The scenario's accounts are the
** truth for the run; accounts.dat is a copy of them for modules that look
** users up there. Keys are answered from memory, so asking never moves the
** current data file or its record last read, and by number (key_numbers
** in runtime_state.h), so that a poll of many lines stays cheap.
*/
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const char* const accounts_file_name = "accounts.dat";

/* Texts asked about at more addresses than this are forgotten and found
** afresh: a module that builds its key texts anew each time costs a look-up
** by name, never memory without bound. */
const size_t max_asked_texts = 64;

std::string lower_case(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int number_by_name(const key_numbers& k, const char* key) {
    const auto it = k.by_name.find(lower_case(key));
    return it == k.by_name.end() ? -1 : it->second;
}

size_t stable_place(const key_numbers& k, const char* text) {
    const uint64_t h = (reinterpret_cast<uintptr_t>(text) >> 3) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (k.stable.size() - 1);
}

/* The place of TEXT, or the empty place where it would go. */
stable_text& stable_entry(key_numbers& k, const char* text) {
    size_t i = stable_place(k, text);
    while (k.stable[i].at && k.stable[i].at != text) i = (i + 1) & (k.stable.size() - 1);
    return k.stable[i];
}

void grow_stable(key_numbers& k) {
    std::vector<stable_text> old(std::max<size_t>(16, 2 * k.stable.size()), stable_text{nullptr, -1});
    old.swap(k.stable);
    for (const stable_text& t : old)
        if (t.at) stable_entry(k, t.at) = t;
}

[[gnu::noinline]] int number_of_unstable(key_numbers& k, const char* key) {
    for (asked_key& a : k.asked)
        if (a.at == key) {
            if (std::strcmp(a.text.c_str(), key) != 0) {
                a.text = key;
                a.number = number_by_name(k, key);
            }
            return a.number;
        }
    if (k.asked.size() >= max_asked_texts) k.asked.clear();
    k.asked.push_back({key, key, number_by_name(k, key)});
    return k.asked.back().number;
}

/* -1 for a name that no account holds. */
inline int number_of(key_numbers& k, const char* key) {
    if (!k.stable.empty()) {
        const stable_text& t = stable_entry(k, key);
        if (t.at) return t.number;
    }
    return number_of_unstable(k, key);
}

/* Null for a user-ID the run has no account for. One too long for an
** account is nobody: cut to fit, it would pass for the user whose user-ID
** it begins with. */
const std::vector<int>* held_by_id(const key_numbers& k, const char* user_id, size_t length) {
    if (length >= sizeof account_record::user_id) return nullptr;
    const auto it = k.held.find(std::string(user_id, length));
    return it == k.held.end() ? nullptr : &it->second;
}

[[gnu::noinline]] const std::vector<int>* held_by(key_numbers& k, const char* user_id) {
    if (k.have_last_user && std::strncmp(k.last_user, user_id, sizeof k.last_user) == 0) return k.last_held;
    const size_t n = strnlen(user_id, sizeof k.last_user);
    const std::vector<int>* held = held_by_id(k, user_id, n);
    k.have_last_user = n < sizeof k.last_user;
    if (k.have_last_user) {
        std::memcpy(k.last_user, user_id, n + 1);
        k.last_held = held;
    }
    return held;
}

/* The slot whose account record A is, or null. Compared as numbers: A may
** point anywhere. */
channel_slot* slot_holding(const account_record* a) {
    auto& channels = state().channels;
    if (channels.empty()) return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(&channels.front().account);
    const uintptr_t at = reinterpret_cast<uintptr_t>(a);
    if (at < first || (at - first) % sizeof(channel_slot) != 0) return nullptr;
    const size_t index = (at - first) / sizeof(channel_slot);
    return index < channels.size() ? &channels[index] : nullptr;
}

/* A slot's keys are looked up again whenever its user-ID has changed, by
** whatever wrote it. */
const std::vector<int>* held_on_line(const key_numbers& k, channel_slot& s) {
    const char* id = s.account.user_id;
    if (std::memcmp(s.keyed_user, id, sizeof s.keyed_user) != 0) [[unlikely]] {
        s.keys_held = held_by_id(k, id, strnlen(id, sizeof s.keyed_user));
        std::memcpy(s.keyed_user, id, sizeof s.keyed_user);
    }
    return s.keys_held;
}

inline bool holds(const std::vector<int>* held, int number) {
    return held && std::find(held->begin(), held->end(), number) != held->end();
}

bool holds_key(const char* user_id, const char* key) {
    if (!user_id || !key || !*key) return false;
    key_numbers& k = state().keys;
    const int number = number_of(k, key);
    return number >= 0 && holds(held_by(k, user_id), number);
}

/* held_by and held_on_line read a user-ID no further than a record's field
** holds, so one that fills the field without a terminator is read in place. */
int16_t holds_key(const account_record* a, const char* key) {
    if (!a || !key || !*key) return 0;
    key_numbers& k = state().keys;
    const int number = number_of(k, key);
    if (number < 0) return 0;
    channel_slot* s = slot_holding(a);
    return holds(s ? held_on_line(k, *s) : held_by(k, a->user_id), number) ? 1 : 0;
}

/* Each name is given its number once, whatever its case. */
void number_keys(key_numbers& k, const account_setup& a) {
    std::vector<int>& held = k.held[a.user_id];
    for (const std::string& name : a.keys)
        held.push_back(k.by_name.try_emplace(lower_case(name), static_cast<int>(k.by_name.size())).first->second);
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

account_record record_of(const account_setup& a) {
    account_record rec{};
    std::memcpy(rec.user_id, a.user_id.data(), a.user_id.size());
    const std::string keys = joined_keys(a);
    std::memcpy(rec.keys, keys.data(), keys.size());
    rec.account_flags = a.uncounted ? 1 : 0;
    rec.flags = a.flags;
    return rec;
}

}  // namespace

void check_user_id(std::string_view user_id) {
    const bool printable = std::all_of(user_id.begin(), user_id.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (user_id.empty() || user_id.size() >= sizeof account_record::user_id || !printable)
        throw bad_input(fmt::format("\"{}\" is not a user-ID: expected 1 to {} printable characters without blanks",
                                    user_id, sizeof account_record::user_id - 1));
}

std::string user_id_of(const account_record& a) { return {a.user_id, strnlen(a.user_id, sizeof a.user_id)}; }

void write_accounts(const std::vector<account_setup>& accounts) {
    runtime& r = state();
    std::vector<account_record> records;
    for (const auto& a : accounts) {
        check_user_id(a.user_id);
        if (!r.accounts.emplace(a.user_id, a).second)
            throw bad_input(fmt::format("account {} is given twice", a.user_id));
        records.push_back(record_of(a));
        number_keys(r.keys, a);
    }
    data_file* handle = adopt_data_file(keyed_file::open(accounts_file_name, sizeof(account_record)));
    handle->file->clear();
    for (const auto& rec : records) {
        if (!handle->file->insert(&rec))
            throw bad_input(fmt::format("{}: cannot write account {}: {}", accounts_file_name, user_id_of(rec),
                                        handle->file->last_error()));
        r.accounts_copy.records.try_emplace(user_id_of(rec), reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    handle->copy = &r.accounts_copy;
    accounts_file = handle;
}

void note_stable_text(const char* text) {
    key_numbers& k = state().keys;
    if (!text || (!k.stable.empty() && stable_entry(k, text).at)) return;
    if (2 * (k.stable_count + 1) > k.stable.size()) grow_stable(k);
    stable_entry(k, text) = {text, number_by_name(k, text)};
    k.stable_count++;
}

/* A user the scenario gave no account is let on with no keys and no flags. */
account_record account_for(const std::string& user_id) {
    const auto& accounts = state().accounts;
    const auto it = accounts.find(user_id);
    if (it != accounts.end()) return record_of(it->second);
    account_setup bare;
    bare.user_id = user_id;
    return record_of(bare);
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

int16_t user_has_key(const char* user_id, const char* key) {
    wgs::trace("user_has_key");
    return wgs::holds_key(user_id, key) ? 1 : 0;
}

int16_t other_has_key(const char* key) {
    wgs::trace("other_has_key");
    return wgs::holds_key(other_account, key);
}

int16_t current_has_key(const char* key) {
    wgs::trace("current_has_key");
    return wgs::holds_key(current_account, key);
}

int16_t find_online(const char* user_id, int16_t set_other) {
    wgs::trace("find_online");
    if (!user_id || !*user_id) return 0;
    /* Compared in place: a poll of many lines makes no copy of each user-ID. */
    const size_t length = std::strlen(user_id);
    auto& channels = wgs::state().channels;
    for (size_t i = 0; i < channels.size(); i++) {
        wgs::channel_slot& s = channels[i];
        const char* id = s.account.user_id;
        if (s.record.status == 0 || strnlen(id, sizeof s.account.user_id) != length ||
            std::memcmp(id, user_id, length) != 0)
            continue;
        if (set_other) {
            other_channel = static_cast<int16_t>(i);
            other_channel_record = &s.record;
            other_account = &s.account;
        }
        return 1;
    }
    return 0;
}
