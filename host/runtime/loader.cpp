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

void start_module(const std::string& name, void (*init)()) {
    runtime& r = state();
    const size_t registered = r.modules.size();
    r.loading = name;
    const user_context saved = save_context();
    serve_nobody();
    call_module("start-up of " + name, init);
    r.loading.clear();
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
    r.modules.push_back({r.loading.empty() ? "?" : r.loading, descriptor});
}

void add_logon_hook(void_routine hook) {
    wgs::trace("add_logon_hook");
    if (hook) wgs::state().logon_hooks.push_back(hook);
}

void add_logoff_hook(void_routine hook) {
    wgs::trace("add_logoff_hook");
    if (hook) wgs::state().logoff_hooks.push_back(hook);
}
