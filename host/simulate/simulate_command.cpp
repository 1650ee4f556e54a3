/*
 * Carries out the simulate command: turns its options into runs and puts the results out. The
 * model is read first, with the days and seed of the options laid over its own. A sweep or a
 * target then goes to run_many, which does its own reading, running and printing. Otherwise one
 * model is run with the module, after a run without it when asked; both use one run_settings,
 * changed between them. Bad input of either path leaves as an exception.
 */
#include "simulate/simulate_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "common/scratch_folder.h"
#include "runtime/file_modes.h"
#include "serve/evening_recorder.h"
#include "simulate/simulate_page.h"
#include "simulate/simulation.h"
#include "simulate/summary.h"
#include "simulate/sweep_page.h"
#include "simulate/sweep_runs.h"
#include "simulate/sweep_text.h"

namespace sim {

namespace {

using wgs::bad_input;

/* A data folder of the run's own. A folder the sysop names must be empty:
** the host replaces accounts.dat, and a bumped-user file left by a live
** board or an earlier run would change what this run does. */
class data_folder {
public:
    // With no folder named, path_ stays empty and scratch_ is set, which is how absolute() tells
    // the two cases apart.
    explicit data_folder(const std::optional<std::filesystem::path>& given) {
        if (!given) {
            scratch_.emplace();
            return;
        }
        path_ = wgs::make_data_folder(*given);
        std::error_code ec;
        // This form of is_empty reports failure through ec instead of throwing, so a folder that
        // cannot be read is refused too.
        if (!std::filesystem::is_empty(path_, ec) || ec)
            throw bad_input(fmt::format("{}: expected an empty data folder, found one with files in it", given->string()));
    }

    std::filesystem::path absolute() const { return scratch_ ? scratch_->path() : path_; }

private:
    std::filesystem::path path_;
    std::optional<wgs::scratch_folder> scratch_;
};

// The optionals are tested, not their values, so a seed of 0 still replaces the model's.
traffic_model model_of(const simulate_options& o) {
    traffic_model m = read_traffic_model(o.model_file);
    if (o.days) m.days = *o.days;
    if (o.seed) m.seed = *o.seed;
    return m;
}

wgs::durability files_of(const simulate_options& o) {
    return o.durable ? wgs::durability::durable : wgs::durability::throwaway;
}

/* Many runs keep no files and show no single run's events. */
void check_alone(const simulate_options& o, const char* flag) {
    // The first match is the one named: with --transcript and --record both given, the message
    // says --transcript. --sweep conflicts only when there is a target as well, so a sweep does
    // not clash with itself.
    const char* other = o.transcript ? "--transcript" : o.record ? "--record" : o.data_dir ? "--data" : o.also_without_module ? "--no-module"
                        : (!o.sweeps.empty() && o.target_blocked) ? "--sweep" : nullptr;
    if (other)
        throw bad_input(fmt::format("{}: expected alone or with --days, --seed, --durable, --jobs and --html, found {} as well",
                                    flag, other));
}

parallel_settings parallel_of(const simulate_options& o) {
    return parallel_settings{o.modules_dir, files_of(o), o.jobs ? unsigned(*o.jobs) : usable_cores()};
}

// The target is tested first, so a sweep given along with it reaches check_alone and is refused
// there.
void run_many(const simulate_options& o, const traffic_model& m, std::FILE* out) {
    if (o.target_blocked) {
        check_alone(o, "--target-blocked");
        const blocked_target t = read_blocked_target(*o.target_blocked, m);
        const target_result r = find_reserve(m, t, parallel_of(o));
        std::fputs(target_text(r).c_str(), out);
        if (o.html) pages::write_page(*o.html, target_page(r));
    } else {
        check_alone(o, "--sweep");
        const std::vector<option_range> ranges = read_sweep(o.sweeps);
        const sweep_result r = run_sweep(m, ranges, parallel_of(o));
        std::fputs(sweep_text(r).c_str(), out);
        if (o.html) pages::write_page(*o.html, sweep_page(r));
    }
}

}  // namespace

void run_simulate(const simulate_options& o, std::FILE* out) {
    const traffic_model m = model_of(o);
    if (o.html) pages::check_page_file(*o.html);
    if (!o.sweeps.empty() || o.target_blocked) return run_many(o, m, out);
    const board_facts b = read_board_facts(m, o.modules_dir);
    // Opened ahead of both runs, so a folder with files in it is refused before any simulating is
    // done.
    const data_folder data(o.data_dir);

    std::ofstream transcript;
    if (o.transcript) {
        // A value in `made` is the error text. The file is made beforehand because an ofstream
        // cannot choose a mode; trunc then drops what it held.
        const auto made = wgs::make_missing_file(*o.transcript, wgs::own_file_mode);
        if (!made) transcript.open(*o.transcript, std::ios::binary | std::ios::trunc);
        if (made || !transcript)
            throw bad_input(fmt::format("{}: cannot write the transcript: {}", o.transcript->string(),
                                        made ? *made : std::strerror(errno)));
    }

    run_settings s;
    s.modules_dir = o.modules_dir;
    s.files = files_of(o);
    std::optional<run_tally> without;
    if (o.also_without_module) {
        // A folder of its own keeps this run's files out of the other's, which must start empty.
        // It has to live until run_simulation returns.
        const data_folder scratch(std::nullopt);
        s.with_module = false;
        s.data_dir = scratch.absolute();
        without = run_simulation(m, b, s);
    }

    std::optional<wgs::evening_recorder> recorder;
    if (o.record) recorder.emplace(*o.record, "Callers simulated by wgserver simulate from " + m.label);

    s.with_module = true;
    s.data_dir = data.absolute();
    s.transcript = o.transcript ? &transcript : nullptr;
    s.callers = recorder ? &*recorder : nullptr;
    const run_tally with = run_simulation(m, b, s);
    // Lines may still sit in the buffer, so a full disk can show only here. A write that failed
    // earlier left the stream bad and is caught as well.
    if (o.transcript && !transcript.flush())
        throw bad_input(fmt::format("{}: cannot write the transcript: {}", o.transcript->string(), std::strerror(errno)));

    std::string text = summary_text(m, b, with);
    if (without) text += comparison_text(m, b, *without, with);
    std::fputs(text.c_str(), out);
    // Written last: if it fails, the summary has already been printed.
    if (o.html) pages::write_page(*o.html, simulate_page(m, b, with, without ? &*without : nullptr));
}

}  // namespace sim
