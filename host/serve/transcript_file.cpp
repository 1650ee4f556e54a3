/*
 * Remembers at construction which regular file the stream writes to, and on reopen() puts a
 * freshly opened file of that name under the same descriptor number, so the FILE pointer stays
 * good.
 */
#include "serve/transcript_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "runtime/file_modes.h"

namespace wgs {

transcript_file::transcript_file(std::FILE* out) : out_(out) {
    struct stat st {};
    if (::fstat(fileno(out), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::error_code ec;
    const auto named = std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", fileno(out)), ec);
    if (!ec && named.is_absolute()) file_ = named;
}

std::optional<std::string> transcript_file::reopen() {
    if (!file_) return std::nullopt;
    // Text still buffered belongs to the old file, so it goes out before dup2 swaps the
    // descriptor.
    std::fflush(out_);
    const int fd = open_own_file(*file_, O_APPEND | O_CREAT);
    if (fd < 0) return fmt::format("{}: {}", file_->string(), std::strerror(errno));
    const bool moved = ::dup2(fd, fileno(out_)) >= 0;
    // Saved now, because close() may change errno.
    const int why = errno;
    ::close(fd);
    if (!moved) return fmt::format("{}: {}", file_->string(), std::strerror(why));
    return std::nullopt;
}

}  // namespace wgs
