/*
** Files and folders a host program names on its command line or in its
** own files, with one wording for each fault wherever it is met.
*/
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "runtime/file_modes.h"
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

namespace {

/* Each missing folder on the way is made with the host's folder mode;
** folders that are there are left as they are. */
void make_own_folders(const std::filesystem::path& whole, std::error_code& ec) {
    std::vector<std::filesystem::path> missing;
    for (auto p = whole; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        if (std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found) break;
        ec.clear();
        missing.push_back(p);
    }
    if (ec) return;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), own_folder_mode) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return;
        }
}

}  // namespace

std::filesystem::path make_data_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    auto whole = std::filesystem::absolute(dir, ec);
    if (!ec) make_own_folders(whole, ec);
    if (!ec && !std::filesystem::is_directory(whole, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw bad_input(fmt::format("{}: cannot create the data folder: {}", dir.string(), ec.message()));
    return whole;
}

}  // namespace wgs
