/*
** The files a history is read from, each into the one history: a
** recording (`serve --record`, `simulate --record`), replayed with the
** module so that its refusals and bumps are known, or a JSON transcript
** (`--json` of `serve` or `run`), whose accounts come from elsewhere.
*/
#ifndef QUELLAN_FIT_HISTORY_INPUTS_H
#define QUELLAN_FIT_HISTORY_INPUTS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/call_history.h"
#include "runtime/host_runtime.h"

namespace fit {

/* What the model takes of the board the history was made on. */
struct board_seen {
    std::vector<uint16_t> channels;
    std::optional<std::filesystem::path> option_file;
    std::vector<wgs::option_override> overrides;
    std::optional<int> daily_at;
};

/* Which file gave what, for the model's comments. */
struct input_note {
    std::string file;
    std::string kind;
    uint64_t calls = 0;
    double days = 0;
    std::string gave;       /* instead of the calls, for a file that gives none */
};

struct fit_inputs {
    history calls;
    std::optional<board_seen> board;     /* the last recording's */
    std::vector<input_note> notes;
};

/* Each throws bad_input naming the file and, where there is one, the line. */
void read_recording(const std::filesystem::path& file, const std::filesystem::path& modules_dir, fit_inputs& in);
void read_json_transcript(const std::filesystem::path& file, const std::vector<wgs::account_setup>& accounts,
                          fit_inputs& in);
/* The module's event log, into the history's logged entries only. */
void read_event_log(const std::filesystem::path& file, const std::vector<wgs::account_setup>& accounts, fit_inputs& in);

/* Whether the file's first line is a JSON object, as a transcript's is. */
bool looks_like_json(const std::filesystem::path& file);
/* Whether the file's first line that is not blank is one the module's
** event log writes. */
bool looks_like_event_log(const std::filesystem::path& file);

/* The board's clock at "MM/DD/YY" and "HH:MM:SS", as the host writes them;
** two-digit years from 80 are the 1900s. None for a date that is not real. */
std::optional<wgs::clock_seconds> board_clock_of(const std::string& date, const std::string& time);

}  // namespace fit

#endif
