/*
** `wgserver run SCENARIO`: a scenario's transcript.
*/
#include <charconv>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/visible_text.h"
#include "run/scenario_runner.h"
#include "runtime/host_runtime.h"
#include "wgserver/command.h"

namespace wgs {

namespace {

/* "N=VALUE", VALUE as a scenario's option line writes it. */
option_override what_if_option(const std::string& word) {
    // The first '=' divides the word, so VALUE may contain more of them: "3=a=b" is option 3 with
    // "a=b".
    const auto equals = word.find('=');
    int n = 0;
    const char* end = word.data() + (equals == std::string::npos ? word.size() : equals);
    const auto [at, ec] = std::from_chars(word.data(), end, n);
    // Stopping short of end refuses "3x=5", ec refuses a number too big for int, and n < 1 refuses
    // "0=5" and "-3=5". An empty VALUE, as in "3=", is refused too.
    if (equals == std::string::npos || equals == 0 || ec != std::errc() || at != end || n < 1 ||
        equals + 1 == word.size())
        throw bad_input(fmt::format("--option: expected N=VALUE with an option number N, found \"{}\"", visible(word)));
    return {n, word.substr(equals + 1), fmt::format("--option {}", word)};
}

}  // namespace

command add_run_command(CLI::App& app) {
    struct words {
        std::filesystem::path scenario_file;
        // These values double as the defaults shown in the help, since capture_default_str reads
        // them when the options are bound.
        run_options options{"wgserver-data", default_modules_dir(), false, {}};
        std::vector<std::string> what_if;
    };
    // Shared with the callback, which runs after this function has returned.
    auto given = std::make_shared<words>();
    auto* run = app.add_subcommand("run", "run a scenario and print its transcript");
    run->add_option("SCENARIO", given->scenario_file, "the scenario file")->required();
    run->add_option("--data", given->options.data_dir, "the data directory (the host's working directory)")
        ->capture_default_str();
    run->add_option("--modules", given->options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    run->add_flag("--json", given->options.json, "one JSON object per event");
    // Kept as plain words here and read in the callback, so that a malformed one is reported as
    // bad_input, in its own wording.
    run->add_option("--option", given->what_if,
                    "N=VALUE: what if option N had been VALUE (applied after the scenario's own; repeatable)");
    return {run, [given] {
                // Every word is read before the scenario starts, so a bad last --option stops the
                // run with no transcript begun. Command-line order is kept.
                for (const auto& word : given->what_if) given->options.what_if.push_back(what_if_option(word));
                /* A reader that goes away (| head) ends the run, not the process. */
                std::signal(SIGPIPE, SIG_IGN);
                run_scenario(given->scenario_file, given->options, stdout);
            }};
}

}  // namespace wgs
