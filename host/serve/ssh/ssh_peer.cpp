#include "serve/ssh/ssh_peer.h"

#include <string>

namespace wgs {

ssh_peer::ssh_peer(size_t longest_line, handlers h, std::function<bool()> terminal)
    : handlers_(std::move(h)),
      terminal_(std::move(terminal)),
      lines_(longest_line, [this](std::string_view line, bool cut) { handlers_.line(line, cut); },
             [this](std::string_view shown) {
                 if (echo_ && terminal_()) handlers_.send(shown);
             }) {}

void ssh_peer::receive(const char* bytes, size_t size) { lines_.take(bytes, size); }

void ssh_peer::send_text(std::string_view text) {
    std::string wire;
    wire.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    handlers_.send(wire);
}

}  // namespace wgs
