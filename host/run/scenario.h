/*
** A scenario: the board it sets up and the commands that then run on it,
** each with the line it came from. Reading one checks the whole file, so
** that a malformed scenario runs nothing.
*/
#ifndef WGSERVER_SCENARIO_H
#define WGSERVER_SCENARIO_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_runtime.h"

namespace wgs {

enum class step_kind {
    load, connect, drop, lost, busy, logon, logoff, status, weight, advance, daily, shutdown,
    /* the sysop's, as a live board recorded them */
    account, account_removed, lift
};

struct scenario_step {
    int line;
    std::string source;          /* the command's words, for messages */
    step_kind kind;
    std::string name;            /* load: the module; logon, logoff, account_removed, lift: the user-ID;
                                    lost: why; busy: the listener */
    uint16_t channel = 0;        /* channel number */
    int32_t value = 0;           /* status word or pinned weight */
    clock_seconds to = 0;        /* the clock when it runs; advance: the target */
    bool channel_named = false;  /* logoff: the line he leaves from was given */
    std::optional<account_setup> account;   /* account: as it is from now on */
};

struct scenario {
    std::string label;           /* the file as its messages name it */
    board_setup setup;           /* all but the data and modules directories */
    std::vector<scenario_step> steps;
};

/* Both throw bad_input naming the label and the line. A relative config
** file is taken from `folder`; `now` is the clock when no clock line sets
** it. */
scenario read_scenario(const std::filesystem::path& file, clock_seconds now);
scenario parse_scenario(std::string_view text, const std::string& label,
                        const std::filesystem::path& folder, clock_seconds now);

}  // namespace wgs

#endif
