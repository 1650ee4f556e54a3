/*
** What the simulator needs to know of the board's settings to tell the
** sysop what happened: the guarded range and busy threshold, and where
** each group of callers stands with the module's keys. Read from the same
** option file, with the same overrides, that the host gives the module.
*/
#ifndef QUELLAN_SIM_BOARD_FACTS_H
#define QUELLAN_SIM_BOARD_FACTS_H

#include <filesystem>
#include <string>
#include <vector>

#include "common/guard_options.h"
#include "simulate/traffic_model.h"

namespace sim {

struct group_standing {
    int category = -1;          /* the first category key held; -1 for none */
    std::string category_key;   /* its text */
    bool exempt = false;
    bool watcher = false;
    bool counted = false;       /* the module counts his events */
};

struct board_facts : wgs::guard_options {
    std::filesystem::path option_file;
    std::vector<group_standing> groups;   /* as the model's groups */
};

/* The model's option file, else the shipped one in `modules_dir`. Throws
** wgs::bad_input for a file or option the host would refuse. */
board_facts read_board_facts(const traffic_model& m, const std::filesystem::path& modules_dir);

}  // namespace sim

#endif
