/*
** Running a scenario on the runtime: the board is set up, the modules are
** loaded and the commands run in order, each event printed as it happens.
*/
#ifndef WGSERVER_SCENARIO_RUNNER_H
#define WGSERVER_SCENARIO_RUNNER_H

#include <cstdio>
#include <filesystem>
#include <vector>

#include "run/scenario.h"
#include "runtime/host_runtime.h"

namespace wgs {

struct run_options {
    std::filesystem::path data_dir;
    std::filesystem::path modules_dir;
    bool json = false;
    /* What if: option overrides applied after the scenario's own. With any,
    ** a caller's command that the new settings made impossible (a log-on
    ** at a line now busy, the log-off of a caller now gone) is reported as
    ** skipped and the run goes on. */
    std::vector<option_override> what_if;
};

/* Throws bad_input naming the scenario and, once it runs, the line that
** could not be carried out; what ran before stays printed. */
void run_scenario(const std::filesystem::path& file, const run_options& options, std::FILE* out);

/* One command on the runtime the host program started; bad_input when the
** runtime refuses it. */
void perform_step(const scenario_step& step);

}  // namespace wgs

#endif
