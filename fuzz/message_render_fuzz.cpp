/*
** A sysop's message text rendered with typed arguments, both from random
** bytes. The input starts with the arguments: a count byte, then for each
** one a kind byte and either eight bytes of integer or a text running to
** the next NUL; the rest is the format.
**
** The renderer must neither read past an argument nor grow without bound:
** each conversion takes at most one argument, and a field is at most a
** thousand and some characters, so the text stays within a known size.
** A format of one plain conversion must come out as C's printf gives it.
*/
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "runtime/message_format.h"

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

/* Only what C defines: no '#', no '0' on c or s, no sign flags on s. */
const std::regex plain_conversion(R"(%([-+ 0]*)([0-9]{0,4})(\.[0-9]{0,4})?([diucs]))");

/* C's text for a format of one conversion, or nothing when C would not
** define it or the renderer rightly refuses it. */
std::optional<std::string> as_c_prints(std::string_view format, const format_arg& a) {
    std::match_results<std::string_view::const_iterator> m;
    if (format.size() > 24 || !std::regex_match(format.begin(), format.end(), m, plain_conversion))
        return std::nullopt;
    const std::string flags = m[1], width = m[2], precision = m[3];
    const char conversion = m[4].str()[0];
    if (std::stoi("0" + width) > 1024 || (precision.size() > 1 && std::stoi(precision.substr(1)) > 1024))
        return std::nullopt;
    const bool numeric = conversion != 's' && conversion != 'c';
    if (!numeric && flags.find_first_of("0+ ") != std::string::npos)
        return std::nullopt;
    if (conversion == 'c' && precision.size()) return std::nullopt;
    const std::string head = "%" + flags + width + precision;
    static char buf[8192];
    int n = -1;
    const bool negative = a.is_signed && a.number < 0;
    if (conversion == 's') {
        if (a.kind != format_arg::text || !a.str) return std::nullopt;
        n = std::snprintf(buf, sizeof buf, (head + "s").c_str(), a.str);
    } else if (a.kind != format_arg::integer) {
        return std::nullopt;
    } else if (conversion == 'c') {
        if (negative || static_cast<uint64_t>(a.number) > 255) return std::nullopt;
        n = std::snprintf(buf, sizeof buf, (head + "c").c_str(), static_cast<int>(a.number));
    } else if (conversion == 'u' || !a.is_signed) {
        if (negative) return std::nullopt;
        if (conversion != 'u' && a.number < 0) return std::nullopt;   /* above INT64_MAX: no %lld for it */
        n = std::snprintf(buf, sizeof buf, (head + (conversion == 'u' ? "llu" : "lld")).c_str(),
                          static_cast<unsigned long long>(a.number));
    } else {
        n = std::snprintf(buf, sizeof buf, (head + "lld").c_str(), static_cast<long long>(a.number));
    }
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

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
    if (!args.empty()) {
        const auto c = as_c_prints(format, args[0]);
        if (c && (out.faulty || out.text != *c))
            fuzz::broken("a plain conversion renders unlike C's printf", format);
    }
    for (const auto& a : args) (void)wgs::render_arg(a);
    return 0;
}
