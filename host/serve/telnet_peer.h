/*
** One caller's side of the telnet protocol, by libtelnet: the bytes from
** the network become lines, the host's text becomes telnet bytes. Whatever
** the bytes, it holds at most one line and libtelnet's bounded buffers.
**
** A line ends at CR LF, CR NUL, LF or a lone CR. A line longer than the
** host takes is cut: the bytes past it are dropped up to its end, and the
** line is handed on marked as cut. Backspace and DEL take back the byte
** before them, for a client that sends each key as it is typed.
**
** A line is assembled in one buffer that never moves, and every byte of it
** is wiped once the line is taken: any line may be a password. A
** subnegotiation longer than libtelnet's buffer is dropped up to its end,
** never taken as typed text.
*/
#ifndef WGSERVER_TELNET_PEER_H
#define WGSERVER_TELNET_PEER_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace wgs {

class telnet_peer {
public:
    struct handlers {
        std::function<void(std::string_view)> send;   /* bytes for the network */
        std::function<void(std::string_view, bool cut)> line;   /* a line, without its end */
        std::function<void()> fault;                  /* the peer broke the protocol beyond repair */
    };
    telnet_peer(size_t longest_line, handlers h);
    ~telnet_peer();
    telnet_peer(const telnet_peer&) = delete;
    telnet_peer& operator=(const telnet_peer&) = delete;

    void receive(const char* bytes, size_t size);
    /* The next line may be up to `longest` bytes (a password), and then
    ** lines are as long as before. */
    void longest_next_line(size_t longest);
    /* What the caller has typed of the line he is on (a client that sends
    ** each key as it is typed). */
    std::string_view typed() const { return {line_.data(), used_}; }
    /* "\n" goes out as CR LF, IAC doubled, every other byte as it stands. */
    void send_text(std::string_view text);
    /* The host echoes (it does not): the client stops echoing, for a password. */
    void echo_off();
    void echo_on();

private:
    static void on_event(telnet_t*, telnet_event_t* ev, void* self);
    void take(const char* bytes, size_t size);
    void end_line();

    telnet_t* telnet_;
    handlers handlers_;
    const size_t longest_;
    size_t longest_now_;
    std::vector<char> line_;   /* sized once per limit, so that it never moves with a line in it */
    size_t used_ = 0;
    bool after_cr_ = false;
    bool cut_ = false;
    bool in_long_subnegotiation_ = false;
};

}  // namespace wgs

#endif
