/*
** `wgserver help [COMMAND]`: the same text as --help, for a sysop who
** types the word.
*/
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "runtime/host_runtime.h"
#include "wgserver/command.h"

namespace wgs {

command add_help_command(CLI::App& app) {
    auto topic = std::make_shared<std::string>();
    auto* help = app.add_subcommand("help", "show how to use wgserver, or one of its commands");
    help->add_option("COMMAND", *topic, "the command to show");
    // app is held by reference, so it must outlive the returned command; topic is shared because
    // parsing fills it later.
    return {help, [&app, topic] {
                const CLI::App* about = topic->empty() ? &app : command_named(app, *topic);
                if (!about) throw bad_input(unknown_command(app, *topic));
                /* help() of the app would show the command parsed last: this one */
                std::fputs(about->get_formatter()->make_help(about, about == &app ? "wgserver" : "wgserver " + about->get_name(),
                                                                CLI::AppFormatMode::Normal).c_str(),
                           stdout);
            }};
}

const CLI::App* command_named(const CLI::App& app, std::string_view word) {
    // The overload with a filter searches the registered subcommands, parsed or not, so main can
    // call this before it parses. The name must match exactly.
    const auto found = app.get_subcommands([&](const CLI::App* c) { return c->get_name() == word; });
    return found.empty() ? nullptr : found.front();
}

std::string unknown_command(const CLI::App& app, std::string_view word) {
    std::string names;
    // A filter that accepts everything is needed: without one, CLI11 returns just the subcommands
    // already parsed.
    for (const CLI::App* c : app.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + c->get_name();
    // A parent marks a subcommand, whose name then joins the program's: "delay lst" gives
    // "wgserver delay: expected a command (list, lift), found "lst"".
    const std::string who = app.get_parent() ? "wgserver " + app.get_name() : "wgserver";
    return fmt::format("{}: expected a command ({}), found {}", who, names,
                       word.empty() ? std::string("none") : fmt::format("\"{}\"", word));
}

}  // namespace wgs
