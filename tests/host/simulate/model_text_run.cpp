/*
 * Runs a simulation on a model given as text and returns its tally, so that a test needs no model
 * file.
 */
#include "model_text_run.h"

#include "simulate/board_facts.h"
#include "simulate/simulation.h"
#include "simulate/traffic_model.h"
#include "tests/module/support/scratch_dir.h"

namespace sim::testing {

run_tally run_model_text(const std::string& text, bool with_module) {
    const traffic_model m = traffic_model_of(toml::parse(text), "model.toml", ".");
    const board_facts b = read_board_facts(m, SHIPPED_MODULES_DIR);
    run_settings s;
    s.with_module = with_module;
    s.modules_dir = SHIPPED_MODULES_DIR;
    // Stays in scope until the run has returned, since data_dir points to it.
    const qtest::scratch_dir scratch;
    s.data_dir = scratch.path();
    return run_simulation(m, b, s);
}

}  // namespace sim::testing
