#include "serve/telnet_peer.h"

#include <string.h>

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
    : telnet_(telnet_init(options, &telnet_peer::on_event, 0, this)), handlers_(std::move(h)), longest_(longest_line) {
    if (!telnet_) throw std::bad_alloc();
}

telnet_peer::~telnet_peer() { telnet_free(telnet_); }

void telnet_peer::on_event(telnet_t*, telnet_event_t* ev, void* self) {
    auto* peer = static_cast<telnet_peer*>(self);
    switch (ev->type) {
    case TELNET_EV_DATA: peer->take(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_SEND: peer->handlers_.send({ev->data.buffer, ev->data.size}); break;
    case TELNET_EV_ERROR: peer->handlers_.fault(); break;
    default: break;
    }
}

void telnet_peer::receive(const char* bytes, size_t size) { telnet_recv(telnet_, bytes, size); }

void telnet_peer::take(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; i++) {
        const char c = bytes[i];
        const bool ends_cr_pair = after_cr_ && (c == '\n' || c == '\0');
        after_cr_ = false;
        if (ends_cr_pair) continue;
        if (c == '\r' || c == '\n') {
            after_cr_ = c == '\r';
            std::string whole = std::move(line_);
            line_.clear();
            cut_ = false;
            handlers_.line(whole);
            explicit_bzero(whole.data(), whole.size());   /* it may have been a password */
        } else if (c == '\b' || c == 0x7f) {
            if (!line_.empty() && !cut_) line_.pop_back();
        } else if (line_.size() < longest_) {
            line_ += c;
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
