/*
** The evening as a scenario: the board's setup, then what its callers did,
** each at the second it happened, in the words `wgserver run` reads. Replayed
** on the same files, the module makes the same calls in the same order.
**
** Each line goes out in one write as it happens, so a host killed at any
** moment leaves a scenario that runs up to its last line. No password or
** hash is ever written: the host never gives one to its plug-ins.
*/
#ifndef WGSERVER_EVENING_RECORDER_H
#define WGSERVER_EVENING_RECORDER_H

#include <filesystem>
#include <string>

#include "serve/serve_observer.h"

namespace wgs {

class evening_recorder : public serve_observer {
public:
    /* Makes the file anew; bad_input when it cannot be written. `maker`
    ** heads the recording: who recorded it. */
    explicit evening_recorder(const std::filesystem::path& file, std::string maker = "A live evening, recorded by wgserver serve");
    ~evening_recorder() override;
    evening_recorder(const evening_recorder&) = delete;
    evening_recorder& operator=(const evening_recorder&) = delete;

    void started(const board_start& start) override;
    void action(const board_action& a) override;

private:
    void write_line(const std::string& line);
    void move_clock_to(clock_seconds t);

    std::filesystem::path file_;
    std::string maker_;
    int fd_ = -1;
    clock_seconds written_at_ = 0;   /* the clock as the scenario has it so far */
    bool failed_ = false;
};

/* The setup lines a scenario needs to set up this board, after a comment
** naming its maker. */
std::string scenario_setup_text(const board_start& start, const std::string& maker);

}  // namespace wgs

#endif
