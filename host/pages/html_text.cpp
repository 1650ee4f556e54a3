/*
 * Rewrites text character by character for the two places it can stand in a page: among markup,
 * and inside a script element.
 */
#include "pages/html_text.h"

#include "common/visible_text.h"

namespace pages {

std::string escaped(std::string_view text) {
    std::string out;
    // A single pass keeps the & of a reference just added from being escaped again.
    for (const char ch : wgs::visible(text)) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string script_safe(std::string_view json) {
    std::string out;
    for (const char ch : json) {
        switch (ch) {
        // In JSON these three characters occur only within strings, where such escapes are
        // allowed.
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default: out += ch;
        }
    }
    return out;
}

}  // namespace pages
