#include "serve/telnet_peer.h"

#include <stdexcept>

#include <libtelnet.h>
#include <sodium.h>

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
      longest_(longest_line),
      longest_now_(longest_line),
      line_(longest_line) {
    if (!telnet_) throw std::bad_alloc();
}

telnet_peer::~telnet_peer() {
    sodium_memzero(line_.data(), line_.size());
    telnet_free(telnet_);
}

void telnet_peer::on_event(telnet_t*, telnet_event_t* ev, void* self) {
    auto* peer = static_cast<telnet_peer*>(self);
    switch (ev->type) {
    case TELNET_EV_DATA:
        if (!peer->in_long_subnegotiation_) peer->take(ev->data.buffer, ev->data.size);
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

void telnet_peer::longest_next_line(size_t longest) {
    longest_now_ = longest;
    if (longest > line_.size() && used_ == 0) line_.resize(longest);   /* empty and wiped: no copy is left */
}

void telnet_peer::end_line() {
    const bool cut = cut_;
    const size_t used = used_;
    used_ = 0;
    cut_ = false;
    longest_now_ = longest_;
    handlers_.line({line_.data(), used}, cut);
    sodium_memzero(line_.data(), used);
}

void telnet_peer::take(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; i++) {
        const char c = bytes[i];
        const bool ends_cr_pair = after_cr_ && (c == '\n' || c == '\0');
        after_cr_ = false;
        if (ends_cr_pair) continue;
        if (c == '\r' || c == '\n') {
            after_cr_ = c == '\r';
            end_line();
        } else if (c == '\b' || c == 0x7f) {
            if (used_ > 0 && !cut_) line_[--used_] = 0;
        } else if (used_ < longest_now_ && used_ < line_.size()) {
            line_[used_++] = c;
        } else {
            cut_ = true;
        }
    }
}

void telnet_peer::send_text(std::string_view text) {
    std::string wire;
    wire.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    telnet_send(telnet_, wire.data(), wire.size());
}

void telnet_peer::echo_off() { telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO); }
void telnet_peer::echo_on() { telnet_negotiate(telnet_, TELNET_WONT, TELNET_TELOPT_ECHO); }

}  // namespace wgs
