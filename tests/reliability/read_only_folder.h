/*
** A folder nobody may add to or remove from while a read_only_folder
** lives. Root writes through permission bits, so the folder is made
** immutable where the file system allows it, which stops root too.
*/
#ifndef TESTS_RELIABILITY_READ_ONLY_FOLDER_H
#define TESTS_RELIABILITY_READ_ONLY_FOLDER_H

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace wgs::testing {

class read_only_folder {
public:
    explicit read_only_folder(const std::filesystem::path& folder) : folder_(folder) {
        if (set_immutable(true)) {
            how_ = immutable;
        } else if (geteuid() != 0) {
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
            how_ = permissions;
        }
    }
    ~read_only_folder() {
        if (how_ == immutable) set_immutable(false);
        if (how_ == permissions)
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
    }
    bool made() const { return how_ != none; }

private:
    bool set_immutable(bool on) {
        const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }

    std::filesystem::path folder_;
    enum { none, immutable, permissions } how_ = none;
};

}  // namespace wgs::testing

#endif
