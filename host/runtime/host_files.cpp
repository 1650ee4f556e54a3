/*
** Files and folders a host program names on its command line or in its
** own files, with one wording for each fault wherever it is met.
*/
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "runtime/host_runtime.h"

namespace wgs {

std::string read_file(const std::filesystem::path& file) {
    auto refuse = [&](int why) { throw bad_input(fmt::format("{}: cannot read: {}", file.string(), std::strerror(why))); };
    std::ifstream in(file, std::ios::binary);
    if (!in) refuse(errno);
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) refuse(EISDIR);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) refuse(errno);
    return bytes;
}

std::filesystem::path make_data_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    auto whole = std::filesystem::absolute(dir, ec);
    if (!ec) std::filesystem::create_directories(whole, ec);
    if (!ec && !std::filesystem::is_directory(whole, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw bad_input(fmt::format("{}: cannot create the data folder: {}", dir.string(), ec.message()));
    return whole;
}

}  // namespace wgs
