/*
** `wgserver ssh-fingerprint [--data DIR]`: the fingerprints of the board's
** SSH host keys, for the sysop to publish so that callers can check them.
*/
#include <memory>

#include <fmt/format.h>

#include "runtime/host_runtime.h"
#include "serve/ssh/host_keys.h"
#include "wgserver/command.h"

namespace wgs {

command add_ssh_fingerprint_command(CLI::App& app) {
    auto data_dir = std::make_shared<std::filesystem::path>("wgserver-data");
    auto* print = app.add_subcommand("ssh-fingerprint", "print the fingerprints of the board's SSH host keys");
    print->add_option("--data", *data_dir, "the data directory that holds the host keys")->capture_default_str();
    return {print, [data_dir] {
                int shown = 0;
                for (const auto& file : default_host_key_files(*data_dir)) {
                    std::error_code ec;
                    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) continue;
                    fmt::print("{}\n", host_key_fingerprint(file));
                    ++shown;
                }
                if (shown == 0)
                    throw bad_input(fmt::format("{}: no SSH host keys here; a board with an SSH line makes them at its "
                                                "first start",
                                                data_dir->string()));
            }};
}

}  // namespace wgs
