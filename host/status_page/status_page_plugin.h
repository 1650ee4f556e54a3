/*
** The status page as a plug-in of the live host: it follows the board on
** the host thread and publishes a snapshot after each change, and its page
** server answers browsers on threads of its own.
*/
#ifndef WGS_STATUS_PAGE_PLUGIN_H
#define WGS_STATUS_PAGE_PLUGIN_H

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "serve/serve_observer.h"
#include "status_page/page_server.h"
#include "status_page/snapshot_publisher.h"
#include "status_page/board_status.h"

namespace wgs::status {

class status_page_plugin : public serve_observer {
public:
    /* `where` names the board file's line that asked for the page. */
    explicit status_page_plugin(page_settings settings, page_limits limits = {}, std::string where = {});
    ~status_page_plugin() override;

    /* Before the board starts: the host's penalties, which must outlive
    ** the page or see it stopped first. */
    void set_callers(page_callers callers);
    /* Ends the page server; nothing is asked of the callers after it. */
    void stop_serving();

    std::string address() const;

    /* Binds the page's address and serves, before any line is opened, and
    ** tells the transcript where (event `http`). Throws bad_input. */
    void started(const board_start& start) override;
    void event(const wgs::event& e) override;
    void action(const board_action& a) override;
    void changed() override;

private:
    using wall_clock = std::chrono::steady_clock;

    snapshot_publisher publisher_;
    page_server server_;
    std::string where_;
    std::unique_ptr<board_status> status_;
    bool news_ = true;                 /* more than the clock moved since the last snapshot */
    wall_clock::time_point last_published_{};
};

}  // namespace wgs::status

#endif
