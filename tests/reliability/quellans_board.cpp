/*
 * Builds the fixtures the reliability tests start from: scenario text, option files, databases and
 * data directories. The text pieces are joined by the caller and written to disk, then handed by
 * path to a wgserver process, whose status and output come back for the caller to judge. Helpers
 * that cannot set up their fixture throw, so a test does not go on with half of one.
 */
#include "quellans_board.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <sqlite3.h>

namespace wgs::testing {

const char* const board_header =
    "clock 2024-01-15 18:00:00\n"
    "channels 1-3\n"
    "account ALICE keys DEMO\n"
    "account BOB keys GUEST\n"
    "account CAROL keys MEMBER\n";

const char* const busy_options =
    "option 15 0\n"
    "option 16 20\n"
    "option 17 1\n"
    "option 18 3\n"
    "option 19 10\n";

std::filesystem::path write_scenario(const std::filesystem::path& folder, const std::string& name,
                                     std::string_view text) {
    const auto file = folder / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may fail to reach the file only here, so the stream is tested after the flush.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

finished run_quellans(const std::filesystem::path& scenario, const std::filesystem::path& data) {
    return run_wgserver({"run", scenario.string(), "--data", data.string(), "--modules", QUELLAN_MODULES_DIR});
}

void fill_data_dir(const std::filesystem::path& data) {
    // A sibling of the data directory, "data1-evening" for "data1", keeps the scenario out of
    // snapshots of the data.
    const auto folder = data.parent_path() / (data.filename().string() + "-evening");
    std::filesystem::create_directories(folder);
    const auto evening = write_scenario(folder, "evening.scn",
                                        std::string(board_header) + busy_options +
                                            "load QUELLANS\n"
                                            "logon ALICE 1\nlogon BOB 2\nlogon CAROL 3\n"
                                            "wait 40\nlogoff BOB\ndaily\n");
    const auto done = run_quellans(evening, data);
    // A clean exit is not enough: callers rely on ALICE's bump, due at 18:00:30 (poll at 20 s, 10
    // s of warning), within the 40 s wait.
    if (done.status != 0 || done.out.find(" hangup ") == std::string::npos)
        throw std::runtime_error("the evening did not bump: " + done.err);
}

std::string edited_options(std::string_view from, std::string_view to) {
    std::string text = file_bytes(std::filesystem::path(QUELLAN_SOURCE_DIR) / "module" / "config" / "quellans.mcv");
    const auto at = text.find(fmt::format("\n{}\n", from));
    if (at == std::string::npos)
        throw std::runtime_error("the shipped option file has no line " + std::string(from));
    // The newline before the line stays and its own goes, so an empty TO leaves no blank line.
    text.replace(at + 1, from.size() + 1, to.empty() ? std::string() : std::string(to) + "\n");
    return text;
}

void make_database(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    char* err = nullptr;
    const bool made = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
    // Copied before the free and the close, which end the life of either message; a failed open
    // sets no err.
    const std::string why = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    sqlite3_close(db);
    if (!made)
        throw std::runtime_error("cannot make " + file.string() + ": " + why);
}

bool one_line(const std::string& text) {
    return text.size() > 1 && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

}  // namespace wgs::testing
