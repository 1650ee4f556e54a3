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

int16_t written(const keyed_file& f, bool ok, std::string_view why) {
    if (!ok && why != duplicate_key)
        host_audit("wgserver data file error", fmt::format("{}: {}", f.path().filename().string(), why));
    return ok ? 1 : 0;
}

int16_t written(const keyed_file& f, bool ok) { return written(f, ok, f.last_error()); }

/* Key 0 as keyed_file takes it: up to the first zero, within the record. */
std::string_view key_in(const void* bytes, size_t record_length) {
    const char* p = static_cast<const char*>(bytes);
    return {p, strnlen(p, record_length)};
}

bool read_copy(data_file& h, const char* key, void* buffer) {
    const size_t length = h.file->record_length();
    const std::string_view k = key_in(key, length);
    const auto it = h.copy->records.find(k);
    h.have_last_read = it != h.copy->records.end();
    if (!h.have_last_read) return false;
    std::memcpy(buffer, it->second.data(), length);
    h.last_read.assign(k);
    return true;
}

int16_t insert_copy(data_file& h, const void* record) {
    const size_t length = h.file->record_length();
    const bool ok = h.file->insert(record);
    if (ok) h.copy->records.try_emplace(std::string(key_in(record, length)), static_cast<const char*>(record), length);
    return written(*h.file, ok);
}

/* The file deletes the record the handle read last, which the file itself
** never read: it reads it now. Refusals say what keyed_file would. */
int16_t delete_copy(data_file& h) {
    keyed_file& f = *h.file;
    if (!h.have_last_read) return written(f, false, "no record read to delete");
    std::string record(f.record_length(), '\0');
    if (!f.read_equal(h.last_read, record.data())) {
        h.have_last_read = false;
        return written(f, false, "the record read is no longer there");
    }
    if (!f.erase_last_read()) return written(f, false);
    h.have_last_read = false;
    h.copy->records.erase(h.last_read);
    return 1;
}

}  // namespace

data_file* adopt_data_file(std::unique_ptr<keyed_file> file) {
    auto& files = state().data_files;
    files.push_back(std::make_unique<data_file>());
    files.back()->file = std::move(file);
    return files.back().get();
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
    if (h->copy) return wgs::read_copy(*h, key, buffer) ? 1 : 0;
    return h->file->read_equal(key, buffer) ? 1 : 0;
}

int16_t insert_record(const void* record) {
    wgs::trace("insert_record");
    data_file* h = wgs::handle_in_use();
    if (!h || !record) return 0;
    if (h->copy) return wgs::insert_copy(*h, record);
    return wgs::written(*h->file, h->file->insert(record));
}

int16_t delete_record(void) {
    wgs::trace("delete_record");
    data_file* h = wgs::handle_in_use();
    if (!h) return 0;
    if (h->copy) return wgs::delete_copy(*h);
    return wgs::written(*h->file, h->file->erase_last_read());
}
