/*
** `wgserver model fit`: a traffic model from the board's own history.
*/
#ifndef QUELLAN_FIT_FIT_COMMAND_H
#define QUELLAN_FIT_FIT_COMMAND_H

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace fit {

struct fit_options {
    std::vector<std::filesystem::path> files;          /* recordings, JSON transcripts and event logs, in any mix */
    std::optional<std::filesystem::path> out;          /* else standard output */
    std::optional<std::filesystem::path> board;        /* the board file whose lines and options the model takes */
    std::optional<std::filesystem::path> accounts;     /* for transcripts and event logs: a scenario, or a data folder's account store */
    std::optional<std::filesystem::path> html;         /* a page of the fit, with charts */
    std::filesystem::path modules_dir;
};

/* Throws wgs::bad_input, and writes nothing, for any bad input. */
void run_fit(const fit_options& o, std::FILE* out);

}  // namespace fit

#endif
