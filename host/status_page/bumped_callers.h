/*
** The callers the module keeps waiting: its bumped-user file, read as the
** host reads any keyed file, with the delay each record still has to run.
*/
#ifndef WGS_BUMPED_CALLERS_H
#define WGS_BUMPED_CALLERS_H

#include <filesystem>
#include <memory>
#include <vector>

#include "runtime/keyed_file.h"
#include "status_page/board_snapshot.h"

namespace wgs::status {

class bumped_callers {
public:
    explicit bumped_callers(std::filesystem::path file) : path_(std::move(file)) {}

    /* Those whose delay of `delay_seconds` is not over at `now`, soonest
    ** free first. No file yet: none. A record that names no real moment is
    ** passed over, as a file the page cannot read is. */
    std::vector<delayed_caller> waiting(clock_seconds now, int delay_seconds);

private:
    std::filesystem::path path_;
    std::unique_ptr<keyed_file> file_;
};

}  // namespace wgs::status

#endif
