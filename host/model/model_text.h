/*
** The fitted model as a traffic model file, in the simulator's own form,
** with what each figure rests on in its comments.
*/
#ifndef QUELLAN_FIT_MODEL_TEXT_H
#define QUELLAN_FIT_MODEL_TEXT_H

#include <string>

#include "model/history_fit.h"
#include "model/history_inputs.h"

namespace fit {

std::string model_text(const fit_inputs& in, const board_seen& board, const history_fit& f);

}  // namespace fit

#endif
