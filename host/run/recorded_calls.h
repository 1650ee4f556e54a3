/*
** The calls of a scenario told apart as the recording made them: a call
** starts at a connect, or at a logon on a line where no call of the
** recording is waiting to log on, and ends at its drop, lost or logoff.
** Replayed under other settings a call may not start (its line is still
** held) or may end early (refused, hung up): every later command of it is
** skipped with it, and none reaches another call that holds the line.
*/
#ifndef WGSERVER_RECORDED_CALLS_H
#define WGSERVER_RECORDED_CALLS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "run/scenario.h"

namespace wgs {

class recorded_calls {
public:
    /* Why this command of a call cannot reach it in the replay; nothing
    ** when it can, or when it belongs to no call. */
    std::optional<std::string> why_skipped(const scenario_step& step) const;
    /* After the command ran, or was skipped. */
    void note(const scenario_step& step, bool ran);

private:
    struct call {
        int first_line;              /* identifies it */
        std::string user;            /* empty until its logon */
        std::optional<int> skipped;  /* the line whose skipping lost it */
    };
    /* The line whose open call the command belongs to. */
    std::optional<uint16_t> call_of(const scenario_step& step) const;
    bool held(const call& c, uint16_t channel) const;

    std::map<uint16_t, call> open_;        /* the recording's calls, by line */
    std::map<uint16_t, int> started_;      /* the call the replay started on each line */
};

}  // namespace wgs

#endif
