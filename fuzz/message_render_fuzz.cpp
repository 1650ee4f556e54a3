/*
** A sysop's message text rendered with typed arguments, both from random
** bytes. The input starts with the arguments: a count byte, then for each
** one a kind byte and either eight bytes of integer or a text running to
** the next NUL; the rest is the format.
**
** The renderer must neither read past an argument nor grow without bound:
** each conversion takes at most one argument, and a field is at most a
** thousand and some characters, so the text stays within a known size.
*/
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "server/runtime/message_format.h"

namespace {

constexpr size_t most_args = 8;
constexpr size_t widest_field = 1024 + 32;   /* the renderer's cap, with sign and slack */

struct argument_reader {
    std::string_view in;
    std::vector<std::string> texts;   /* own copies: each is read to its NUL */

    uint8_t byte() {
        if (in.empty()) return 0;
        uint8_t b = static_cast<uint8_t>(in[0]);
        in.remove_prefix(1);
        return b;
    }
    int64_t integer() {
        uint64_t v = 0;
        for (int i = 0; i < 8; i++) v = v << 8 | byte();
        return static_cast<int64_t>(v);
    }
    std::string text() {
        size_t end = in.find('\0');
        std::string t(in.substr(0, end));
        in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
        return t;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    argument_reader r{{reinterpret_cast<const char*>(data), size}, {}};
    const size_t count = r.byte() % (most_args + 1);
    std::vector<format_arg> args;
    r.texts.reserve(count);
    size_t longest_text = 0;
    for (size_t i = 0; i < count; i++) {
        const uint8_t kind = r.byte();
        if (kind & 1) {
            r.texts.push_back(r.text());
            longest_text = std::max(longest_text, r.texts.back().size());
            /* an odd kind above 0x80 is a null text, which must be refused */
            args.push_back(format_arg{format_arg::text, false, 0, kind & 0x80 ? nullptr : r.texts.back().c_str()});
        } else {
            args.push_back(format_arg{format_arg::integer, (kind & 2) != 0, r.integer(), nullptr});
        }
    }
    const std::string_view format = r.in;
    const wgs::rendered out = wgs::render_format(format, args.data(), args.size());

    if (format.find('%') == std::string_view::npos && (out.text != format || out.faulty))
        fuzz::broken("a text without conversions was changed", format);
    if (out.text.size() > format.size() + count * (widest_field + longest_text))
        fuzz::broken("the rendered text outgrew its arguments", format);
    for (const auto& a : args) (void)wgs::render_arg(a);
    return 0;
}
