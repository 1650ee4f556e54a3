/*
** Puts the working directory back when it goes, which host_start moves into
** the board's data directory: for a driver that runs a board and then goes
** on with paths the sysop gave relative to where he was.
*/
#ifndef WGSERVER_WORKING_DIRECTORY_KEPT_H
#define WGSERVER_WORKING_DIRECTORY_KEPT_H

#include <filesystem>
#include <system_error>

namespace wgs {

struct working_directory_kept {
    std::filesystem::path was = std::filesystem::current_path();
    ~working_directory_kept() {
        std::error_code ec;
        std::filesystem::current_path(was, ec);
    }
};

}  // namespace wgs

#endif
