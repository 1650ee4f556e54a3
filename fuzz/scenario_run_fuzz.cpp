/*
** A scenario of random bytes run whole, as `wgserver run` runs it, on the
** real module library. Whatever the commands, the run ends, or stops with
** bad_input naming the file; the host and the module never crash.
**
** Skipped: scenarios that move the clock by more than a day (polls run
** every few seconds of virtual time, so a long wait is long work, not a
** fault), and those whose event log or report could land outside the
** scratch folder (an option naming a path, or an option file of their own).
** Each run starts on an empty data directory, so that a crash depends on
** its input alone.
*/
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "run/scenario.h"
#include "run/scenario_runner.h"

namespace {

constexpr wgs::clock_seconds now = 1705341600;   /* 2024-01-15 18:00:00 */
constexpr wgs::clock_seconds longest_run = 86400;

std::FILE* transcript_sink() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

/* The folder of the scenario file, with the module's files for a config line. */
void put_module_files() {
    static const bool put = [] {
        const std::filesystem::path shipped = QUELLAN_MODULES_DIR;
        for (const char* name : {"quellans.mcv", "QUELLANS.MDF"})
            std::filesystem::copy_file(shipped / name, fuzz::scratch_folder() / name,
                                       std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)put;
}

bool writes_outside(const wgs::scenario& s) {
    if (s.setup.config_file && *s.setup.config_file != fuzz::scratch_folder() / "quellans.mcv") return true;
    for (const auto& o : s.setup.option_overrides)
        if ((o.number == 28 || o.number == 29) && o.value.find('/') != std::string::npos) return true;
    return false;
}

bool worth_running(std::string_view text) {
    try {
        const wgs::scenario s = wgs::parse_scenario(text, "run.scn", fuzz::scratch_folder(), now);
        return !writes_outside(s) && (s.steps.empty() || s.steps.back().to - s.setup.start <= longest_run);
    } catch (const wgs::bad_input&) {
        return true;   /* the run must refuse it as well, before it runs */
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    put_module_files();
    if (!worth_running(text)) return -1;   /* not worth keeping in the corpus */
    const auto file = fuzz::write_scratch("run.scn", text);
    const auto data_dir = fuzz::scratch_folder() / "data";
    std::filesystem::remove_all(data_dir);
    try {
        wgs::run_scenario(file, {data_dir, QUELLAN_MODULES_DIR, false, {}}, transcript_sink());
    } catch (const wgs::bad_input& e) {
        fuzz::require_one_line(e.what());
        if (!std::string_view(e.what()).starts_with(file.string() + ":"))
            fuzz::broken("a run fault does not name the scenario", e.what());
    }
    return 0;
}
