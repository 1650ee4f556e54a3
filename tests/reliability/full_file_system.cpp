#include "full_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace wgs::testing {

full_file_system::full_file_system(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0;
}

full_file_system::~full_file_system() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void full_file_system::fill() const {
    const int fd = open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error("cannot make the filler file");
    const std::vector<char> block(4096, 'f');
    /* In blocks, then byte by byte for what a block does not fit in;
    ** bounded, as the file system holds 256 KiB. */
    bool full = false;
    for (size_t size : {block.size(), size_t{1}}) {
        full = false;
        for (int n = 0; n < 1 << 20 && !full; n++)
            full = write(fd, block.data(), size) < 0 && errno == ENOSPC;
    }
    close(fd);
    if (!full) throw std::runtime_error("the filler file stopped short of a full file system");
}

}  // namespace wgs::testing
