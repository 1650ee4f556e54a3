/*
** A caller's side of the line's protocol, as the session sees it: bytes
** from the network become lines, the host's text becomes bytes for the
** network. The telnet peer and the SSH channel's peer are the two kinds.
*/
#ifndef WGSERVER_CALLER_PEER_H
#define WGSERVER_CALLER_PEER_H

#include <cstddef>
#include <functional>
#include <string_view>

namespace wgs {

class caller_peer {
public:
    struct handlers {
        std::function<void(std::string_view)> send;   /* bytes for the network */
        std::function<void(std::string_view, bool cut)> line;   /* a line, without its end */
        std::function<void()> fault;                  /* the peer broke the protocol beyond repair */
    };
    virtual ~caller_peer() = default;

    virtual void receive(const char* bytes, size_t size) = 0;
    /* The next line may be up to `longest` bytes (a password), and then
    ** lines are as long as before. */
    virtual void longest_next_line(size_t longest) = 0;
    /* What the caller has typed of the line he is on (a client that sends
    ** each key as it is typed). */
    virtual std::string_view typed() const = 0;
    /* "\n" goes out as CR LF. */
    virtual void send_text(std::string_view text) = 0;
    /* While the caller types a password, the host does not echo it. */
    virtual void echo_off() = 0;
    virtual void echo_on() = 0;
};

}  // namespace wgs

#endif
