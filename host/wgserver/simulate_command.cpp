/*
** `wgserver simulate MODEL`: a traffic model run in virtual time.
*/
#include <memory>

#include "simulate/simulate_command.h"
#include "wgserver/command.h"

namespace wgs {

command add_simulate_command(CLI::App& app) {
    auto given = std::make_shared<sim::simulate_options>();
    given->modules_dir = default_modules_dir();
    auto* simulate = app.add_subcommand("simulate", "run a traffic model in virtual time and summarise the load");
    simulate->add_option("MODEL", given->model_file, "the traffic model (TOML)")->required();
    simulate->add_option("--days", given->days, "days to simulate, instead of the model's");
    simulate->add_option("--seed", given->seed, "the random seed, instead of the model's");
    simulate->add_flag("--no-module", given->also_without_module,
                       "run the model once more without the module and show both side by side");
    simulate->add_option("--transcript", given->transcript,
                         "write every event of the run with the module to this file");
    simulate->add_option("--data", given->data_dir,
                         "an empty folder to keep the host's files in (default: a temporary one)");
    simulate->add_option("--html", given->html, "also write the summary, with charts, as a page to this file");
    return {simulate, [given] { sim::run_simulate(*given, stdout); }};
}

}  // namespace wgs
