/*
** One simulated run: the model's callers on the host runtime, with or
** without the real module library, in virtual time. The clock moves from
** one due call or departure to the next, and the module's timers run in
** between as the host runs them. Nothing of the run is kept but its tally;
** the transcript, when asked for, is written as it happens.
*/
#ifndef QUELLAN_SIM_SIMULATION_H
#define QUELLAN_SIM_SIMULATION_H

#include <filesystem>
#include <ostream>

#include "serve/serve_observer.h"
#include "simulate/board_facts.h"
#include "simulate/run_tally.h"
#include "simulate/traffic_model.h"

namespace sim {

struct run_settings {
    bool with_module = true;
    std::filesystem::path modules_dir;
    std::filesystem::path data_dir;      /* the host's; its files are replaced */
    std::ostream* transcript = nullptr;  /* a line per host event, or nothing */
    /* Told what the callers did, as the live host tells its recorder. */
    wgs::serve_observer* callers = nullptr;
    /* The run's files are its own unless the sysop asks for a live board's. */
    wgs::durability files = wgs::durability::throwaway;
};

/* The clock reading that ends the run: midnight after the last day. */
wgs::clock_seconds run_end(const traffic_model& m);

/* Throws wgs::bad_input for what the host refuses (a bad option, a module
** that will not load, a run past the host's last date). The working
** directory is as it was when this returns. */
run_tally run_simulation(const traffic_model& m, const board_facts& b, const run_settings& s);

}  // namespace sim

#endif
