/*
** `wgserver serve BOARD`: the live host, until SIGINT or SIGTERM.
*/
#include <memory>
#include <optional>

#include "serve/board_file.h"
#include "serve/evening_recorder.h"
#include "serve/live_host.h"
#include "wgserver/command.h"

namespace wgs {

command add_serve_command(CLI::App& app) {
    struct words {
        std::filesystem::path board_file;
        serve_options options{"wgserver-data", default_modules_dir(), false};
        std::optional<std::filesystem::path> record;
    };
    auto given = std::make_shared<words>();
    auto* serve = app.add_subcommand("serve", "serve the board's lines to telnet callers until SIGINT or SIGTERM");
    serve->add_option("BOARD", given->board_file, "the board file")->required();
    serve->add_option("--data", given->options.data_dir, "the data directory (the host's working directory)")
        ->capture_default_str();
    serve->add_option("--modules", given->options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    serve->add_flag("--json", given->options.json, "one JSON object per event");
    serve->add_option("--record", given->record, "write the evening to this file as a scenario that run replays");
    return {serve, [given] {
                board_config board = read_board_file(given->board_file);
                std::unique_ptr<evening_recorder> recorder;
                if (given->record) recorder = std::make_unique<evening_recorder>(*given->record);
                serve_observers plug_ins;
                if (recorder) plug_ins.add(*recorder);
                live_host host(std::move(board), given->options, stdout, std::move(plug_ins));
                host.run();
            }};
}

}  // namespace wgs
