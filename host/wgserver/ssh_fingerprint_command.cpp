/*
** `wgserver ssh-fingerprint [--data DIR] [BOARD]`: the fingerprints of the
** SSH host keys the board serves with, for the sysop to publish so that
** callers can check them: those its board file names by host_keys, else
** the ones the board made in its data directory.
*/
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "runtime/host_runtime.h"
#include "serve/board_file.h"
#include "serve/ssh/host_keys.h"
#include "wgserver/command.h"

namespace wgs {

namespace {

void print_data_directory_keys(const std::filesystem::path& data_dir) {
    int shown = 0;
    for (const auto& file : default_host_key_files(data_dir)) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) continue;
        fmt::print("{}\n", host_key_fingerprint(file));
        ++shown;
    }
    if (shown == 0)
        throw bad_input(fmt::format("{}: no SSH host keys here; a board with an SSH line makes them at its first start",
                                    data_dir.string()));
}

}  // namespace

command add_ssh_fingerprint_command(CLI::App& app) {
    struct words {
        std::filesystem::path data_dir = "wgserver-data";
        std::optional<std::filesystem::path> board_file;
    };
    auto given = std::make_shared<words>();
    auto* print = app.add_subcommand("ssh-fingerprint", "print the fingerprints of the board's SSH host keys");
    print->add_option("--data", given->data_dir, "the data directory that holds the host keys")->capture_default_str();
    print->add_option("BOARD", given->board_file, "the board file, whose host_keys are printed when it names some");
    return {print, [given] {
                const auto named = given->board_file ? read_board_file(*given->board_file).host_keys
                                                     : std::vector<std::filesystem::path>{};
                if (named.empty()) {
                    print_data_directory_keys(given->data_dir);
                    return;
                }
                /* Every one, or none: a sysop publishes the whole set. */
                std::string lines;
                for (const auto& file : named) lines += host_key_fingerprint(file) + "\n";
                fmt::print("{}", lines);
            }};
}

}  // namespace wgs
