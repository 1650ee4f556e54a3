/*
 * Reads the module's event log into the history as warnings, bumps and refused log-ons, each with
 * its moment, account and kind. looks_like_event_log judges a file by its first line with text;
 * read_event_log then goes through the file from the top, matching lines against the patterns that
 * lines() holds. A line that fits no pattern, a date that is not real or an unknown user-ID stops
 * the reading with bad_input.
 */
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "model/history_inputs.h"

namespace fit {

namespace {

using wgs::bad_input;

/* Each line names its moment last; the start block's window lines name
** the window's, not the moment written, and say nothing of the callers.
** Compiled at the first log read, not at every start of the program. */
struct log_lines {
    // Groups 1 to 4 are the user-ID, the words for what happened, the date and the time;
    // read_event_log picks them by number.
    const std::regex entry{R"(^(\S+) (warned by Quellan of disconnect|disconnected by Quellan|)"
                           R"(log-on attempt delayed by Quellan) - Date: (\S+) Time: (\S+)\.$)"};
    const std::regex start{R"(^Start of Orvimax Quellan log file - Date: (\S+) Time: (\S+)\.$)"};
    const std::regex window{R"(^Orvimax Quellan goes (in)?active - Date: \S+ Time: \S+\.$)"};
};

const log_lines& lines() {
    static const log_lines forms;
    return forms;
}

// Takes words that the entry pattern has matched, so what begins in neither of these ways is a
// refusal.
logged_kind kind_of(const std::string& words) {
    return words.starts_with("warned") ? logged_kind::warning
           : words.starts_with("disconnected") ? logged_kind::bump
                                               : logged_kind::refusal;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

struct tally {
    uint64_t warnings = 0, bumps = 0, refusals = 0;
};

std::string plural(uint64_t n, const char* one, const char* many) { return fmt::format("{} {}", n, n == 1 ? one : many); }

}  // namespace

bool looks_like_event_log(const std::filesystem::path& file) {
    // A file that cannot be opened yields no lines and so gives false, leaving the caller to try
    // it as something else.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!blank(line))
            return std::regex_match(line, lines().start) || std::regex_match(line, lines().entry) ||
                   std::regex_match(line, lines().window);
    return false;
}

/* Who the log names comes with the accounts; it gives no calls, so its
** time is kept apart from the calls' time. */
void read_event_log(const std::filesystem::path& file, const std::vector<wgs::account_setup>& accounts, fit_inputs& in) {
    std::ifstream text(file, std::ios::binary);
    if (!text) throw bad_input(fmt::format("{}: cannot read", file.string()));
    const std::map<std::string, int> index = index_accounts(in.calls, accounts);
    history& h = in.calls;
    // Reversed limits let the first dated line set both; if still reversed after the loop, they
    // show that no start line or entry was read.
    wgs::clock_seconds from = INT64_MAX, until = INT64_MIN;
    tally counted;
    std::string line;
    std::smatch m;
    for (int n = 1; std::getline(text, line); n++) {
        if (blank(line) || std::regex_match(line, lines().window)) continue;
        const bool entry = std::regex_match(line, m, lines().entry);
        if (!entry && !std::regex_match(line, m, lines().start))
            throw bad_input(fmt::format("{}:{}: expected a line of the module's event log, found \"{}\"", file.string(), n,
                                        line.substr(0, 60)));
        // The start line has no user-ID or words before its date, so the date is group 1 and not
        // 3; the time is the next group in both.
        const size_t date = entry ? 3 : 1;
        const auto at = board_clock_of(m[date].str(), m[date + 1].str());
        if (!at)
            throw bad_input(fmt::format("{}:{}: expected a real date MM/DD/YY and time HH:MM:SS, found {} {}", file.string(),
                                        n, m[date].str(), m[date + 1].str()));
        from = std::min(from, *at);
        until = std::max(until, *at);
        // A start line widens the time the log covers, though it records nothing about a caller.
        if (!entry) continue;
        const auto who = index.find(m[1].str());
        if (who == index.end())
            throw bad_input(fmt::format("{}:{}: the log names {}, but the accounts given hold no such user-ID", file.string(),
                                        n, m[1].str()));
        const logged_kind kind = kind_of(m[2].str());
        h.logged.push_back({*at, who->second, kind});
        (kind == logged_kind::warning ? counted.warnings : kind == logged_kind::bump ? counted.bumps : counted.refusals)++;
    }
    if (from > until) throw bad_input(fmt::format("{}: expected the module's event log, found no entries", file.string()));
    // Several logs widen one shared span, while the note below keeps this log's own: 129600
    // seconds come to 1.5 days.
    h.logged_from = std::min(h.logged_from, from);
    h.logged_until = std::max(h.logged_until, until);
    in.notes.push_back({file.string(), "the module's event log", 0, double(until - from) / 86400,
                        fmt::format("{}, {} and {}", plural(counted.warnings, "warning", "warnings"), plural(counted.bumps, "bump", "bumps"),
                                    plural(counted.refusals, "refused log-on", "refused log-ons"))});
}

}  // namespace fit
