/*
 * Rewrites a text byte by byte into printable ASCII, taking the names of the control bytes 0 to 31
 * from a table indexed by the byte.
 */
#include "common/visible_text.h"

#include <fmt/format.h>

namespace wgs {

namespace {

constexpr const char* control_names[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

std::string visible(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, 0xE9 would be negative without this cast, pass the test for
        // control characters and index outside the table.
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        case '\t': shown += "\\t"; break;
        // Doubled, so that a backslash followed by an n in the text differs from a line break.
        case '\\': shown += "\\\\"; break;
        case 0x7f: shown += "<DEL>"; break;
        default:
            if (byte < 0x20)
                fmt::format_to(std::back_inserter(shown), "<{}>", control_names[byte]);
            else if (byte > 0x7f)
                fmt::format_to(std::back_inserter(shown), "<x{:02X}>", byte);
            else
                shown += ch;
        }
    }
    return shown;
}

}  // namespace wgs
