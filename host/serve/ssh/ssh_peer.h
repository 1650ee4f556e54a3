/*
** The caller's side of an SSH session channel: its bytes become lines, the
** host's text goes out with CR LF. With a terminal (a pty request) the
** caller's client leaves echoing to the host, so the host echoes what it
** takes into a line, as a terminal would.
*/
#ifndef WGSERVER_SSH_PEER_H
#define WGSERVER_SSH_PEER_H

#include <functional>

#include "serve/caller_peer.h"
#include "serve/line_editor.h"

namespace wgs {

class ssh_peer : public caller_peer {
public:
    /* `terminal`: whether the caller asked for one, as it is at each byte. */
    ssh_peer(size_t longest_line, handlers h, std::function<bool()> terminal);

    void receive(const char* bytes, size_t size) override;
    void longest_next_line(size_t longest) override { lines_.longest_next_line(longest); }
    std::string_view typed() const override { return lines_.typed(); }
    void send_text(std::string_view text) override;
    void echo_off() override { echo_ = false; }
    void echo_on() override { echo_ = true; }

private:
    handlers handlers_;
    std::function<bool()> terminal_;
    bool echo_ = true;
    line_editor lines_;
};

}  // namespace wgs

#endif
