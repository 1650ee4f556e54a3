/*
** A scenario file of random bytes. Reading it either gives a scenario the
** runner can trust, or bad_input with one line that starts with the file
** and the line. A scenario read whole must keep its promises: the clock
** never runs backwards from step to step, and every channel a step names
** is one the channels line declared.
*/
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "run/scenario.h"

namespace {

const char* const label = "fuzz.scn";
constexpr wgs::clock_seconds now = 1705341600;   /* 2024-01-15 18:00:00 */

bool names_a_channel(wgs::step_kind k) {
    using wgs::step_kind;
    return k == step_kind::connect || k == step_kind::drop || k == step_kind::logon || k == step_kind::status ||
           k == step_kind::weight;
}

/* A config line may name this file, as a sysop's scenario names his. */
const std::filesystem::path& scenario_folder() {
    static const std::filesystem::path folder = [] {
        fuzz::write_scratch("quellans.mcv", "[options]\n15 = 1\n");
        return fuzz::scratch_folder();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const wgs::scenario s = wgs::parse_scenario(text, label, scenario_folder(), now);
        const auto& channels = s.setup.channel_numbers;
        wgs::clock_seconds clock = s.setup.start;
        for (const auto& step : s.steps) {
            if (step.to < clock)
                fuzz::broken("the clock runs backwards at", step.source);
            clock = step.to;
            if (names_a_channel(step.kind) && std::find(channels.begin(), channels.end(), step.channel) == channels.end())
                fuzz::broken("a step names an undeclared channel", step.source);
        }
    } catch (const wgs::bad_input& e) {
        fuzz::require_one_line(e.what());
        if (!std::string_view(e.what()).starts_with(std::string(label) + ":"))
            fuzz::broken("a scenario fault does not name the file", e.what());
    }
    return 0;
}
