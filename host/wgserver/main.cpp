/*
** wgserver: the stand-in host. Runs scenarios on the module libraries,
** simulates a board's load and lists keyed data files.
*/
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "wgserver/dat_listing.h"
#include "run/scenario_runner.h"
#include "runtime/host_runtime.h"
#include "simulate/simulate_command.h"

namespace {

constexpr int bad_input_status = 2;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"wgserver: a multi-line host on a virtual clock, driven by scenario files"};
    app.require_subcommand(1);

    std::filesystem::path scenario_file, dat_file;
    wgs::run_options options{"wgserver-data", WGSERVER_MODULES_DIR, false};
    auto* run = app.add_subcommand("run", "run a scenario and print its transcript");
    run->add_option("SCENARIO", scenario_file, "the scenario file")->required();
    run->add_option("--data", options.data_dir, "the data directory (the host's working directory)")
        ->capture_default_str();
    run->add_option("--modules", options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    run->add_flag("--json", options.json, "one JSON object per event");
    sim::simulate_options simulate_with;
    simulate_with.modules_dir = WGSERVER_MODULES_DIR;
    auto* simulate = app.add_subcommand("simulate", "run a traffic model in virtual time and summarise the load");
    simulate->add_option("MODEL", simulate_with.model_file, "the traffic model (TOML)")->required();
    simulate->add_option("--days", simulate_with.days, "days to simulate, instead of the model's");
    simulate->add_option("--seed", simulate_with.seed, "the random seed, instead of the model's");
    simulate->add_flag("--no-module", simulate_with.also_without_module,
                       "run the model once more without the module and show both side by side");
    simulate->add_option("--transcript", simulate_with.transcript,
                         "write every event of the run with the module to this file");
    simulate->add_option("--data", simulate_with.data_dir,
                         "an empty folder to keep the host's files in (default: a temporary one)");
    auto* dat = app.add_subcommand("dat", "list the records of a keyed data file");
    dat->add_option("FILE", dat_file, "the keyed data file")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        fmt::print(stderr, "wgserver: {} (see wgserver --help)\n", e.what());
        return bad_input_status;
    }

    try {
        if (*run)
            wgs::run_scenario(scenario_file, options, stdout);
        else if (*simulate)
            sim::run_simulate(simulate_with, stdout);
        else
            wgs::list_data_file(dat_file, stdout);
    } catch (const wgs::bad_input& e) {
        std::fflush(stdout);
        fmt::print(stderr, "{}\n", e.what());
        return bad_input_status;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        fmt::print(stderr, "wgserver: internal error: {}\n", e.what());
        return 1;
    }
    return 0;
}
