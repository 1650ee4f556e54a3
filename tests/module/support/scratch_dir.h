/* A temporary folder for one test, with the module's shipped files at hand. */
#ifndef QUELLANS_TEST_SCRATCH_DIR_H
#define QUELLANS_TEST_SCRATCH_DIR_H

#include <filesystem>
#include <optional>
#include <string>

namespace qtest {

/* Made fresh under the system's temporary folder; removed with everything
** in it when the object goes. */
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/* config/NAME of the source tree: the shipped option and description files. */
std::filesystem::path shipped_file(const std::string& name);

/* The whole content of a file, or nothing when there is no such file. */
std::optional<std::string> read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

}  // namespace qtest

#endif
