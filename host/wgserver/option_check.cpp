/*
 * Starts the module once on a one-line board in a scratch folder and judges the option file by the
 * outcome. The file is the one requested or the one find_module_file picks. A notice heard before
 * shutdown ends means failure; otherwise the success line is printed.
 */
#include "wgserver/option_check.h"

#include <string>

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "common/scratch_folder.h"
#include "runtime/host_runtime.h"

namespace wgs {

namespace {

const char* const module_name = "QUELLANS";
const char* const option_file_name = "quellans.mcv";

}  // namespace

void check_option_file(const check_request& request, std::FILE* out) {
    const scratch_folder scratch;
    board_setup setup;
    setup.channel_numbers = {1};
    setup.start = local_now();
    setup.data_dir = scratch.path();
    setup.text_files_in_data_dir = true;
    // Made absolute before host_start, since the host works in its data directory, where relative
    // paths would lead elsewhere.
    setup.edited_dir = std::filesystem::absolute(request.data_dir);
    setup.modules_dir = std::filesystem::absolute(request.modules_dir);
    setup.config_file = request.file ? std::filesystem::absolute(*request.file) : find_module_file(setup, option_file_name);
    if (!setup.config_file)
        throw bad_input(fmt::format("{}: not found in the data folder {} nor in the modules folder {}", option_file_name,
                                    setup.edited_dir.string(), setup.modules_dir.string()));
    const std::string file = setup.config_file->string();
    std::string inert;
    // The last notice wins, and inert stays empty when there was none.
    setup.notice = [&](const std::string& line) { inert = line; };

    host_start(setup, [](const event&) {});
    host_load(module_name);
    host_shutdown();
    if (!inert.empty()) throw bad_input(fmt::format("{}: {}", file, inert));
    fmt::print(out, "{}: {} starts with these settings\n", file, module_name);
}

}  // namespace wgs
