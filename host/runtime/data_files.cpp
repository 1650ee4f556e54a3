/*
** Keyed data files as modules use them: a stack of files in use, two or
** more deep, each access going to the file on top. A handle the host did
** not give out is kept on the stack like any other, so the brackets still
** balance, but nothing is read from or written to it.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

data_file* handle_in_use() {
    const runtime& r = state();
    return r.data_stack.empty() ? nullptr : r.data_stack.back();
}

bool known(const data_file* handle) {
    const auto& files = state().data_files;
    return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.get() == handle; });
}

/* keyed_file's reason for a refused duplicate: the module's affair, not a
** fault of the file, so the host does not report it. */
const std::string_view duplicate_key = "a record with this key exists";

/* How often the host tries again to put kept writes in their file, when no
** write comes to try it first. */
constexpr clock_seconds kept_retry_seconds = 5;

int16_t refused(const data_file& h, std::string_view why) {
    if (why != duplicate_key)
        host_audit("wgserver data file error", fmt::format("{}: {}", h.file->path().filename().string(), why));
    return 0;
}

/* Audited once when a file's writes begin to be kept, and once when they
** are all in the file again; a kept write that can never go, each time. */
void tell_of_kept(kept_writes& k, bool was_keeping) {
    const std::string name = k.file().path().filename().string();
    for (const std::string& gone : k.take_dropped())
        host_audit("wgserver data file error", fmt::format("{}: a kept write is lost: {}", name, gone));
    if (!was_keeping && !k.empty())
        host_audit("wgserver data file writes kept",
                   fmt::format("{}: {}; its writes are kept in memory until it takes them", name, k.last_error()));
    if (was_keeping && k.empty())
        host_audit("wgserver data file writes kept", fmt::format("{}: every kept write is in the file", name));
}

int16_t answer(data_file& h, bool was_keeping, kept_writes::outcome o) {
    tell_of_kept(*h.kept, was_keeping);
    return o == kept_writes::outcome::refused ? refused(h, h.kept->last_error()) : 1;
}

/* Key 0 as keyed_file takes it: up to the first zero, within the record. */
std::string_view key_in(const void* bytes, size_t record_length) {
    const char* p = static_cast<const char*>(bytes);
    return {p, strnlen(p, record_length)};
}

/* A kept write of the key is newer than the file, and the copy newer still. */
bool read_record(data_file& h, const char* key, void* buffer) {
    const size_t length = h.file->record_length();
    const std::string_view k = key_in(key, length);
    bool found;
    if (h.copy) {
        const auto it = h.copy->records.find(k);
        found = it != h.copy->records.end();
        if (found) std::memcpy(buffer, it->second.data(), length);
    } else if (const auto* kept = h.kept->last_for(k)) {
        found = kept->has_value();
        if (found) std::memcpy(buffer, (*kept)->data(), length);
    } else {
        found = h.file->read_equal(k, buffer);
    }
    h.have_last_read = found;
    if (found) h.last_read.assign(k);
    return found;
}

int16_t insert(data_file& h, const void* record) {
    const bool was_keeping = !h.kept->empty();
    const auto o = h.kept->insert(record);
    if (o != kept_writes::outcome::refused && h.copy)
        h.copy->records.try_emplace(std::string(key_in(record, h.file->record_length())),
                                    static_cast<const char*>(record), h.file->record_length());
    return answer(h, was_keeping, o);
}

/* A deletion that failed for the file's sake may be tried again: the
** record read stays the one to delete. */
int16_t erase(data_file& h) {
    if (!h.have_last_read) return refused(h, "no record read to delete");
    const bool was_keeping = !h.kept->empty();
    const auto o = h.kept->erase(h.last_read);
    h.have_last_read = o == kept_writes::outcome::refused && h.kept->last_error() != "the record read is no longer there";
    if (o != kept_writes::outcome::refused && h.copy) h.copy->records.erase(h.last_read);
    return answer(h, was_keeping, o);
}

