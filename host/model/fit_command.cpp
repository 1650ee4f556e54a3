/*
 * Turns recordings, transcripts and event logs into a traffic model, printed or written to a file,
 * with a page of charts if asked. run_fit gathers the files into one fit_inputs, settles the board
 * and its guard options, fits the history and renders the model as text. That text is parsed back
 * before either output is written, and the page is made from the parsed model after a run through
 * the simulator.
 */
#include "model/fit_command.h"

#include <map>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "common/civil_clock.h"
#include "common/scratch_folder.h"
#include "model/fit_page.h"
#include "model/history_fit.h"
#include "model/history_inputs.h"
#include "model/model_text.h"
#include "run/scenario.h"
#include "runtime/file_modes.h"
#include "runtime/option_file.h"
#include "serve/accounts/account_store.h"
#include "serve/board_file.h"
#include "simulate/board_facts.h"
#include "simulate/simulation.h"
#include "simulate/traffic_model.h"

namespace fit {

namespace {

using wgs::bad_input;

/* A data folder's account store, or the accounts of a scenario (such as a
** recording). A store is opened only where one is: the fit makes none. */
std::vector<wgs::account_setup> accounts_of(const std::filesystem::path& given) {
    // With an error code, a path that does not exist is simply not a folder here and goes on to
    // the scenario reader, where the test would otherwise throw.
    std::error_code ec;
    const auto folder = std::filesystem::is_directory(given, ec) ? given
                        : given.filename() == wgs::account_store::file_name ? given.parent_path()
                                                                           : std::filesystem::path();
    if (!folder.empty()) {
        if (!std::filesystem::is_regular_file(folder / wgs::account_store::file_name, ec))
            throw bad_input(fmt::format("{}: expected an account store ({}), found none", given.string(),
                                        wgs::account_store::file_name));
        return wgs::account_store(folder).accounts();
    }
    return wgs::read_scenario(given, wgs::local_now()).setup.accounts;
}

board_seen board_of(const fit_options& o, const fit_inputs& in) {
    // A board file given by option takes the place of whatever board the recordings brought.
    if (o.board) {
        const wgs::board_config b = wgs::read_board_file(*o.board);
        return {b.channels, b.option_file, b.option_overrides, b.daily_at};
    }
    if (!in.board)
        throw bad_input("expected a recording among the files, or --board, to give the board's lines and options");
    board_seen b = *in.board;
    /* The last value given for an option is the one the host took. */
    std::map<int, wgs::option_override> last;
    // Keyed by option number, so option 7 set to 1 and later to 3 leaves one entry, the 3, and the
    // list comes out in rising order of number.
    for (const auto& v : b.overrides) last.insert_or_assign(v.number, v);
    b.overrides.clear();
    for (const auto& [n, v] : last) b.overrides.push_back(v);
    return b;
}

wgs::guard_options guard_of(const board_seen& b, const std::filesystem::path& modules_dir) {
    const auto file = b.option_file ? *b.option_file : modules_dir / "quellans.mcv";
    const auto options = wgs::option_file::load(file);
    // Overrides go on after the file is loaded and before the guard options are read, or the fit
    // would use the file's values in their place.
    for (const auto& v : b.overrides) options->override_option(v.number, v.value, v.source);
    return wgs::read_guard_options(*options);
}

/* A fault leaves the old file whole. */
void write_model(const std::filesystem::path& file, const std::string& text) {
    if (const auto why = wgs::replace_whole_file(file, text))
        throw bad_input(fmt::format("{}: cannot write the model: {}", file.string(), *why));
}

/* The fitted model run with the module on the same board over the
** history's days, to set its busy lines beside the history's. */
pages::html_page page_of(const fit_inputs& in, const history_fit& fitted, const sim::traffic_model& m,
                         const std::filesystem::path& modules_dir) {
    const sim::board_facts b = sim::read_board_facts(m, modules_dir);
    // Lives until the simulation has returned and the page is built, as the run is given this
    // folder for its data.
    const wgs::scratch_folder data;
    sim::run_settings s;
    s.modules_dir = modules_dir;
    s.data_dir = data.path();
    return fit_page(in, fitted, m, b, sim::run_simulation(m, b, s));
}

}  // namespace

void run_fit(const fit_options& o, std::FILE* out) {
    if (o.files.empty()) throw bad_input("model fit: expected one or more recordings or transcripts");
    // Checked ahead of the reading and fitting, so that a page path that will not do is refused
    // before that work.
    if (o.html) pages::check_page_file(*o.html);
    std::optional<std::vector<wgs::account_setup>> accounts;
    if (o.accounts) accounts = accounts_of(*o.accounts);

    fit_inputs in;
    for (const auto& f : o.files) {
        // The order matters: what is neither JSON nor an event log is taken for a recording, so
        // that reader comes last.
        if (looks_like_json(f)) {
            if (!accounts)
                throw bad_input(fmt::format("{}: a JSON transcript holds no accounts or keys: give --accounts", f.string()));
            read_json_transcript(f, *accounts, in);
        } else if (looks_like_event_log(f)) {
            if (!accounts)
                throw bad_input(fmt::format("{}: the module's event log names user-IDs only: give --accounts", f.string()));
            read_event_log(f, *accounts, in);
        } else {
            read_recording(f, o.modules_dir, in);
        }
    }
    if (in.calls.calls.empty() && !in.calls.logged.empty())
        throw bad_input("model fit: the module's event log records no log-on, so it cannot give the rates alone: give a "
                        "recording or a JSON transcript of the board as well");
    const board_seen board = board_of(o, in);
    const history_fit fitted = fit_history(in.calls, guard_of(board, o.modules_dir));
    const std::string text = model_text(in, board, fitted);
    /* What is written must be a model the simulator takes. */
    const sim::traffic_model m = sim::traffic_model_of(toml::parse(text), "the fitted model", o.modules_dir);
    // The page comes first, as it needs the simulation; should that throw, no model has been
    // written.
    if (o.html) pages::write_page(*o.html, page_of(in, fitted, m, o.modules_dir));
    if (o.out) write_model(*o.out, text);
    else std::fputs(text.c_str(), out);
}

}  // namespace fit
