/*
** `wgserver model fit FILE...`: a traffic model fitted to what the board
** recorded.
*/
#include <memory>

#include <fmt/format.h>

#include "model/fit_command.h"
#include "runtime/host_runtime.h"
#include "wgserver/command.h"

namespace wgs {

command add_model_command(CLI::App& app) {
    // The options write into this during parsing and the callback reads it afterwards, so it has
    // to outlive this function.
    auto given = std::make_shared<fit::fit_options>();
    // Set before --modules is bound, because capture_default_str copies the value of that moment
    // into the help text.
    given->modules_dir = default_modules_dir();
    auto* model = app.add_subcommand("model", "traffic models from the board's own history");
    // Zero is accepted so that a bare "model" gets as far as the callback, which names the
    // commands it expects.
    model->require_subcommand(0, 1);
    model->allow_extras();   /* an unknown word is answered as at the top */
    // The required FILE below belongs to fit, so it is demanded when fit is given and does not get
    // in the way of the answer to an unknown word.
    auto* fit = model->add_subcommand("fit", "fit a traffic model to recordings and transcripts of the board");
    fit->add_option("FILE", given->files, "recordings (serve --record, simulate --record), JSON transcripts (--json) and the module's event log")
        ->required();
    fit->add_option("--out", given->out, "write the model to this file (default: standard output)");
    fit->add_option("--board", given->board, "the board file whose lines and options the model takes");
    fit->add_option("--accounts", given->accounts,
                    "for JSON transcripts and event logs: a data folder with the account store, or a scenario with account lines");
    fit->add_option("--html", given->html,
                    "also write the fit as a page, with charts, beside a simulation of the fitted model");
    fit->add_option("--modules", given->modules_dir, "where QUELLANS.DLL and its files are")->capture_default_str();
    return {model, [given, model, fit] {
                // Includes what fit itself left over, which allow_extras let through the parser;
                // with fit given, the first such word is refused before any fitting.
                const auto extra = model->remaining(true);
                if (!extra.empty() && *fit)
                    throw bad_input(fmt::format("wgserver: The following argument was not expected: {} (see wgserver "
                                                "model --help)",
                                                extra.front()));
                if (!*fit) throw bad_input(unknown_command(*model, model->remaining().empty() ? "" : model->remaining().front()));
                fit::run_fit(*given, stdout);
            }};
}

}  // namespace wgs
