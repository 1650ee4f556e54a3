#include "runtime/new_files_guard.h"

#include <system_error>

namespace wgs {

new_files_guard::new_files_guard(const std::vector<std::filesystem::path>& files) {
    for (const auto& f : files) {
        std::error_code ec;
        /* Only a file known to be missing: one that could not be looked at
        ** may be there. */
        if (std::filesystem::symlink_status(f, ec).type() == std::filesystem::file_type::not_found)
            missing_.push_back(f);
    }
}

new_files_guard::~new_files_guard() {
    for (const auto& f : missing_) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
    }
}

std::vector<std::filesystem::path> database_files(const std::filesystem::path& database) {
    std::vector<std::filesystem::path> files{database};
    for (const char* beside : {"-wal", "-shm", "-journal"}) files.emplace_back(database.string() + beside);
    return files;
}

}  // namespace wgs
