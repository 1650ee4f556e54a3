/*
 * Replays a scenario on the host and writes each event the host hands over as one line of output.
 * The file is read and its modules are looked for before the host starts; then the loads run, and
 * a failure up to there abandons the host. The remaining steps run in order. With what-if options,
 * steps whose call did not come about or has ended are reported as skipped, as recorded_calls
 * decides. At the end the host is shut down unless it already is.
 */
#include "run/scenario_runner.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "delays/delay_records.h"
#include "run/recorded_calls.h"
#include "run/scenario.h"
#include "common/transcript.h"
#include "runtime/as_found_guard.h"

namespace wgs {

namespace {

// The error_code form turns a failure into bad_input that names the directory.
std::filesystem::path absolute_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    auto whole = std::filesystem::absolute(dir, ec);
    if (ec)
        throw bad_input(fmt::format("{}: {}", dir.string(), ec.message()));
    return whole;
}

/* Loads that cannot succeed are found before anything runs. */
void check_modules(const scenario& sc, const std::filesystem::path& modules_dir) {
    for (const auto& step : sc.steps) {
        std::error_code ec;
        const auto library = modules_dir / (step.name + ".DLL");
        // Only a load has a module in its name; for other steps the path is built but not looked
        // up.
        if (step.kind == step_kind::load && !std::filesystem::is_regular_file(library, ec))
            throw bad_input(fmt::format("{}:{}: expected a module library, found no {}", sc.label,
                                        step.line, library.string()));
    }
}

bool is_on_line_at(const std::string& user, uint16_t channel) {
    for (const auto& line : host_board_view())
        if (line.number == channel) return line.state == line_state::online && line.user_id == user;
    return false;
}

}  // namespace

// Carries out one step on the running host. A refusal comes out as bad_input, to which
// run_scenario adds the line.
void perform_step(const scenario_step& step) {
    switch (step.kind) {
    case step_kind::load: host_load(step.name); break;
    case step_kind::connect: host_connect(step.channel); break;
    case step_kind::drop: host_drop(step.channel); break;
    case step_kind::lost: host_lost(step.channel, step.name); break;
    case step_kind::busy: {
        // No host command belongs to this one, so the event is filled in and reported here.
        event e{};
        e.type = event_type::busy;
        e.address = step.name;
        host_report(std::move(e));
        break;
    }
    case step_kind::logon: host_logon(step.name, step.channel); break;
    case step_kind::logoff:
        // host_logoff is told only the user, so the line is checked first; otherwise a user who
        // sits at another line would be logged off there.
        if (step.channel_named && !is_on_line_at(step.name, step.channel))
            throw bad_input(fmt::format("{} is not on-line at channel {}", step.name, step.channel));
        host_logoff(step.name);
        break;
    case step_kind::status: host_set_status(step.channel, uint16_t(step.value)); break;
    case step_kind::weight: host_pin_weight(step.channel, int16_t(step.value)); break;
    case step_kind::advance: host_advance_to(step.to); break;
    case step_kind::daily: host_daily(); break;
    case step_kind::shutdown: host_shutdown(); break;
    // The step must have its account set, as read_account_change does right after adding it.
    case step_kind::account: host_put_account(*step.account); break;
    case step_kind::account_removed: host_remove_account(step.name); break;
    case step_kind::lift:
        /* The data directory is the working directory. */
        lift_delay({".", "."}, step.name, [] { return audit_writer(host_write_audit); });
        break;
    }
}

namespace {

/* Why a step failed, without the command's name when the runtime gave it. */
std::string_view reason_only(const scenario_step& step, std::string_view why) {
    // "logon ALICE 3" failing with "logon: channel 3 is busy" leaves "channel 3 is busy". The ": "
    // must follow directly, so that a text which merely begins with the same letters stays whole.
    const auto command = std::string_view(step.source).substr(0, step.source.find(' '));
    if (why.starts_with(command) && why.substr(command.size()).starts_with(": "))
        why.remove_prefix(command.size() + 2);
    return why;
}

/* "t.scn:14: logon ALICE 3: channel 3 is busy"; unless the fault lies in
** another line of the scenario (an option line whose value a load refused),
** which says more than this one. */
std::string at_line(const scenario& sc, const scenario_step& step, std::string_view why) {
    if (why.starts_with(sc.label + ":"))
        return std::string(why);
    return fmt::format("{}:{}: {}: {}", sc.label, step.line, step.source, reason_only(step, why));
}

/* A caller's own doing, which a replay with other settings may find
** impossible; the module's decisions are never skipped. */
bool is_callers_command(step_kind kind) {
    // For any other command a refusal ends the run, even with what-if options.
    switch (kind) {
    case step_kind::connect:
    case step_kind::drop:
    case step_kind::lost:
    case step_kind::logon:
    case step_kind::logoff:
    case step_kind::lift: return true;
    default: return false;
    }
}

void report_skipped(const scenario_step& step, std::string_view why) {
    event e{};
    e.type = event_type::skipped;
    e.line = step.line;
    e.command = step.source;
    e.why = std::string(reason_only(step, why));
    host_report(std::move(e));
}

}  // namespace

