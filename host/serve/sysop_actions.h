/*
** What the sysop does to a running board, each action in one place on the
** host thread, whichever front end asks (the control socket; the status
** page's actions call the same). Each one that changes the board is
** audited with who asked and is a `sysop` event of the transcript; one
** that changes what the module sees is told to the plug-ins, so that a
** recording replays it.
**
** Every fault is bad_input with one line, and then nothing was changed.
** The actions on the account store run on its worker, never on the host
** thread, and answer through an action_reply once they are done; a store
** another program holds too long answers that it is busy, with nothing
** changed.
*/
#ifndef WGSERVER_SYSOP_ACTIONS_H
#define WGSERVER_SYSOP_ACTIONS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wgs {

class live_host;
class account_store;
struct board_config;

/* On the host thread, once: the action's answer, or (done false) its fault
** in one line, with nothing changed. */
using action_reply = std::function<void(bool done, const std::string& text)>;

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
    void lock(const std::string& user_id, bool locked, const std::string& by, const action_reply& reply);
    /* The account store and the board file's [limits] again; says what
    ** else changed in the board file, which takes a restart. */
    void reload(const std::string& by, const action_reply& reply);

private:
    void record(const std::string& command, int channel, const std::string& user, const std::string& by,
                const std::string& text);
    uint16_t line_of_the_board(uint16_t channel) const;
    std::string take_limits(const board_config& read);
    /* `work` on the store's worker, then `done` on the host thread for the
    ** answer; a fault of either is the reply's instead. */
    void use_store(std::function<void(account_store&)> work, std::function<std::string()> done,
                   const action_reply& reply);

    live_host& host_;
};

}  // namespace wgs

#endif
