#include "common/scratch_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "runtime/host_runtime.h"

namespace wgs {

namespace {

/* $TMPDIR when set, else a memory file system when there is one. The host
** syncs every write of its keyed files, which on a disk would cost a long
** run more than the run itself. */
std::filesystem::path scratch_root() {
    std::error_code ec;
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

}  // namespace

scratch_folder::scratch_folder() {
    std::string name = (scratch_root() / "wgserver-scratch-XXXXXX").string();
    if (!mkdtemp(name.data()))
        throw bad_input(fmt::format("{}: cannot make a temporary data folder: {}", name, std::strerror(errno)));
    path_ = name;
}

scratch_folder::~scratch_folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace wgs
