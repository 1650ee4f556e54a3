/*
** One caller's side of the telnet protocol, by libtelnet: the bytes from
** the network become lines, the host's text becomes telnet bytes. Whatever
** the bytes, it holds at most one line and libtelnet's bounded buffers.
**
** A line ends at CR LF, CR NUL, LF or a lone CR. A line longer than the
** host takes is cut: the bytes past it are dropped up to its end. Backspace
** and DEL take back the byte before them, for a client that sends each key
** as it is typed.
*/
#ifndef WGSERVER_TELNET_PEER_H
#define WGSERVER_TELNET_PEER_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace wgs {

class telnet_peer {
public:
    struct handlers {
        std::function<void(std::string_view)> send;   /* bytes for the network */
        std::function<void(std::string_view)> line;   /* a whole line, without its end */
        std::function<void()> fault;                  /* the peer broke the protocol beyond repair */
    };
    telnet_peer(size_t longest_line, handlers h);
    ~telnet_peer();
    telnet_peer(const telnet_peer&) = delete;
    telnet_peer& operator=(const telnet_peer&) = delete;

    void receive(const char* bytes, size_t size);
    /* "\n" goes out as CR LF, IAC doubled, every other byte as it stands. */
    void send_text(std::string_view text);
    /* The host echoes (it does not): the client stops echoing, for a password. */
    void echo_off();
    void echo_on();

private:
    static void on_event(telnet_t*, telnet_event_t* ev, void* self);
    void take(const char* bytes, size_t size);

    telnet_t* telnet_;
    handlers handlers_;
    size_t longest_;
    std::string line_;
    bool after_cr_ = false;
    bool cut_ = false;
};

}  // namespace wgs

#endif
