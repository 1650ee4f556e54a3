/*
** `wgserver check [FILE]`: whether the module would start, and run, with an
** option/message file.
*/
#include <memory>

#include "wgserver/command.h"
#include "wgserver/option_check.h"

namespace wgs {

// The request is shared so that the options, filled while parsing, and the routine, run
// afterwards, use the same object once this function has returned.
command add_check_command(CLI::App& app) {
    auto given = std::make_shared<check_request>(check_request{std::nullopt, "wgserver-data", default_modules_dir()});
    auto* check = app.add_subcommand("check", "check an option/message file as the module's start-up reads it");
    // Left out, the file stays nullopt, and check_option_file() is handed no name.
    check->add_option("FILE", given->file, "the file (default: the one the host would load)");
    check->add_option("--data", given->data_dir, "the data directory, where an edited copy is looked for first")
        ->capture_default_str();
    check->add_option("--modules", given->modules_dir, "where NAME.DLL and its files are")->capture_default_str();
    return {check, [given] { check_option_file(*given, stdout); }};
}

}  // namespace wgs
