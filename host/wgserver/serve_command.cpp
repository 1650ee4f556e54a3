/*
** `wgserver serve BOARD`: the live host, until SIGINT or SIGTERM.
*/
#include <memory>

#include "serve/board_file.h"
#include "serve/live_host.h"
#include "wgserver/command.h"

namespace wgs {

command add_serve_command(CLI::App& app) {
    struct words {
        std::filesystem::path board_file;
        serve_options options{"wgserver-data", default_modules_dir(), false};
    };
    auto given = std::make_shared<words>();
    auto* serve = app.add_subcommand("serve", "serve the board's lines to telnet callers until SIGINT or SIGTERM");
    serve->add_option("BOARD", given->board_file, "the board file")->required();
    serve->add_option("--data", given->options.data_dir, "the data directory (the host's working directory)")
        ->capture_default_str();
    serve->add_option("--modules", given->options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    serve->add_flag("--json", given->options.json, "one JSON object per event");
    return {serve, [given] {
                live_host host(read_board_file(given->board_file), given->options, stdout);
                host.run();
            }};
}

}  // namespace wgs
