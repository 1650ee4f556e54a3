/*
** The transcript's stream, and when it is a file (standard output sent to
** one), that file opened again by its name: after a log rotation moved it
** away, the transcript goes on in a new file of that name.
*/
#ifndef WGSERVER_TRANSCRIPT_FILE_H
#define WGSERVER_TRANSCRIPT_FILE_H

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace wgs {

class transcript_file {
public:
    explicit transcript_file(std::FILE* out);

    std::FILE* stream() const { return out_; }
    /* Nothing to do for a terminal or a pipe; why it failed, if it did
    ** (the transcript then goes on where it was). */
    std::optional<std::string> reopen();

private:
    std::FILE* out_;
    std::optional<std::filesystem::path> file_;
};

}  // namespace wgs

#endif
