/*
** Calls into a module. After each one the message-source and data-file
** stacks must stand where they stood before it: a module that leaves one
** unbalanced would have its next composition or look-up go to the wrong
** file, so the host reports it and puts the stacks back.
*/
#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

void bracket_error(const std::string& detail) {
    if (state().setup.brackets == bracket_check::fail) throw bracket_fault(detail);
    host_audit("wgserver bracket error", detail);
}

}  // namespace

bracket_mark mark_brackets() {
    const runtime& r = state();
    return {r.config_stack, r.data_stack};
}

void check_brackets(std::string_view routine, const bracket_mark& before) {
    runtime& r = state();
    if (r.config_stack.size() == before.config_stack.size() && r.data_stack.size() == before.data_stack.size())
        return;
    const std::string detail = fmt::format(
        "{} returned with {} message sources selected and {} data files in use; before it, {} and {}", routine,
        r.config_stack.size(), r.data_stack.size(), before.config_stack.size(), before.data_stack.size());
    r.config_stack = before.config_stack;
    r.data_stack = before.data_stack;
    bracket_error(detail);
}

void bracket_underflow(const char* service) {
    bracket_error(fmt::format("{} called with nothing to restore", service));
}

const std::string& slot_name(int slot, const loaded_module& m) { return m.slot_names.at(static_cast<size_t>(slot)); }

}  // namespace wgs
