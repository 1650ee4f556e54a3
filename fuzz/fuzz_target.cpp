#include "fuzz_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "runtime/new_files_guard.h"

namespace fuzz {

namespace {

void remove_scratch_folder();

/* QUELLAN_FUZZ_SCRATCH names the folder to make it in; else tmpfs where
** there is one, since the data-file targets sync on every write. */
std::filesystem::path scratch_base() {
    if (const char* base = std::getenv("QUELLAN_FUZZ_SCRATCH")) return base;
    if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

}  // namespace

const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        auto f = scratch_base() / ("quellan-fuzz-" + std::to_string(getpid()));
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        return f;
    }();
    /* Registered once the folder is made, so it runs before the folder goes. */
    static const int removed_at_exit = std::atexit(remove_scratch_folder);
    (void)removed_at_exit;
    return folder;
}

namespace {

void remove_scratch_folder() {
    std::error_code ec;
    std::filesystem::remove_all(scratch_folder(), ec);
}

}  // namespace

/* Plain system calls rather than streams: the data-file targets write and
** read back a file on every run, and a stream's buffers cost more than the
** bytes do under the sanitizers. */
std::filesystem::path write_scratch(const char* name, std::string_view bytes) {
    const auto file = scratch_folder() / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        written = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written)
        broken("cannot write the scratch file", file.string());
    return file;
}

std::string read_whole(const std::filesystem::path& file) {
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[16384];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(fd);
    return bytes;
}

void remove_side_files(const std::filesystem::path& file) {
    std::error_code ec;
    for (const auto& f : wgs::database_files(file))
        if (f != file) std::filesystem::remove(f, ec);
}

bool has_side_files(const std::filesystem::path& file) {
    std::error_code ec;
    for (const auto& f : wgs::database_files(file))
        if (f != file && std::filesystem::exists(f, ec)) return true;
    return false;
}

void require_one_line(std::string_view message) {
    if (message.empty() || message.find('\n') != std::string_view::npos ||
        message.find('\r') != std::string_view::npos)
        broken("a bad-input message is not one line", message);
}

void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace fuzz
