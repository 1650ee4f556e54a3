/*
** The files a step is about to make, for a step that must leave nothing
** behind when it fails: those missing when the guard is made are removed
** again when it goes, unless the step kept them. A folder is removed only
** when it is empty, so list what goes in it before it.
*/
#ifndef WGS_NEW_FILES_GUARD_H
#define WGS_NEW_FILES_GUARD_H

#include <filesystem>
#include <vector>

namespace wgs {

class new_files_guard {
public:
    explicit new_files_guard(const std::vector<std::filesystem::path>& files);
    ~new_files_guard();
    new_files_guard(const new_files_guard&) = delete;
    new_files_guard& operator=(const new_files_guard&) = delete;

    /* The step went through: what it made stays. */
    void keep() { missing_.clear(); }

private:
    std::vector<std::filesystem::path> missing_;
};

/* A SQLite database and the files SQLite makes beside it. */
std::vector<std::filesystem::path> database_files(const std::filesystem::path& database);

}  // namespace wgs

#endif
