/*
** One caller's side of the telnet protocol, by libtelnet: the bytes from
** the network become lines (line_editor), the host's text becomes telnet
** bytes. Whatever the bytes, it holds at most one line and libtelnet's
** bounded buffers. A subnegotiation longer than libtelnet's buffer is
** dropped up to its end, never taken as typed text.
*/
#ifndef WGSERVER_TELNET_PEER_H
#define WGSERVER_TELNET_PEER_H

#include <cstddef>
#include <string_view>

#include "serve/caller_peer.h"
#include "serve/line_editor.h"

struct telnet_t;
union telnet_event_t;

namespace wgs {

class telnet_peer : public caller_peer {
public:
    telnet_peer(size_t longest_line, handlers h);
    ~telnet_peer() override;
    telnet_peer(const telnet_peer&) = delete;
    telnet_peer& operator=(const telnet_peer&) = delete;

    void receive(const char* bytes, size_t size) override;
    void longest_next_line(size_t longest) override { lines_.longest_next_line(longest); }
    std::string_view typed() const override { return lines_.typed(); }
    /* "\n" goes out as CR LF, IAC doubled, every other byte as it stands. */
    void send_text(std::string_view text) override;
    /* The host echoes (it does not): the client stops echoing, for a password. */
    void echo_off() override;
    void echo_on() override;

private:
    static void on_event(telnet_t*, telnet_event_t* ev, void* self);

    telnet_t* telnet_;
    handlers handlers_;
    line_editor lines_;
    bool in_long_subnegotiation_ = false;
};

}  // namespace wgs

#endif
