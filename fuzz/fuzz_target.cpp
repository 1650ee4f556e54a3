#include "fuzz_target.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace fuzz {

namespace {

void remove_scratch_folder();

}  // namespace

const std::filesystem::path& scratch_folder() {
    /* tmpfs where there is one: the data-file target syncs on every write */
    static const std::filesystem::path folder = [] {
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                : std::filesystem::temp_directory_path();
        auto f = base / ("quellan-fuzz-" + std::to_string(getpid()));
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        std::atexit(remove_scratch_folder);
        return f;
    }();
    return folder;
}

namespace {

void remove_scratch_folder() {
    std::error_code ec;
    std::filesystem::remove_all(scratch_folder(), ec);
}

}  // namespace

std::filesystem::path write_scratch(const char* name, std::string_view bytes) {
    const auto file = scratch_folder() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        broken("cannot write the scratch file", file.string());
    return file;
}

std::string read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void require_one_line(std::string_view message) {
    if (message.empty() || message.find('\n') != std::string_view::npos ||
        message.find('\r') != std::string_view::npos)
        broken("a bad-input message is not one line", message);
}

void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace fuzz
