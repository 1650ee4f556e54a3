/*
** Loading and starting modules, and what they register while they start.
** A module library is NAME.DLL in the modules directory and exports one
** routine, _INIT__NAME. Libraries stay mapped for the life of the process.
*/
#include <dlfcn.h>

#include <cstring>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

std::string load_error(const std::string& name) {
    const char* why = dlerror();
    return fmt::format("load {}: {}", name, why ? why : "cannot be loaded");
}

std::string display_name(const module_descriptor* d) {
    return d ? std::string(d->display_name, strnlen(d->display_name, sizeof d->display_name)) : std::string();
}

/* A module that says, by the audit entry its description names, that it
** starts inert is worth a line of its own: a sysop reads standard error
** before the audit trail. */
void tell_if_inert(const runtime& r, const std::string& name) {
    const auto sign = r.inert_signs.find(name);
    if (sign == r.inert_signs.end()) return;
    const auto& [title, means] = sign->second;
    for (const auto& [t, detail] : r.startup_audits) {
        if (t != title) continue;
        std::string line = fmt::format("{} starts inert, as its audit entry \"{}: {}\" says", name, t, detail);
        if (!means.empty()) line += ": " + means;
        tell_sysop(line);
        return;
    }
}

void start_module(const std::string& name, void (*init)()) {
    runtime& r = state();
    const size_t registered = r.modules.size();
    r.loading = name;
    r.startup_audits.clear();
    const user_context saved = save_context();
    serve_nobody();
    call_module("start-up of " + name, init);
    r.loading.clear();
    tell_if_inert(r, name);
    discard_leftovers();
    act_on_hangups();
    restore_context(saved);
    event e = new_event(event_type::load);
    e.module = name;
    e.name = r.modules.size() > registered ? display_name(r.modules.back().descriptor) : "";
    emit(std::move(e));
}

}  // namespace

void host_load(const std::string& name) {
    require_running();
    if (name.empty() || name.find('/') != std::string::npos)
        throw bad_input(fmt::format("load: \"{}\" is not a module name", name));
    const auto file = state().setup.modules_dir / (name + ".DLL");
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw bad_input(load_error(name));
    const std::string entry = "_INIT__" + name;
    void* init = dlsym(library, entry.c_str());
    if (!init) throw bad_input(load_error(name));
    start_module(name, reinterpret_cast<void (*)()>(init));
}

void host_load_linked(const std::string& name, void (*init)()) {
    require_running();
    if (!init) throw bad_input(fmt::format("load {}: no start-up routine", name));
    start_module(name, init);
}

}  // namespace wgs

/* A descriptor registered outside a start-up belongs to no module by name. */
void host_register(module_descriptor* descriptor) {
    wgs::trace("host_register");
    if (!descriptor) return;
    wgs::runtime& r = wgs::state();
    wgs::loaded_module m{r.loading.empty() ? "?" : r.loading, descriptor};
    for (size_t slot = 0; slot < m.slot_names.size(); slot++) m.slot_names[slot] = fmt::format("slot {} of {}", slot, m.name);
    r.modules.push_back(std::move(m));
}

void add_logon_hook(void_routine hook) {
    wgs::trace("add_logon_hook");
    auto& hooks = wgs::state().logon_hooks;
    if (hook) hooks.emplace_back(hook, fmt::format("log-on hook {}", hooks.size() + 1));
}

void add_logoff_hook(void_routine hook) {
    wgs::trace("add_logoff_hook");
    auto& hooks = wgs::state().logoff_hooks;
    if (hook) hooks.emplace_back(hook, fmt::format("log-off hook {}", hooks.size() + 1));
}
