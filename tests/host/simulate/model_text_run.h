/* A traffic model given as TOML text, run on the shipped module library in
** a scratch data folder of its own. */
#ifndef TESTS_SIMULATE_MODEL_TEXT_RUN_H
#define TESTS_SIMULATE_MODEL_TEXT_RUN_H

#include <string>

#include "simulate/run_tally.h"

namespace sim::testing {

run_tally run_model_text(const std::string& text, bool with_module);

}  // namespace sim::testing

#endif
