/*
** What every fuzz target shares: the libFuzzer entry point, a scratch
** folder for inputs that must be files, and the one way a target reports a
** broken promise (an abort, which both libFuzzer and the replay catch).
*/
#ifndef FUZZ_TARGET_H
#define FUZZ_TARGET_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

/* A folder of this process's own, made at the first call. */
const std::filesystem::path& scratch_folder();

/* Writes the bytes to a file in the scratch folder, replacing it. */
std::filesystem::path write_scratch(const char* name, std::string_view bytes);
std::string read_whole(const std::filesystem::path& file);

/* The journal, log and log index SQLite may make beside a data file. */
void remove_side_files(const std::filesystem::path& file);
bool has_side_files(const std::filesystem::path& file);

/* A bad-input message is what the host prints as its one line. */
void require_one_line(std::string_view message);

[[noreturn]] void broken(const char* what, std::string_view detail);

}  // namespace fuzz

#endif
