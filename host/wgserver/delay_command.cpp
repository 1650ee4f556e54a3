/*
** `wgserver delay list` and `wgserver delay lift UID`: the callers the
** module delays after a bump, and forgiving one.
*/
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "common/scenario_values.h"
#include "wgserver/command.h"
#include "delays/delay_records.h"

namespace wgs {

namespace {

/* "YYYY-MM-DD HH:MM:SS" for a board on a virtual clock; else the wall clock. */
clock_seconds moment(const std::optional<std::string>& at) {
    // Without --at the delays are reckoned from local time.
    if (!at) return local_now();
    const auto blank = at->find(' ');
    // Split at the first blank: "2024-01-02 10:00:00" gives "2024-01-02" and "10:00:00". A word
    // with no blank becomes nullopt and is refused below like an impossible date.
    const auto t = blank == std::string::npos ? std::nullopt
                                              : date_time_of(std::string_view(*at).substr(0, blank),
                                                             std::string_view(*at).substr(blank + 1));
    if (!t)
        throw bad_input(fmt::format("--at: expected a date and time YYYY-MM-DD HH:MM:SS in {}..{}, found \"{}\"",
                                    first_year, last_year, *at));
    return *t;
}

}  // namespace

command add_delay_command(CLI::App& app) {
    struct words {
        delay_board board{"wgserver-data", default_modules_dir()};
        std::string user_id;
        std::optional<std::string> at;
    };
    // Parsing fills this after the function has returned, and the callback reads it later still,
    // so both share ownership.
    auto given = std::make_shared<words>();
    auto* delay = app.add_subcommand("delay", "the callers delayed after a bump, and lifting a delay");
    // None is allowed too, so that a bare "delay" reaches the callback and is told which commands
    // there are.
    delay->require_subcommand(0, 1);
    delay->allow_extras();   /* an unknown word is answered as at the top */
    auto* list = delay->add_subcommand("list", "list the bumped callers: delayed until when, or free since when");
    auto* lift = delay->add_subcommand("lift", "remove a caller's record, so that he may call again at once");
    lift->add_option("UID", given->user_id, "the caller's user-ID")->required();
    // Both subcommands write to the same fields, which cannot clash because at most one of them is
    // accepted.
    for (auto* c : {list, lift}) {
        c->add_option("--data", given->board.data_dir, "the data directory")->capture_default_str();
        c->add_option("--modules", given->board.modules_dir, "where the shipped option file is")->capture_default_str();
        c->add_option("--at", given->at, "the board's clock, YYYY-MM-DD HH:MM:SS, instead of the wall clock");
    }
    return {delay, [given, delay, list, lift] {
                // With true, words left over inside list or lift are gathered as well: "delay list
                // foo" is refused here for "foo", since allow_extras kept the parser from doing
                // it.
                const auto extra = delay->remaining(true);
                if (!extra.empty() && (*list || *lift))
                    throw bad_input(fmt::format("wgserver: The following argument was not expected: {} (see wgserver "
                                                "delay --help)",
                                                extra.front()));
                // moment runs before the listing or lifting starts, so a bad --at stops the
                // command first. With neither subcommand, "delay lst" is answered with "lst" as
                // the word found, and a bare "delay" with none.
                if (*list) list_delays(given->board, moment(given->at), stdout);
                else if (*lift) lift_delay_in_folder(given->board, given->user_id, moment(given->at), stdout);
                else throw bad_input(unknown_command(*delay, delay->remaining().empty() ? "" : delay->remaining().front()));
            }};
}

}  // namespace wgs
