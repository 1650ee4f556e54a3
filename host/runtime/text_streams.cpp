/*
** Text files a module writes (its report, its event log): C streams,
** written through the checked renderer. A stream the host did not open is
** ignored rather than trusted.
**
** A module opens its event log for each entry. On a throwaway board the
** host keeps the stream it closes and hands it back at the next open of
** that name in that mode: the same bytes reach the file, without an open,
** a close and a write of every entry's own.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "runtime/file_modes.h"
#include "runtime/message_format.h"
#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

/* The C library's mode, from the host's: "at" is append in text mode. */
std::string c_mode(std::string_view mode) {
    std::string m;
    std::copy_if(mode.begin(), mode.end(), std::back_inserter(m), [](char c) { return c != 't'; });
    static const char* const valid[] = {"r", "w", "a", "r+", "w+", "a+", "rb", "wb", "ab", "r+b", "w+b", "a+b"};
    return std::find(std::begin(valid), std::end(valid), m) != std::end(valid) ? m : std::string();
}

auto find_stream(const text_stream* s) {
    auto& streams = state().streams;
    return std::find_if(streams.begin(), streams.end(), [&](const auto& p) { return p.get() == s; });
}

bool known(const text_stream* s) { return s && find_stream(s) != state().streams.end(); }

/* A keyed data file or the audit trail written to as text would be damaged:
** a sysop who names one of them as a module's text file gets a refusal. */
bool is_host_file(const char* name) {
    struct stat target, s;
    if (stat(name, &target) != 0) return false;
    auto same = [&](const struct stat& other) { return other.st_dev == target.st_dev && other.st_ino == target.st_ino; };
    const runtime& r = state();
    if (r.audit_log && fstat(fileno(r.audit_log), &s) == 0 && same(s)) return true;
    return std::any_of(r.data_files.begin(), r.data_files.end(), [&](const auto& f) {
        return stat(f->file->path().c_str(), &s) == 0 && same(s);
    });
}

bool throwaway() { return state().setup.files == durability::throwaway; }

/* A kept stream of this name and mode, taken back; else null. Any other
** open may read what the kept ones hold, so they are written out first. */
FILE* reopen_parked(const std::string& name, const std::string& mode) {
    auto& parked = state().parked_streams;
    const auto it = std::find_if(parked.begin(), parked.end(),
                                 [&](const text_stream& s) { return s.name == name && s.mode == mode; });
    if (it == parked.end()) {
        for (const text_stream& s : parked) std::fflush(s.file);
        return nullptr;
    }
    FILE* f = it->file;
    parked.erase(it);
    return f;
}

}  // namespace

}  // namespace wgs

/* A relative name is joined to the working directory as getcwd gives it. */
char* full_file_name(int16_t, const char* name, char* buffer, size_t size) {
    wgs::trace("full_file_name");
    if (!buffer || size == 0) return buffer;
    std::string full = name ? name : "";
    if (full.empty() || full.front() != '/') {
        char cwd[4096];
        full = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + full;
    }
    const size_t n = std::min(full.size(), size - 1);
    std::memcpy(buffer, full.data(), n);
    buffer[n] = '\0';
    return buffer;
}

text_stream* open_stream(const char* name, const char* mode) {
    wgs::trace("open_stream");
    const std::string m = wgs::c_mode(mode ? mode : "");
    if (!name || !*name || m.empty()) return nullptr;
    FILE* f = wgs::throwaway() ? wgs::reopen_parked(name, m) : nullptr;
    if (!f) {
        if (m != "r" && m != "rb" && wgs::is_host_file(name)) {
            wgs::host_audit("wgserver text file error",
                            fmt::format("{}: one of the host's own data files, not written as text", name));
            return nullptr;
        }
        /* A trial board writes only in its own folder, whatever the options name. */
        const std::string file =
            wgs::state().setup.text_files_in_data_dir ? std::filesystem::path(name).filename().string() : name;
        f = wgs::open_own_stream(file, m);
        if (!f) return nullptr;
    }
    auto& streams = wgs::state().streams;
    streams.push_back(std::make_unique<text_stream>(text_stream{f, name, m}));
    return streams.back().get();
}

void print_to_stream_args(text_stream* stream, const char* format, const format_arg* args, size_t count) {
    wgs::trace("print_to_stream");
    if (!wgs::known(stream)) return;
    const std::string_view shown = format ? format : "";
    const wgs::rendered out = wgs::render_format(shown, args, count);
    std::fwrite(out.text.data(), 1, out.text.size(), stream->file);
    if (out.faulty)
        wgs::host_audit("wgserver message error",
                        fmt::format("a write to a text file has a conversion that does not match its arguments: \"{}\"",
                                    shown));
}

void close_stream(text_stream* stream) {
    wgs::trace("close_stream");
    if (!wgs::known(stream)) return;
    /* Only an append is the same on a kept stream: an open for writing
    ** empties the file, and one for reading starts at its beginning. */
    const bool keep = wgs::throwaway() && (stream->mode == "a" || stream->mode == "ab");
    if (keep) wgs::state().parked_streams.push_back(std::move(*stream));
    else std::fclose(stream->file);
    wgs::state().streams.erase(wgs::find_stream(stream));
}
