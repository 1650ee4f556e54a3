/*
** The board as the sysop sees it: the transcript's events followed on the
** host thread and, asked, put together with the lines as they now stand.
** The status page publishes it; the control socket answers with it.
*/
#ifndef WGS_BOARD_STATUS_H
#define WGS_BOARD_STATUS_H

#include <optional>

#include "runtime/host_runtime.h"
#include "status_page/board_snapshot.h"
#include "status_page/status_tracker.h"

namespace wgs::status {

class board_status {
public:
    /* `so_far`: the day's counts before this start. */
    explicit board_status(const board_setup& setup, day_counts so_far = {});

    void note(const wgs::event& e);
    /* The board now (host_clock, host_board_view). */
    board_snapshot snapshot();
    const day_counts& today() const { return tracker_.today(); }

private:
    void read_guard();

    board_setup setup_;
    status_tracker tracker_;
};

}  // namespace wgs::status

#endif
