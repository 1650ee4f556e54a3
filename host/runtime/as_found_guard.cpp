/*
 * Records a path when constructed and, unless keep() is called first, restores it from the
 * destructor. The top path is recorded first, then the entries under it in the order the directory
 * walk meets them, folders before their contents. Restoring leans on that order: additions are
 * removed, then the list is walked backwards to repair contents, times and modes. Failed file
 * calls are passed over, so one entry that cannot be restored does not stop the rest.
 */
#include "runtime/as_found_guard.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <unistd.h>

namespace wgs {

namespace {

/* Bigger files (a long audit trail) are only ever appended to by a start. */
constexpr off_t largest_copy = 16 << 20;

// Nothing for a file that cannot be read; an empty file gives an empty string instead.
std::optional<std::string> bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return;
    size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0) break;
        put += size_t(n);
    }
    ::close(fd);
}

void put_times_and_mode(const std::filesystem::path& file, const struct stat& was) {
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
    // chmod follows a link and would change its target's mode.
    if (!S_ISLNK(was.st_mode)) ::chmod(file.c_str(), was.st_mode & 07777);
}

}  // namespace

as_found_guard::as_found_guard(const std::filesystem::path& folder) : folder_(folder) {
    struct stat top;
    existed_ = ::lstat(folder.c_str(), &top) == 0;
    if (!existed_) return;
    found_.push_back({folder, top, std::nullopt});
    if (S_ISREG(top.st_mode) && top.st_size <= largest_copy) found_.back().bytes = bytes_of(folder);
    if (!S_ISDIR(top.st_mode)) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        entry e{it->path(), {}, std::nullopt};
        if (::lstat(e.path.c_str(), &e.status) != 0) continue;
        if (S_ISREG(e.status.st_mode) && e.status.st_size <= largest_copy) e.bytes = bytes_of(e.path);
        found_.push_back(std::move(e));
    }
}

as_found_guard::~as_found_guard() {
    if (!kept_) put_back();
}

void as_found_guard::put_back() const {
    std::error_code ec;
    if (!existed_) {
        std::filesystem::remove_all(folder_, ec);
        return;
    }
    // Before the loop below, as a removal changes the times of the folder it is made in.
    if (S_ISDIR(found_.front().status.st_mode)) remove_made();
    /* Deepest first, so that a folder's times are put back after its files. */
    for (auto e = found_.rbegin(); e != found_.rend(); ++e) {
        struct stat now;
        if (::lstat(e->path.c_str(), &now) != 0) continue;
        if (S_ISREG(e->status.st_mode) && S_ISREG(now.st_mode)) {
            // Without a copy only growth is undone: a file of 20,000,000 bytes now at 20,000,300
            // loses the last 300.
            if (e->bytes) {
                if (bytes_of(e->path) != e->bytes) write_bytes(e->path, *e->bytes);
            } else if (now.st_size > e->status.st_size) {
                ::truncate(e->path.c_str(), e->status.st_size);
            }
        }
        // Last for each entry, since reading and writing it above move its times.
        put_times_and_mode(e->path, e->status);
    }
}

void as_found_guard::remove_made() const {
    std::set<std::filesystem::path> known;
    for (const auto& e : found_) known.insert(e.path);
    // Gathered first and removed after the walk, so the iterator never stands on a deleted entry.
    std::vector<std::filesystem::path> made;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (!known.contains(it->path())) {
            made.push_back(it->path());
            // A new folder is removed whole, so its contents need no listing.
            if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
        }
    for (const auto& p : made) std::filesystem::remove_all(p, ec);
}

}  // namespace wgs
