/*
** Running the built wgserver program as a sysop would, and reading what it
** printed.
*/
#ifndef TESTS_WGSERVER_PROCESS_H
#define TESTS_WGSERVER_PROCESS_H

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wgs::testing {

struct finished {
    int status;              /* exit status, or -1 if it did not exit */
    std::string out, err;
    std::vector<nlohmann::json> events() const;   /* the --json transcript */
};

/* With input, standard input reads it from a file; without, it is this
** process's own. With a limit, a program still running then (a live host
** that should have refused to start) is sent SIGTERM and waited for. */
finished run_wgserver(const std::vector<std::string>& args,
                      const std::optional<std::string>& input = std::nullopt,
                      std::optional<std::chrono::seconds> limit = std::nullopt);

std::filesystem::path scenario_path(const std::string& name);
std::filesystem::path fixture_modules_dir();

/* A fresh folder for one test, under the test's temporary directory. */
std::filesystem::path fresh_folder(const std::string& name);

/* Every file below a folder, by relative path, with its bytes. */
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

std::string file_bytes(const std::filesystem::path& file);

}  // namespace wgs::testing

#endif
