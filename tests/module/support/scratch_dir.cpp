/*
 * Makes and removes a test's temporary folder and moves whole files in and out in binary mode, so
 * line ends stay as they are.
 */
#include "tests/module/support/scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qtest {

scratch_dir::scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quellan-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    // With an error code, remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path shipped_file(const std::string& name) {
    return std::filesystem::path(QUELLAN_SOURCE_DIR) / "module" / "config" / name;
}

std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qtest
