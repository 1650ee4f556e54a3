/*
** A small tmpfs mounted on a folder for as long as a full_file_system
** lives. Mounting takes privilege; made() says whether it was mounted.
*/
#ifndef TESTS_RELIABILITY_FULL_FILE_SYSTEM_H
#define TESTS_RELIABILITY_FULL_FILE_SYSTEM_H

#include <filesystem>

namespace wgs::testing {

class full_file_system {
public:
    explicit full_file_system(const std::filesystem::path& folder);
    ~full_file_system();
    full_file_system(const full_file_system&) = delete;
    full_file_system& operator=(const full_file_system&) = delete;

    bool made() const { return mounted_; }
    /* Takes up every byte left with a file of its own, "filler". */
    void fill() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace wgs::testing

#endif
