/*
** The SSH line's host keys: made at the first start in the data directory,
** or named by the board file. A key file that grants anything to group or
** others, or that holds no private key, stops the board before any line
** opens.
*/
#ifndef WGSERVER_SSH_HOST_KEYS_H
#define WGSERVER_SSH_HOST_KEYS_H

#include <filesystem>
#include <string>
#include <vector>

namespace wgs {

/* The files the board makes when the board file names none. */
std::vector<std::filesystem::path> default_host_key_files(const std::filesystem::path& data_dir);

/* Makes each default key that is missing (mode 0600, whatever the umask). */
void make_missing_host_keys(const std::filesystem::path& data_dir);

/* bad_input "FILE: ..." unless the file is the owner's alone and a private key. */
void check_host_key_file(const std::filesystem::path& file);

/* "256 SHA256:... FILE (ED25519)", as the sysop's key tools print it. */
std::string host_key_fingerprint(const std::filesystem::path& file);

}  // namespace wgs

#endif
