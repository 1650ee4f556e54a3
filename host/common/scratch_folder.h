/*
** A folder of a run's own, made empty and removed with everything in it
** when the object goes: for the host's files of a run whose files nobody
** keeps (a simulation, a check of an option file).
*/
#ifndef WGSERVER_SCRATCH_FOLDER_H
#define WGSERVER_SCRATCH_FOLDER_H

#include <filesystem>

namespace wgs {

class scratch_folder {
public:
    /* Throws bad_input when no folder can be made. */
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace wgs

#endif
