/*
** Keyed data files as modules use them: a stack of files in use, two or
** more deep, each access going to the file on top. A handle the host did
** not give out is kept on the stack like any other, so the brackets still
** balance, but nothing is read from or written to it.
*/
#include <algorithm>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

keyed_file* file_in_use() {
    const runtime& r = state();
    return r.data_stack.empty() || !r.data_stack.back() ? nullptr : r.data_stack.back()->file.get();
}

bool known(const data_file* handle) {
    const auto& files = state().data_files;
    return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.get() == handle; });
}

/* keyed_file's reason for a refused duplicate: the module's affair, not a
** fault of the file, so the host does not report it. */
const std::string_view duplicate_key = "a record with this key exists";

int16_t written(keyed_file& f, bool ok) {
    if (!ok && f.last_error() != duplicate_key)
        host_audit("wgserver data file error", fmt::format("{}: {}", f.path().filename().string(), f.last_error()));
    return ok ? 1 : 0;
}

}  // namespace

data_file* adopt_data_file(std::unique_ptr<keyed_file> file) {
    auto& files = state().data_files;
    files.push_back(std::make_unique<data_file>(data_file{std::move(file)}));
    return files.back().get();
}

}  // namespace wgs

data_file* open_data_file(const char* file_name, int16_t record_length, int16_t) {
    wgs::trace("open_data_file");
    const std::string name = file_name ? file_name : "";
    if (name.empty()) throw wgs::bad_input("open_data_file: no file name given");
    if (record_length <= 0)
        throw wgs::bad_input(fmt::format("{}: a record length of {} is not possible", name, record_length));
    return wgs::adopt_data_file(wgs::keyed_file::open(name, static_cast<size_t>(record_length)));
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
    wgs::keyed_file* f = wgs::file_in_use();
    if (!f || !buffer || !key || key_number != 0 || mode != READ_EQUAL) return 0;
    return f->read_equal(key, buffer) ? 1 : 0;
}

int16_t insert_record(const void* record) {
    wgs::trace("insert_record");
    wgs::keyed_file* f = wgs::file_in_use();
    if (!f || !record) return 0;
    return wgs::written(*f, f->insert(record));
}

int16_t delete_record(void) {
    wgs::trace("delete_record");
    wgs::keyed_file* f = wgs::file_in_use();
    if (!f) return 0;
    return wgs::written(*f, f->erase_last_read());
}
