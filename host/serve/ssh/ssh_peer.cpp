#include "serve/ssh/ssh_peer.h"

namespace wgs {

ssh_peer::ssh_peer(size_t longest_line, handlers h, std::function<bool()> terminal)
    : handlers_(std::move(h)),
      terminal_(std::move(terminal)),
      lines_(longest_line, [this](std::string_view line, bool cut) { handlers_.line(line, cut); },
             [this](std::string_view shown) {
                 if (echo_ && terminal_()) handlers_.send(shown);
             }) {}

void ssh_peer::receive(const char* bytes, size_t size) { lines_.take(bytes, size); }

void ssh_peer::send_text(std::string_view text) { handlers_.send(with_cr_lf(text)); }

}  // namespace wgs
