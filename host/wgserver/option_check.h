/*
** `wgserver check`: an option/message file checked by the module's own
** start-up, run on a board of its own in a scratch folder, so that the
** sysop's data folder is never written.
*/
#ifndef WGSERVER_OPTION_CHECK_H
#define WGSERVER_OPTION_CHECK_H

#include <cstdio>
#include <filesystem>
#include <optional>

namespace wgs {

struct check_request {
    std::optional<std::filesystem::path> file;   /* else the one the host would load */
    std::filesystem::path data_dir;               /* where the sysop's edited copies are */
    std::filesystem::path modules_dir;
};

/* Prints the verdict on a file the module starts with. Throws bad_input,
** naming the file, when the module would not start with it, or would start
** inert. */
void check_option_file(const check_request& request, std::FILE* out);

}  // namespace wgs

#endif
