/*
 * Collects typed bytes into a buffer and passes each finished line to a callback, echoing if
 * asked. The state lives in members, so a line may arrive over several take() calls. The handler
 * must copy what it keeps, as the line is wiped on its return.
 */
#include "serve/line_editor.h"

#include <sodium.h>

namespace wgs {

line_editor::line_editor(size_t longest_line, line_handler line, std::function<void(std::string_view)> echo)
    : line_handler_(std::move(line)),
      echo_(std::move(echo)),
      longest_(longest_line),
      longest_now_(longest_line),
      line_(longest_line) {}

line_editor::~line_editor() { sodium_memzero(line_.data(), line_.size()); }

void line_editor::longest_next_line(size_t longest) {
    longest_now_ = longest;
    if (longest > line_.size() && used_ == 0) line_.resize(longest);   /* empty and wiped: no copy is left */
}

void line_editor::end_line() {
    const bool cut = cut_;
    const size_t used = used_;
    used_ = 0;
    cut_ = false;
    // Put back before the handler runs, so that a limit it sets for the next line stands.
    longest_now_ = longest_;
    line_handler_({line_.data(), used}, cut);
    sodium_memzero(line_.data(), used);
}

void line_editor::take(const char* bytes, size_t size) {
    /* Only what is echoed is copied: nothing else of a line outlives it. */
    std::string shown;
    const auto show = [&] {
        if (!shown.empty()) echo_(shown);
        shown.clear();
    };
    const bool echoes = bool(echo_);
    for (size_t i = 0; i < size; i++) {
        const char c = bytes[i];
        // CR has ended the line already, so its partner is swallowed, even when it opens the next
        // take().
        const bool ends_cr_pair = after_cr_ && (c == '\n' || c == '\0');
        after_cr_ = false;
        if (ends_cr_pair) continue;
        if (c == '\r' || c == '\n') {
            after_cr_ = c == '\r';
            if (echoes) shown += "\r\n";
            show();   /* before the answer to the line */
            end_line();
        } else if (c == '\b' || c == 0x7f) {
            // Dropped bytes are not counted, so a cut line cannot be edited: at limit 3, "abcd"
            // and a backspace stay "abc", cut.
            if (used_ > 0 && !cut_) {
                line_[--used_] = 0;
                if (echoes) shown += "\b \b";
            }
        } else if (used_ < longest_now_ && used_ < line_.size()) {
            // The buffer's size is tested too, since a limit raised in mid-line does not grow it.
            line_[used_++] = c;
            if (echoes && static_cast<unsigned char>(c) >= 0x20) shown += c;
        } else {
            cut_ = true;
        }
    }
    show();
}

// Expects bare "\n": a CR LF already in the text comes out as CR CR LF.
std::string with_cr_lf(std::string_view text) {
    std::string wire;
    wire.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    return wire;
}

}  // namespace wgs
