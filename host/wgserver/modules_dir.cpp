/*
** The module directory, found from where this wgserver is: beside an
** installed one at the path the install rules give, beside the build's at
** the build tree's. Only the relative paths are built in, so an install under
** any prefix, or a package unpacked anywhere, finds its modules.
*/
#include <system_error>

#include "wgserver/command.h"

namespace wgs {

std::filesystem::path default_modules_dir() {
    std::error_code ec;
    /* Unreadable (no /proc): an empty path, so the relative paths are tried
    ** from the working directory and --modules is left to say it. */
    const auto here = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    const auto installed = (here / WGSERVER_INSTALLED_MODULES_DIR).lexically_normal();
    if (std::filesystem::is_directory(installed, ec))
        return installed;
    return (here / WGSERVER_BUILT_MODULES_DIR).lexically_normal();
}

}  // namespace wgs
