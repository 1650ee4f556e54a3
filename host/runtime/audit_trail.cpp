/*
** The audit trail: audit.log in the data directory, one line an entry
**
**     MM/DD/YY HH:MM:SS<TAB>title<TAB>detail
**
** flushed as it is written on a durable board, and an `audit` event for each. Control
** characters in a title or detail would break the one-line form, so the
** file gets blanks in their place; the event keeps the text as it was.
*/
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "runtime/file_modes.h"
#include "runtime/message_format.h"
#include "runtime/runtime_internal.h"

namespace wgs {

const char* const audit_file_name = "audit.log";

std::string one_line(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}

void tell_sysop(const std::string& line) {
    const runtime& r = state();
    if (r.setup.notice) r.setup.notice(line);
    else fmt::print(stderr, "{}\n", line);
}

std::string audit_line(clock_seconds at, std::string_view title, std::string_view detail) {
    return fmt::format("{}\t{}\t{}\n", clock_text(at), one_line(title), one_line(detail));
}

void open_audit_log() {
    runtime& r = state();
    r.audit_log = open_own_stream(audit_file_name, "a");
    if (!r.audit_log)
        throw bad_input(fmt::format("{}: cannot write {} there", r.setup.data_dir.string(), audit_file_name));
}

void host_reopen_audit() {
    require_running();
    runtime& r = state();
    FILE* fresh = open_own_stream(audit_file_name, "a");
    if (!fresh) {
        /* The old file stays in use: nothing is lost, and the sysop is told there. */
        host_audit("wgserver cannot reopen the audit trail",
                   fmt::format("{}: {}", audit_file_name, std::strerror(errno)));
        return;
    }
    if (r.audit_log) std::fclose(r.audit_log);
    r.audit_log = fresh;
}

/* Not e{}: zeroing the whole event before its members are made costs more
** than making them, at every log-on and log-off. */
event new_event(event_type type) {
    event e;
    e.type = type;
    return e;
}

void emit(event&& e) {
    const runtime& r = state();
    e.at = r.clock;
    if (r.sink) r.sink(e);
}

void host_audit(std::string_view title, std::string_view detail) {
    runtime& r = state();
    if (r.audit_log) {
        std::fputs(audit_line(r.clock, title, detail).c_str(), r.audit_log);
        if (r.setup.files == durability::durable) std::fflush(r.audit_log);
    }
    if (!r.loading.empty()) r.startup_audits.emplace_back(title, detail);
    event e = new_event(event_type::audit);
    e.title = title;
    e.detail = detail;
    emit(std::move(e));
}

void host_report(event e) {
    require_running();
    emit(std::move(e));
}

void host_write_audit(const std::string& title, const std::string& detail) {
    require_running();
    host_audit(title, detail);
}

}  // namespace wgs

void audit_entry_args(const char* title, const char* detail_format, const format_arg* args, size_t count) {
    wgs::trace("audit_entry");
    const std::string shown_title = title ? title : "";
    const wgs::rendered detail = wgs::render_format(detail_format ? detail_format : "", args, count);
    wgs::host_audit(shown_title, detail.text);
    if (detail.faulty)
        wgs::host_audit("wgserver message error",
                        fmt::format("audit entry \"{}\": its detail does not match its arguments", shown_title));
}
