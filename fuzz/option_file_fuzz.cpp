/*
** An option/message file of random bytes, read as the module reads it at
** start-up: opened through the host, then every option of the module's
** table through the host's readers. The input may carry one override after
** a NUL byte (its first byte picks the option, the rest is the TOML value),
** as a scenario's option line gives one.
**
** The same bytes are read as a module description file too, whose name
** the host reads with the same TOML reader.
**
** Every fault must come out as bad_input with a one-line message naming
** the file; anything else escaping is a fault of the host.
*/
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "frame/module_state.h"
#include "frame/options.h"
#include "runtime/host_runtime.h"
#include "runtime/option_file.h"
#include "runtime/runtime_state.h"

namespace {

/* A board keeps every file it opened, and the texts handed out, for its
** life, so a new one is started every so many runs; more often, its start
** (the account file written anew) would cost more than the reading. */
constexpr int runs_per_board = 256;

wgs::board_setup board_for(const std::filesystem::path& option_file) {
    wgs::board_setup setup;
    setup.channel_numbers = {1};
    setup.start = 1705341600;   /* 2024-01-15 18:00:00 */
    setup.data_dir = fuzz::scratch_folder() / "data";
    setup.modules_dir = fuzz::scratch_folder();
    setup.config_file = option_file;
    return setup;
}

void require_named(const wgs::bad_input& e, const std::filesystem::path& file) {
    fuzz::require_one_line(e.what());
    if (std::string_view(e.what()).find(file.filename().string()) == std::string_view::npos)
        fuzz::broken("a bad file does not name itself", e.what());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const auto file = fuzz::write_scratch("quellans.mcv", input.substr(0, nul));
    try {
        if (runs++ % runs_per_board == 0) wgs::host_start(board_for(file), [](const wgs::event&) {});
        state.config = open_config("quellans.mcv");
        /* As open_config applies a board's override, right after the load. */
        if (nul != std::string_view::npos && nul + 1 < input.size())
            state.config->options->override_option(static_cast<unsigned char>(input[nul + 1]) % 40,
                                                   input.substr(nul + 2), "");
        read_key_options();
        read_remaining_options();
    } catch (const wgs::bad_input& e) {
        require_named(e, file);
    }
    try {
        (void)wgs::read_module_description(file);
    } catch (const wgs::bad_input& e) {
        require_named(e, file);
    }
    return 0;
}
