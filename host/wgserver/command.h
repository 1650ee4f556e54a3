/*
** A wgserver command: its CLI11 subcommand, which parses the command's own
** words, and the routine that carries it out once they are parsed. Each
** command adds itself in a file of its own; main only picks one.
*/
#ifndef WGSERVER_COMMAND_H
#define WGSERVER_COMMAND_H

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace wgs {

struct command {
    CLI::App* subcommand;
    std::function<void()> carry_out;   /* throws bad_input for bad input */
};

/* Where the module libraries and their shipped files are unless --modules
** says otherwise. */
std::filesystem::path default_modules_dir();

command add_run_command(CLI::App& app);
command add_simulate_command(CLI::App& app);
command add_dat_command(CLI::App& app);
command add_account_command(CLI::App& app);
command add_report_command(CLI::App& app);
command add_serve_command(CLI::App& app);
command add_check_command(CLI::App& app);
command add_delay_command(CLI::App& app);
command add_ctl_command(CLI::App& app);
command add_model_command(CLI::App& app);
command add_ssh_fingerprint_command(CLI::App& app);
command add_help_command(CLI::App& app);

/* The command of that name; null when there is none. */
const CLI::App* command_named(const CLI::App& app, std::string_view word);
/* "wgserver: expected a command (run, simulate, ...), found "WORD"" (or
** none); for the commands of a command, "wgserver delay: ...". */
std::string unknown_command(const CLI::App& app, std::string_view word);
/* " (did you mean --data?)" for a word such as --date that the command
** took for no flag of its own, when one of its flags is within two typing
** slips of it; else nothing. */
std::string nearest_flag_hint(const CLI::App& app, const std::vector<std::string>& unexpected);

}  // namespace wgs

#endif
