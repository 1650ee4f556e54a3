/*
** wgserver: the stand-in host. Each command is a driver of the runtime or a
** small tool of its own; main parses the words and runs the one named.
*/
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "runtime/host_runtime.h"
#include "wgserver/command.h"

namespace {

constexpr int bad_input_status = 2;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"wgserver: a multi-line host on a virtual clock, driven by scenario files"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "wgserver " WGSERVER_VERSION);
    const std::vector<wgs::command> commands{
        wgs::add_run_command(app),
        wgs::add_simulate_command(app),
        wgs::add_dat_command(app),
        wgs::add_account_command(app),
        wgs::add_report_command(app),
        wgs::add_serve_command(app),
        wgs::add_check_command(app),
        wgs::add_delay_command(app),
        wgs::add_ctl_command(app),
        wgs::add_model_command(app),
        wgs::add_ssh_fingerprint_command(app),
        wgs::add_help_command(app),
    };

    /* CLI11 would only say that a command is required, word given or not. */
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (!first.starts_with('-') && !wgs::command_named(app, first)) {
        fmt::print(stderr, "{}\n", wgs::unknown_command(app, first));
        return bad_input_status;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e);
        const auto* extras = dynamic_cast<const CLI::ExtrasError*>(&e);
        const std::string hint = extras ? wgs::nearest_flag_hint(app, app.remaining(true)) : "";
        fmt::print(stderr, "wgserver: {}{} (see wgserver --help)\n", e.what(), hint);
        return bad_input_status;
    }

    try {
        for (const auto& c : commands)
            if (*c.subcommand)
                c.carry_out();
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
