/*
 * Turns the simulator's printed summary and the module's report file back into tables that tests
 * can compare number by number. Both readers split the text into lines and pass each row to one
 * parser, which takes a one-word label and eleven counts.
 */
#include "simulate_run.h"

#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "wgserver_process.h"

namespace sim::testing {

namespace {

/* The label, then eleven counts; the summary adds a total, which is left. */
bool read_row(const std::string& line, std::string& label, slot_row& counts) {
    std::istringstream words(line);
    if (!(words >> label)) return false;
    for (uint64_t& n : counts)
        if (!(words >> n)) return false;
    return true;
}

}  // namespace

std::filesystem::path model_path(const std::string& name) { return wgs::testing::scenario_path(name); }

group_summary summary_of(const std::string& summary, const std::string& group) {
    group_summary out;
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line) && line.rfind("Group " + group + ":", 0) != 0) {}
    out.heading = line;
    // When no heading matches, getline clears the line before it fails at the end of newline-ended
    // text, so an empty line means a missing group.
    EXPECT_FALSE(line.empty()) << "no block for group " << group;
    std::getline(lines, line);   /* the slot labels */
    std::string label;
    slot_row counts;
    while (std::getline(lines, line) && read_row(line, label, counts)) out.rows[label] = counts;
    return out;
}

std::map<std::string, std::map<std::string, slot_row>> last_report(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(wgs::testing::file_bytes(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A table takes 13 lines: the title is the second, and ten rows start at the fourth. The last
    // four tables are thus the last 52 lines; in a file of 104 they start at 52, 65, 78 and 91.
    // With fewer than 52 lines the unsigned start wraps past the end and the map stays empty.
    const size_t block = 13, blocks = 4;
    EXPECT_GE(lines.size(), block * blocks);
    std::map<std::string, std::map<std::string, slot_row>> tables;
    for (size_t start = lines.size() - block * blocks; start < lines.size(); start += block) {
        const std::string& title = lines[start + 1];
        const std::string name = title.substr(title.rfind(' ') + 1);
        for (size_t r = start + 3; r < start + block; r++) {
            std::string key;
            slot_row counts;
            EXPECT_TRUE(read_row(lines[r], key, counts)) << lines[r];
            tables[name][key] = counts;
        }
    }
    return tables;
}

}  // namespace sim::testing
