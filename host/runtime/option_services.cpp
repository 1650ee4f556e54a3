/*
** Option/message files and description files as modules use them. The
** option readers read the file opened last; messages come from the file on
** top of the select_config stack. Loaded files live until the next
** host_start, so every text handed out stays valid while the module is.
*/
#include <algorithm>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

/* The look-up as a module's service does it: a file that is nowhere stops the load. */
std::filesystem::path module_file(const char* service, const char* name) {
    const runtime& r = state();
    const std::filesystem::path file = name ? name : "";
    if (file.empty()) throw bad_input(fmt::format("{}: no file name given", service));
    if (auto found = find_module_file(r.setup, file)) return *found;
    throw bad_input(fmt::format("{}: not found in the data directory {} nor in the modules directory {}",
                                file.string(), r.setup.edited_dir.string(), r.setup.modules_dir.string()));
}

const option_file& options_read(const char* service, int n) {
    trace(service, n);
    const config_file* c = state().last_opened;
    if (!c) throw bad_input(fmt::format("{} {}: no option file is open", service, n));
    return *c->options;
}

bool known(const config_file* handle) {
    const auto& configs = state().configs;
    return std::any_of(configs.begin(), configs.end(), [&](const auto& c) { return c.get() == handle; });
}

}  // namespace

std::optional<std::filesystem::path> find_module_file(const board_setup& setup, const std::filesystem::path& name) {
    const auto& edited = setup.edited_dir.empty() ? setup.data_dir : setup.edited_dir;
    for (const auto& dir : {edited, setup.modules_dir}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / name, ec)) return dir / name;
    }
    return std::nullopt;
}

}  // namespace wgs

config_file* open_config(const char* file_name) {
    wgs::trace("open_config");
    wgs::runtime& r = wgs::state();
    const auto path = r.setup.config_file ? *r.setup.config_file : wgs::module_file("open_config", file_name);
    auto options = wgs::option_file::load(path);
    for (const auto& o : r.setup.option_overrides) options->override_option(o.number, o.value, o.source);
    r.configs.push_back(std::make_unique<config_file>(config_file{std::move(options)}));
    r.last_opened = r.configs.back().get();
    r.last_text_option = -1;
    return r.last_opened;
}

void close_config(config_file* handle) {
    wgs::trace("close_config");
    wgs::runtime& r = wgs::state();
    if (!wgs::known(handle)) return;
    handle->closed = true;
    if (r.last_opened == handle) r.last_opened = nullptr;
}

const char* option_text(int16_t n) {
    const char* text = wgs::options_read("option_text", n).text(n).c_str();
    wgs::state().last_text_option = n;
    return text;
}

int32_t option_number(int16_t n, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(wgs::options_read("option_number", n).number(n, lo, hi));
}

int32_t option_channel(int16_t n, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(wgs::options_read("option_channel", n).number(n, lo, hi));
}

int16_t option_yes_no(int16_t n) { return wgs::options_read("option_yes_no", n).yes_no(n) ? 1 : 0; }

/* A bad time names the option whose text was read last: that is where a
** module's time-of-day texts come from. */
uint16_t decode_time(const char* time_text) {
    wgs::trace("decode_time");
    try {
        return wgs::decode_time_text(time_text ? time_text : "");
    } catch (const wgs::bad_input& e) {
        const wgs::runtime& r = wgs::state();
        if (!r.last_opened || r.last_text_option < 0) throw wgs::bad_input(fmt::format("decode_time: {}", e.what()));
        throw wgs::bad_input(
            fmt::format("{}: option {}: {}", r.last_opened->options->where(r.last_text_option), r.last_text_option, e.what()));
    }
}

void select_config(config_file* handle) {
    wgs::trace("select_config");
    wgs::state().config_stack.push_back(wgs::known(handle) ? handle : nullptr);
}

void restore_config(void) {
    wgs::trace("restore_config");
    auto& stack = wgs::state().config_stack;
    if (stack.empty()) return wgs::bracket_underflow("restore_config");
    stack.pop_back();
}

const char* module_title(const char* description_file) {
    wgs::trace("module_title");
    auto& titles = wgs::state().titles;
    wgs::runtime& r = wgs::state();
    wgs::module_description d = wgs::read_module_description(wgs::module_file("module_title", description_file));
    if (d.inert_audit && !r.loading.empty()) r.inert_signs[r.loading] = {*d.inert_audit, d.inert_means};
    titles.push_back(std::move(d.name));
    return titles.back().c_str();
}
