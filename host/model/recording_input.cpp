#include "model/history_inputs.h"

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "common/scratch_folder.h"
#include "common/working_directory_kept.h"
#include "run/scenario.h"
#include "run/scenario_runner.h"

namespace fit {

namespace {

/* The step the runtime refused, as `run` names it; unless the fault lies
** in another line (an option line whose value a load refused). */
std::string at_step(const wgs::scenario& sc, const wgs::scenario_step& step, const std::string& why) {
    if (why.starts_with(sc.label + ":")) return why;
    return fmt::format("{}:{}: {}: {}", sc.label, step.line, step.source, why);
}

}  // namespace

/* The recording holds what the callers did; what the module did to them
** comes of running it again, on files of its own, as `run` would. */
void read_recording(const std::filesystem::path& file, const std::filesystem::path& modules_dir, fit_inputs& in) {
    const wgs::scenario sc = wgs::read_scenario(file, wgs::local_now());
    const wgs::scratch_folder data;
    const wgs::working_directory_kept kept;
    wgs::board_setup setup = sc.setup;
    setup.modules_dir = std::filesystem::absolute(modules_dir);
    setup.data_dir = data.path();
    setup.files = wgs::durability::throwaway;
    setup.notice = [](const std::string&) {};

    const size_t calls_before = in.calls.calls.size();
    history_builder builder(in.calls, setup.accounts, setup.start);
    const wgs::clock_seconds first = setup.start;
    try {
        wgs::host_start(setup, [&](const wgs::event& e) { builder.event(e); });
    } catch (const wgs::bad_input& e) {
        throw wgs::bad_input(fmt::format("{}: {}", sc.label, e.what()));
    }
    for (const auto& step : sc.steps) {
        try {
            wgs::perform_step(step);
        } catch (const wgs::bad_input& e) {
            throw wgs::bad_input(at_step(sc, step, e.what()));
        }
    }
    if (!wgs::host_is_shut_down()) wgs::host_shutdown();
    builder.finish();

    in.board = board_seen{sc.setup.channel_numbers, sc.setup.config_file, sc.setup.option_overrides, sc.setup.daily_at};
    in.notes.push_back({file.string(), "recording, replayed with the module",
                        uint64_t(in.calls.calls.size() - calls_before), double(wgs::host_clock() - first) / 86400, {}});
}

}  // namespace fit
