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
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(text) * k.stable_factor >> k.stable_shift);
}

/* Places every noted text where no other is, so that a look-up is one probe
** with no loop: the table grows until some odd factor spreads them all. */
void place_stable(key_numbers& k) {
    for (unsigned bits = 4;; bits++)
        for (uint64_t attempt = 0; attempt < 16; attempt++) {
            k.stable_factor = 0x9E3779B97F4A7C15ull + 2 * attempt * 0x5851F42D4C957F2Dull;
            k.stable_shift = 64 - bits;
            k.stable.assign(size_t{1} << bits, stable_text{nullptr, -1, 0});
            bool apart = true;
            for (const stable_text& t : k.stable_noted) {
                stable_text& place = k.stable[stable_place(k, t.at)];
                apart = apart && !place.at;
                place = t;
            }
            if (apart) return;
        }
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

/* -1 for a name that no account holds, the empty one among them. */
int number_of(key_numbers& k, const char* key) {
    const stable_text& t = k.stable[stable_place(k, key)];
    if (t.at == key) return t.number;
    return *key ? number_of_unstable(k, key) : -1;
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
const channel_slot* slot_holding(const account_record* a) {
    const channel_slot* s = slot_at(static_cast<int>(
        (reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(state().channels.data())) / sizeof(channel_slot)));
    return s && &s->account == a ? s : nullptr;
}

inline bool holds(const std::vector<int>* held, int number) {
    return held && std::find(held->begin(), held->end(), number) != held->end();
}

bool holds_on_line(const channel_slot& s, int number) {
    return number < 64 ? (s.low_keys >> number & 1) != 0 : holds(s.keys_held, number);
}

bool holds_key(const char* user_id, const char* key) {
    if (!user_id || !key) return false;
    key_numbers& k = state().keys;
    const int number = number_of(k, key);
    return number >= 0 && holds(held_by(k, user_id), number);
}

/* held_by reads a user-ID no further than a record's field holds, so one
** that fills the field without a terminator is read in place. */
[[gnu::noinline]] int16_t holds_key_slowly(const account_record* a, const char* key) {
    key_numbers& k = state().keys;
    const int number = number_of(k, key);
    if (number < 0) return 0;
    if (const channel_slot* s = slot_holding(a)) return holds_on_line(*s, number) ? 1 : 0;
    return holds(held_by(k, a->user_id), number) ? 1 : 0;
}

/* What a search asks: a line's user and an option text with a low number. */
inline int16_t holds_key(const account_record* a, const char* key) {
    if (!a || !key) return 0;
    const key_numbers& k = state().keys;
    const stable_text& t = k.stable[stable_place(k, key)];
    if (t.at == key) {
        if (t.number < 0) return 0;
        const channel_slot* s = t.bit ? slot_holding(a) : nullptr;
        if (s) return (s->low_keys & t.bit) != 0 ? 1 : 0;
    }
    return holds_key_slowly(a, key);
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
    if (!text || k.stable[stable_place(k, text)].at == text) return;
    const int number = number_by_name(k, text);
    k.stable_noted.push_back({text, number, number >= 0 && number < 64 ? uint64_t{1} << number : 0});
    place_stable(k);
}

void note_keys_on_line(channel_slot& s) {
    const char* id = s.account.user_id;
    s.keys_held = held_by_id(state().keys, id, strnlen(id, sizeof s.account.user_id));
    s.low_keys = 0;
    if (s.keys_held)
        for (int n : *s.keys_held)
            if (n < 64) s.low_keys |= uint64_t{1} << n;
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

int16_t user_holds_key(const char* user_id, const char* key) {
    wgs::trace("user_holds_key");
    return wgs::holds_key(user_id, key) ? 1 : 0;
}

int16_t other_holds_key(const char* key) {
    wgs::trace("other_holds_key");
    return wgs::holds_key(other_account, key);
}

int16_t current_holds_key(const char* key) {
    wgs::trace("current_holds_key");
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
