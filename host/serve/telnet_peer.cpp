#include "serve/telnet_peer.h"

#include <stdexcept>

#include <libtelnet.h>

namespace wgs {

namespace {

/* The host offers to echo (to turn the client's echo off) and to suppress
** go-ahead; it asks the client for nothing and refuses every other option. */
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

}  // namespace

telnet_peer::telnet_peer(size_t longest_line, handlers h)
    : telnet_(telnet_init(options, &telnet_peer::on_event, 0, this)),
      handlers_(std::move(h)),
      lines_(longest_line, [this](std::string_view line, bool cut) { handlers_.line(line, cut); }) {
    if (!telnet_) throw std::bad_alloc();
}

telnet_peer::~telnet_peer() { telnet_free(telnet_); }

void telnet_peer::on_event(telnet_t*, telnet_event_t* ev, void* self) {
    auto* peer = static_cast<telnet_peer*>(self);
    switch (ev->type) {
    case TELNET_EV_DATA:
        if (!peer->in_long_subnegotiation_) peer->lines_.take(ev->data.buffer, ev->data.size);
        break;
    case TELNET_EV_SEND: peer->handlers_.send({ev->data.buffer, ev->data.size}); break;
    /* libtelnet gives up on a subnegotiation it cannot buffer (past its
    ** limit, or no memory) and reads the rest of it as data, up to the IAC
    ** SE that ends it. Its warnings leave their error code unset, so the
    ** one function that buffers subnegotiations is how it is told apart. */
    case TELNET_EV_WARNING:
        if (ev->error.func && std::string_view(ev->error.func) == "_buffer_byte") peer->in_long_subnegotiation_ = true;
        break;
    case TELNET_EV_IAC:
        if (ev->iac.cmd == TELNET_SE) peer->in_long_subnegotiation_ = false;
        break;
    case TELNET_EV_ERROR: peer->handlers_.fault(); break;
    default: break;
    }
}

void telnet_peer::receive(const char* bytes, size_t size) { telnet_recv(telnet_, bytes, size); }

void telnet_peer::send_text(std::string_view text) {
    const std::string wire = with_cr_lf(text);
    telnet_send(telnet_, wire.data(), wire.size());
}

void telnet_peer::echo_off() { telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO); }
void telnet_peer::echo_on() { telnet_negotiate(telnet_, TELNET_WONT, TELNET_TELOPT_ECHO); }

}  // namespace wgs
