/*
** The modes of what the host makes, whatever the umask: its data folder is
** open to the sysop's group for reading, every file in it is readable by
** that group at most, and the account store, which holds password hashes,
** is the host's alone. A stricter umask makes them stricter still.
*/
#ifndef WGS_FILE_MODES_H
#define WGS_FILE_MODES_H

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wgs {

constexpr mode_t own_folder_mode = 0750;
constexpr mode_t own_file_mode = 0640;
constexpr mode_t secret_file_mode = 0600;

/* std::fopen's open in a C mode ("r", "w", "a", each with "+" and "b"),
** a file it makes taking MODE. nullptr with errno set when it fails or
** the C mode is none of these. */
std::FILE* open_own_stream(const std::filesystem::path& file, std::string_view c_mode, mode_t mode = own_file_mode);

/* A file descriptor for writing, opened with FLAGS (O_CLOEXEC and O_WRONLY
** are added), a file it makes taking MODE; -1 with errno when it fails. */
int open_own_file(const std::filesystem::path& file, int flags, mode_t mode = own_file_mode);

/* An empty FILE with MODE when it is missing, for a library that would make
** it with a mode of its own (SQLite takes the existing file's mode for the
** files it makes beside it). Nothing when it is there; errno's text when
** it cannot be made. */
std::optional<std::string> make_missing_file(const std::filesystem::path& file, mode_t mode);

/* TEXT as the whole of FILE, or FILE as it was: written beside it in a
** file made anew with MODE, synced, then renamed over it, so
** that a reader never sees half of it, a crash at any moment leaves the old
** content or the new, and a fault leaves nothing beside it. errno's text,
** or the rename's, when it cannot be. */
std::optional<std::string> replace_whole_file(const std::filesystem::path& file, std::string_view text,
                                              mode_t mode = own_file_mode);

/* The file's mode bits when its group or others may read or write it. */
std::optional<mode_t> open_to_others(const std::filesystem::path& file);

}  // namespace wgs

#endif
