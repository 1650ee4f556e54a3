/*
** A data directory that cannot be written at start: one clear line, exit
** status 2, nothing in it changed or added. Root writes through permission
** bits, so the folder is made immutable instead, which stops root too; a
** data directory below a regular file needs no privilege at all.
*/
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "quellans_board.h"

namespace wgs::testing {
namespace {

/* A folder nobody may add to or remove from while this lives. */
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

struct start_case {
    const char* name;
    std::function<void(const std::filesystem::path& data)> prepare;
    bool names_the_folder;   /* else the file it could not open */
    const char* says;
};

TEST(ReadOnlyDataDir, StartStopsWithOneClearLineAndLeavesEverythingAsItWas) {
    const start_case cases[] = {
        {"empty", [](const std::filesystem::path& data) { std::filesystem::create_directories(data); },
         true, ": cannot write audit.log there"},
        {"after an evening", fill_data_dir, false, "accounts.dat: cannot open for reading and writing: "},
    };
    const auto folder = fresh_folder("read-only");
    const auto scenario = write_scenario(folder, "evening.scn", std::string(board_header) + "load QUELLANS\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = folder / c.name;
        c.prepare(data);
        const auto before = snapshot(data);
        finished done;
        {
            read_only_folder locked(data);
            if (!locked.made()) GTEST_SKIP() << "this file system can make no folder read-only for this user";
            done = run_quellans(scenario, data);
        }
        EXPECT_EQ(done.status, 2);
        EXPECT_TRUE(one_line(done.err)) << done.err;
        const std::string named = c.names_the_folder ? data.string() : "";
        EXPECT_TRUE(done.err.starts_with(scenario.string() + ": " + named + c.says)) << done.err;
        EXPECT_EQ(snapshot(data), before);
    }
}

TEST(ReadOnlyDataDir, DataDirectoryBelowAFileIsRefusedByName) {
    const auto folder = fresh_folder("below-a-file");
    const auto scenario = write_scenario(folder, "evening.scn", std::string(board_header) + "load QUELLANS\n");
    write_scenario(folder, "plain", "a file, not a folder\n");
    const auto data = folder / "plain" / "data";

    const auto done = run_quellans(scenario, data);
    EXPECT_EQ(done.status, 2);
    EXPECT_TRUE(one_line(done.err)) << done.err;
    EXPECT_EQ(done.err, data.string() + ": cannot create the data folder: Not a directory\n");
    EXPECT_EQ(file_bytes(folder / "plain"), "a file, not a folder\n");
}

}  // namespace
}  // namespace wgs::testing