void run_scenario(const std::filesystem::path& file, const run_options& options, std::FILE* out) {
    const scenario sc = read_scenario(file, local_now());
    // A copy, since the what-if options and the directories are added to it.
    board_setup setup = sc.setup;
    setup.option_overrides.insert(setup.option_overrides.end(), options.what_if.begin(), options.what_if.end());
    // Made absolute because the steps run with the data directory as working directory, where a
    // relative path would lead elsewhere.
    setup.modules_dir = absolute_dir(options.modules_dir);
    check_modules(sc, setup.modules_dir);
    /* A run that cannot start, up to its last load, leaves the data folder
    ** as it found it. */
    as_found_guard as_found(absolute_dir(options.data_dir));
    // Comes after the guard, which is to see the folder as it was before this run touched it.
    setup.data_dir = make_data_folder(options.data_dir);

    const auto line_of = options.json ? json_line : human_line;
    /* Nobody reads the transcript any more: the run ends as at the end of
    ** the file, the host shut down and its files closed. */
    bool out_closed = false;
    // Splits the steps in two, which works because the parser refuses a load after any other step.
    // With loads alone this is the end of the list.
    const auto first_of_run = std::find_if(sc.steps.begin(), sc.steps.end(),
                                           [](const scenario_step& s) { return s.kind != step_kind::load; });
    try {
        try {
            host_start(setup, [&](const event& e) {
                if (out_closed) return;
                std::fputs(line_of(e).c_str(), out);
                std::fputc('\n', out);
                // Flushed after each line, so that a closed output is noticed at this event and
                // not when a buffer fills up.
                out_closed = std::fflush(out) != 0 || std::ferror(out);
            });
        } catch (const bad_input& e) {
            throw bad_input(fmt::format("{}: {}", sc.label, e.what()));
        }
        for (auto step = sc.steps.begin(); step != first_of_run; ++step) {
            try {
                perform_step(*step);
            } catch (const bad_input& e) {
                throw bad_input(at_line(sc, *step, e.what()));
            }
        }
    } catch (...) {
        // Whatever failed, the host is given up before the exception goes on to the caller.
        host_abandon();
        throw;
    }
    // The start has succeeded: from here on the data folder keeps what the run writes, even if a
    // later step fails.
    as_found.keep();
    const bool what_if = !options.what_if.empty();
    recorded_calls calls;
    for (auto next = first_of_run; next != sc.steps.end(); ++next) {
        const scenario_step& step = *next;
        if (out_closed) break;
        // Without what-if options nothing is skipped, and a step that cannot run is an error.
        if (const auto why = what_if ? calls.why_skipped(step) : std::nullopt) {
            report_skipped(step, *why);
            // A skipped step is noted as well: a skipped connect marks its call as lost, and a
            // skipped drop still ends the call in the recording.
            calls.note(step, false);
            continue;
        }
        bool ran = true;
        try {
            perform_step(step);
        } catch (const bad_input& e) {
            if (!what_if || !is_callers_command(step.kind))
                throw bad_input(at_line(sc, step, e.what()));
            report_skipped(step, e.what());
            ran = false;
        }
        calls.note(step, ran);
    }
    // A shutdown step may have done this already. A run cut short by a closed output comes here
    // too.
    if (!host_is_shut_down()) {
        try {
            host_shutdown();
        } catch (const bad_input& e) {
            throw bad_input(fmt::format("{}: at the end: {}", sc.label, e.what()));
        }
    }
}

}  // namespace wgs
