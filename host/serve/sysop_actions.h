/*
** What the sysop does to a running board, each action in one place on the
** host thread, whichever front end asks (the control socket; the status
** page's actions call the same). Each one that changes the board is
** audited with who asked and is a `sysop` event of the transcript; one
** that changes what the module sees is told to the plug-ins, so that a
** recording replays it.
**
** Every fault is bad_input with one line, and then nothing was changed.
*/
#ifndef WGSERVER_SYSOP_ACTIONS_H
#define WGSERVER_SYSOP_ACTIONS_H

#include <cstdint>
#include <optional>
#include <string>

namespace wgs {

class live_host;

class sysop_actions {
public:
    explicit sysop_actions(live_host& host) : host_(host) {}

    /* A table: line, state, user-ID, keys, on-line time, warned. */
    std::string who() const;
    /* What /status.json shows, one line of JSON. */
    std::string status() const;

    /* The caller is told `text` (or the host's own notice) and his line
    ** closes: for the module he is lost, why "sysop". */
    std::string hang_up(uint16_t channel, const std::optional<std::string>& text, const std::string& by);
    std::string send(uint16_t channel, const std::string& text, const std::string& by);
    std::string broadcast(const std::string& text, const std::string& by);
    /* As `wgserver delay lift`, on the board's own files. */
    std::string lift(const std::string& user_id, const std::string& by);
    /* A locked account cannot log on; a caller on-line stays on. */
    std::string lock(const std::string& user_id, bool locked, const std::string& by);
    /* The account store and the board file's [limits] again; says what
    ** else changed in the board file, which takes a restart. */
    std::string reload(const std::string& by);

private:
    void record(const std::string& command, int channel, const std::string& user, const std::string& by,
                const std::string& text);
    uint16_t line_of_the_board(uint16_t channel) const;

    live_host& host_;
};

}  // namespace wgs

#endif
