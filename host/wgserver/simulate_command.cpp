/*
** `wgserver simulate MODEL`: a traffic model run in virtual time.
*/
#include <memory>
#include <optional>
#include <string>

#include "simulate/simulate_command.h"
#include "simulate/traffic_model.h"
#include "wgserver/command.h"
#include "wgserver/flag_value.h"

namespace wgs {

// Registers the subcommand with CLI11 and returns it paired with the action that carries it out.
// Parsing fills one shared record; the action then copies its options, converts the numbers given
// as text over that copy, and hands the result to run_simulate with stdout. A number left out
// keeps what the options already held.
command add_simulate_command(CLI::App& app) {
    struct words {
        sim::simulate_options options;
        // An empty optional means the flag was not given, which keeps an explicit seed of 0
        // distinct from no seed.
        std::optional<std::string> days, seed, jobs;   /* read as the model's own are */
    };
    // CLI11 keeps references to these fields and writes them while parsing, after this function
    // has returned; the action's captured pointer keeps the record alive until then.
    auto given = std::make_shared<words>();
    // Set before --modules is bound, since capture_default_str takes the value shown in the help
    // at that moment.
    given->options.modules_dir = default_modules_dir();
    auto* simulate = app.add_subcommand("simulate", "run a traffic model in virtual time and summarise the load");
    simulate->add_option("MODEL", given->options.model_file, "the traffic model (TOML)")->required();
    simulate->add_option("--days", given->days, "days to simulate, instead of the model's");
    simulate->add_option("--seed", given->seed, "the random seed, instead of the model's");
    simulate->add_flag("--no-module", given->options.also_without_module,
                       "run the model once more without the module and show both side by side");
    simulate->add_option("--transcript", given->options.transcript,
                         "write every event of the run with the module to this file");
    simulate->add_option("--record", given->options.record,
                         "write the callers of the run with the module as a scenario, as serve --record does");
    simulate->add_option("--modules", given->options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    simulate->add_option("--data", given->options.data_dir,
                         "an empty folder to keep the host's files in (default: a temporary one)");
    simulate->add_option("--html", given->options.html, "also write the summary, with charts, as a page to this file");
    simulate->add_flag("--durable", given->options.durable,
                       "keep the host's files as a live board does: every write synced, the files shared");
    // One value per --sweep: otherwise "--sweep A=1..3 model.toml" could take the model file as a
    // second sweep. A grid repeats the flag.
    simulate->add_option("--sweep", given->options.sweeps,
                         "OPTION=A..B[:STEP]: run once per value of a module option, on every core; "
                         "twice for a grid of two options")
        ->allow_extra_args(false);
    simulate->add_option("--target-blocked", given->options.target_blocked,
                         "GROUP=PERCENT: the smallest reserve (option 15) that keeps the group's blocked calls "
                         "at most PERCENT of its calls");
    simulate->add_option("--jobs", given->jobs, "runs at once for --sweep and --target-blocked (default: every core)");
    return {simulate, [given] {
                sim::simulate_options o = given->options;
                // Days and jobs start at 1, but 0 is a valid seed.
                if (given->days) o.days = int(whole_number_flag("--days", *given->days, 1, sim::most_days));
                if (given->seed) o.seed = uint64_t(whole_number_flag("--seed", *given->seed, 0, sim::most_seed));
                if (given->jobs) o.jobs = int(whole_number_flag("--jobs", *given->jobs, 1, sim::most_jobs));
                sim::run_simulate(o, stdout);
            }};
}

}  // namespace wgs
