/*
** `wgserver run SCENARIO`: a scenario's transcript.
*/
#include <memory>

#include "run/scenario_runner.h"
#include "wgserver/command.h"

namespace wgs {

command add_run_command(CLI::App& app) {
    struct words {
        std::filesystem::path scenario_file;
        run_options options{"wgserver-data", default_modules_dir(), false};
    };
    auto given = std::make_shared<words>();
    auto* run = app.add_subcommand("run", "run a scenario and print its transcript");
    run->add_option("SCENARIO", given->scenario_file, "the scenario file")->required();
    run->add_option("--data", given->options.data_dir, "the data directory (the host's working directory)")
        ->capture_default_str();
    run->add_option("--modules", given->options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    run->add_flag("--json", given->options.json, "one JSON object per event");
    return {run, [given] { run_scenario(given->scenario_file, given->options, stdout); }};
}

}  // namespace wgs