/* The writes kept for a file that another handle has open already. */
kept_writes* kept_for(const std::filesystem::path& file) {
    std::error_code ec;
    for (const auto& f : state().data_files)
        if (std::filesystem::equivalent(f->file->path(), file, ec)) return f->kept;
    return nullptr;
}

}  // namespace

data_file* adopt_data_file(std::unique_ptr<keyed_file> file) {
    runtime& r = state();
    auto h = std::make_unique<data_file>();
    h->kept = kept_for(file->path());
    if (!h->kept) {
        r.kept.push_back(std::make_unique<kept_writes>(*file, kept_writes::most_bytes_kept, r.setup.keep_locked_writes));
        h->kept = r.kept.back().get();
    }
    h->file = std::move(file);
    r.data_files.push_back(std::move(h));
    return r.data_files.back().get();
}

/* While the disk takes a backlog, the next handful goes at the next move
** of the clock. */
void retry_kept_writes() {
    runtime& r = state();
    if (r.clock < r.next_kept_retry) return;
    r.next_kept_retry = r.clock + kept_retry_seconds;
    for (const auto& k : r.kept) {
        if (k->empty()) continue;
        const size_t before = k->size();
        k->write_out(kept_writes::most_at_once);
        if (!k->empty() && k->size() < before) r.next_kept_retry = r.clock;
        tell_of_kept(*k, true);
    }
}

/* Said in the audit trail and on standard error: the sysop must know whom
** the file no longer has. */
void report_lost_writes() {
    for (const auto& k : state().kept) {
        if (k->empty()) continue;
        const bool written = k->write_out();
        tell_of_kept(*k, true);
        if (written) continue;
        const std::string lost =
            fmt::format("{} writes lost ({}): {}", k->size(), k->last_error(), fmt::join(k->names(), ", "));
        host_audit("wgserver data file writes lost", fmt::format("{}: {}", k->file().path().filename().string(), lost));
        std::error_code ec;
        tell_sysop(one_line(fmt::format("{}: {}", std::filesystem::absolute(k->file().path(), ec).string(), lost)));
    }
}

}  // namespace wgs

/* A module's own handle on the account file shares the host's copy, so
** that what it writes is what every handle reads. */
data_file* open_data_file(const char* file_name, int16_t record_length, int16_t) {
    wgs::trace("open_data_file");
    const std::string name = file_name ? file_name : "";
    if (name.empty()) throw wgs::bad_input("open_data_file: no file name given");
    if (record_length <= 0)
        throw wgs::bad_input(fmt::format("{}: a record length of {} is not possible", name, record_length));
    data_file* handle = wgs::adopt_data_file(wgs::keyed_file::open(name, static_cast<size_t>(record_length), wgs::state().setup.files));
    std::error_code ec;
    if (accounts_file && std::filesystem::equivalent(handle->file->path(), accounts_file->file->path(), ec))
        handle->copy = accounts_file->copy;
    return handle;
}

void use_data_file(data_file* handle) {
    wgs::trace("use_data_file");
    wgs::state().data_stack.push_back(wgs::known(handle) ? handle : nullptr);
}

void restore_data_file(void) {
    wgs::trace("restore_data_file");
    auto& stack = wgs::state().data_stack;
    if (stack.empty()) return wgs::bracket_underflow("restore_data_file");
    stack.pop_back();
}

int16_t read_by_key(void* buffer, const char* key, int16_t key_number, int16_t mode, int16_t) {
    wgs::trace("read_by_key");
    data_file* h = wgs::handle_in_use();
    if (!h || !buffer || !key || key_number != 0 || mode != READ_EQUAL) return 0;
    return wgs::read_record(*h, key, buffer) ? 1 : 0;
}

int16_t insert_record(const void* record) {
    wgs::trace("insert_record");
    data_file* h = wgs::handle_in_use();
    if (!h || !record) return 0;
    return wgs::insert(*h, record);
}

int16_t delete_record(void) {
    wgs::trace("delete_record");
    data_file* h = wgs::handle_in_use();
    if (!h) return 0;
    return wgs::erase(*h);
}
