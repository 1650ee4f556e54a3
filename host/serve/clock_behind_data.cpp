/*
 * Refuses a board clock that is earlier than the last entry in the data folder's audit.log.
 * last_line() fetches that entry, newest_audit_time() reads the time at its start, and
 * refuse_a_clock_behind_its_data() compares and throws bad_input. A file that cannot be opened, or
 * a last line without a readable time, counts as no entry and the clock passes.
 */
#include "serve/clock_behind_data.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "common/scenario_values.h"

namespace wgs {

namespace {

/* An entry is one short line; this much of the file's end holds the last. */
constexpr std::streamoff tail_bytes = 8192;

std::string last_line(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > tail_bytes ? size - tail_bytes : 0;
    in.seekg(from);
    std::string tail(size_t(size - from), '\0');
    in.read(tail.data(), std::streamsize(tail.size()));
    // Cut to what was really read, as zero bytes left at the end would hide the final newline from
    // the loop below.
    tail.resize(size_t(in.gcount()));
    while (!tail.empty() && tail.back() == '\n') tail.pop_back();
    const auto nl = tail.rfind('\n');
    return nl == std::string::npos ? tail : tail.substr(nl + 1);
}

}  // namespace

std::optional<clock_seconds> newest_audit_time(const std::filesystem::path& data_dir, clock_seconds near) {
    const std::string line = last_line(data_dir / "audit.log");
    int month = 0, day = 0, yy = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %2d also takes a single digit, so six fields are not enough: the full stamp is 8 + 1 + 8 =
    // 17 characters, which %n counts.
    if (std::sscanf(line.c_str(), "%2d/%2d/%2d %2d:%2d:%2d%n", &month, &day, &yy, &hour, &minute, &second, &used) !=
            6 ||
        used != 17)
        return std::nullopt;
    /* The trail writes two digits of the year: of the centuries the host's
    ** dates span, the one nearest the board's clock. */
    std::optional<clock_seconds> best;
    // With the clock in 2001, year 99 becomes 1999, 2 years off, rather than 2099.
    for (const int century : {1900, 2000, 2100}) {
        const auto t = clock_of({century + yy, month, day, hour, minute, second});
        if (t && (!best || std::llabs(*t - near) < std::llabs(*best - near))) best = t;
    }
    return best;
}

void refuse_a_clock_behind_its_data(const std::string& label, clock_seconds clock,
                                    const std::filesystem::path& data_dir) {
    const auto newest = newest_audit_time(data_dir, clock);
    // Equal times pass.
    if (!newest || *newest <= clock) return;
    throw bad_input(fmt::format("{}: clock: expected a time no earlier than the newest entry of {}, {}, found {}; "
                                "give --data a fresh folder, or leave out clock to run on the real time",
                                label, (data_dir / "audit.log").string(), date_time_text(*newest),
                                date_time_text(clock)));
}

}  // namespace wgs
