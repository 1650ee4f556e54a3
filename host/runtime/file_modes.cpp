/*
 * Opens, creates and replaces files through POSIX calls, so that a new file gets the mode passed
 * in, less the umask, where std::fopen would ask for 0666. The functions share no state and throw
 * nothing of their own for a failed system call: the two openers leave the reason in errno, the
 * other writers return it as text, and there an empty optional means success.
 */
#include "runtime/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wgs {

namespace {

/* open(2)'s flags for a C mode; -1 for a mode that is none of fopen's. */
int open_flags(std::string_view c_mode) {
    std::string m;
    // The "b" is dropped wherever it stands, so "rb+" and "r+b" both become "r+"; POSIX streams
    // make no difference between text and binary.
    for (char c : c_mode)
        if (c != 'b') m += c;
    if (m == "r") return O_RDONLY;
    if (m == "r+") return O_RDWR;
    if (m == "w") return O_WRONLY | O_CREAT | O_TRUNC;
    if (m == "w+") return O_RDWR | O_CREAT | O_TRUNC;
    if (m == "a") return O_WRONLY | O_CREAT | O_APPEND;
    if (m == "a+") return O_RDWR | O_CREAT | O_APPEND;
    return -1;
}

}  // namespace

std::FILE* open_own_stream(const std::filesystem::path& file, std::string_view c_mode, mode_t mode) {
    const int flags = open_flags(c_mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, std::string(c_mode).c_str());
    if (!f) {
        // close() may set errno itself, so fdopen's reason is put back for the caller.
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    return f;
}

// MODE counts only when FLAGS has O_CREAT; without it a missing file is an error.
int open_own_file(const std::filesystem::path& file, int flags, mode_t mode) {
    return ::open(file.c_str(), flags | O_WRONLY | O_CLOEXEC, mode);
}

std::optional<std::string> make_missing_file(const std::filesystem::path& file, mode_t mode) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    // O_EXCL leaves the check and the creation to one system call, so a file another process makes
    // first counts as there, its content and mode untouched.
    if (errno == EEXIST) return std::nullopt;
    return std::string(std::strerror(errno));
}

std::optional<std::string> replace_whole_file(const std::filesystem::path& file, std::string_view text, mode_t mode) {
    const std::filesystem::path part = file.string() + ".part";
    std::error_code ec;
    /* A part an earlier fault left may have another mode. */
    std::filesystem::remove(part, ec);
    const auto fault = [&](std::string why) {
        std::filesystem::remove(part, ec);
        return std::optional<std::string>(std::move(why));
    };
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::string(std::strerror(errno));
    for (size_t done = 0; done < text.size();) {
        // write() may take less than it is given: if 4096 of 10000 bytes go, the next turn starts
        // at 4096 with 5904 left. An interrupted call wrote nothing and is repeated from the same
        // place.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int why = errno;
            ::close(fd);
            return fault(std::strerror(why));
        }
        done += size_t(n);
    }
    /* On the disk before the rename, so that a crash cannot leave FILE empty. */
    if (::fsync(fd) != 0) {
        const int why = errno;
        ::close(fd);
        return fault(std::strerror(why));
    }
    // close() can still report a failed write, so it is checked while FILE has its old content.
    if (::close(fd) != 0) return fault(std::strerror(errno));
    std::filesystem::rename(part, file, ec);
    if (ec) return fault(ec.message());
    /* The rename itself is on the disk once its folder is. */
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    // A bare file name has no parent path, so "." is synced. A failure here is not reported, as
    // FILE already has the new content.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<mode_t> open_to_others(const std::filesystem::path& file) {
    struct stat s;
    // Any bit for group or others counts, execute too: 0640 is returned, 0600 gives nothing. A
    // file that cannot be examined also gives nothing.
    if (::stat(file.c_str(), &s) != 0 || (s.st_mode & 077) == 0) return std::nullopt;
    return s.st_mode & 07777;
}

}  // namespace wgs
