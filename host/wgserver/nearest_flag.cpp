/*
 * Finds the long flag closest to a mistyped one, by edit distance. nearest_flag_hint goes down to
 * the innermost parsed subcommand, then compares the word with the flags of that command and of
 * its parents. The first word with a close match settles the hint; an empty string means there is
 * none.
 */
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "wgserver/command.h"

namespace wgs {

namespace {

/* Letters put in, left out or changed to turn one word into the other. */
size_t slips_between(std::string_view a, std::string_view b) {
    // One row of the distance table is enough: row[j] compares the letters of a so far with the
    // first j of b.
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), size_t(0));
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column's diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

constexpr size_t most_slips = 2;

}  // namespace

std::string nearest_flag_hint(const CLI::App& app, const std::vector<std::string>& unexpected) {
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    for (const auto& word : unexpected) {
        if (!word.starts_with("--")) continue;
        const std::string_view typed = std::string_view(word).substr(2, word.find('=') - 2);
        std::string best;
        // One above the limit, so the strict comparison admits at most two slips and a tie keeps
        // the innermost command's flag.
        size_t fewest = most_slips + 1;
        for (const CLI::App* c = command; c; c = c->get_parent())
            for (const CLI::Option* o : c->get_options())
                for (const auto& name : o->get_lnames())
                    if (const size_t n = slips_between(typed, name); n < fewest) {
                        fewest = n;
                        best = name;
                    }
        if (!best.empty() && best != typed) return fmt::format(" (did you mean --{}?)", best);
    }
    return {};
}

}  // namespace wgs
