/*
** A folder (or a file) as a start found it, put back when the start is
** refused: what the start made is removed (the folder too, when the start
** made it), and a file it changed gets its bytes, mode and times back. A file too big
** to keep a copy of is only cut back to its old length, which undoes an
** append. Whatever holds the folder's files open must close them first.
*/
#ifndef WGS_AS_FOUND_GUARD_H
#define WGS_AS_FOUND_GUARD_H

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace wgs {

class as_found_guard {
public:
    /* An absolute path: a start may change the working directory. */
    explicit as_found_guard(const std::filesystem::path& folder);
    ~as_found_guard();
    as_found_guard(const as_found_guard&) = delete;
    as_found_guard& operator=(const as_found_guard&) = delete;

    /* The start went through: the folder stays as it now is. */
    void keep() { kept_ = true; }

private:
    struct entry {
        std::filesystem::path path;
        struct stat status;
        std::optional<std::string> bytes;   /* regular files small enough */
    };
    void put_back() const;
    void remove_made() const;

    std::filesystem::path folder_;
    bool existed_ = false;
    bool kept_ = false;
    std::vector<entry> found_;
};

}  // namespace wgs

#endif
