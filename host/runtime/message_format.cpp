/*
** The renderer walks the format once. Each conversion is read whole into a
** directive, checked against its argument, and either formatted or
** copied through as written.
**
** Argument rule: every conversion except %% occupies the next argument
** position, whether it is valid or not. A bad conversion therefore uses up
** its argument, and the conversions after it still meet the arguments the
** module meant for them.
*/
#include "runtime/message_format.h"

#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace wgs {

namespace {

/* Beyond this a width or precision is a typo, not a layout. */
constexpr size_t max_field = 1024;

struct directive {
    bool left = false, zero = false, plus = false, space = false;
    size_t width = 0;
    std::optional<size_t> precision;
    bool unsupported = false;   /* '*', or a field above max_field */
    char conversion = 0;        /* 0: the format ended inside the conversion */
    size_t length = 0;          /* characters from the '%' on */
};

/* Reads a run of digits, noting a field above max_field without overflowing. */
size_t read_field(std::string_view f, size_t& i, bool& unsupported) {
    size_t value = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        if (value <= max_field)
            value = value * 10 + static_cast<size_t>(f[i] - '0');
        i++;
    }
    if (value > max_field)
        unsupported = true;
    return value;
}

/* A field given as '*' takes no argument here: it is shown as written. */
size_t read_width_or_star(std::string_view f, size_t& i, bool& unsupported) {
    if (i < f.size() && f[i] == '*') {
        unsupported = true;
        i++;
        return 0;
    }
    return read_field(f, i, unsupported);
}

directive read_directive(std::string_view f, size_t start) {
    directive s;
    size_t i = start + 1;
    for (; i < f.size(); i++) {
        char c = f[i];
        if (c == '-') s.left = true;
        else if (c == '0') s.zero = true;
        else if (c == '+') s.plus = true;
        else if (c == ' ') s.space = true;
        else if (c == '#') continue;   /* no meaning for d, i, u, s or c */
        else break;
    }
    s.width = read_width_or_star(f, i, s.unsupported);
    if (i < f.size() && f[i] == '.') {
        i++;
        s.precision = read_width_or_star(f, i, s.unsupported);
    }
    if (i < f.size() && (f[i] == 'h' || f[i] == 'l')) {
        char m = f[i++];
        if (i < f.size() && f[i] == m)
            i++;
    } else if (i < f.size() && f[i] == 'z') {
        i++;
    }
    if (i < f.size())
        s.conversion = f[i++];
    s.length = i - start;
    return s;
}

void pad_into(std::string& out, std::string_view body, const directive& s) {
    size_t fill = s.width > body.size() ? s.width - body.size() : 0;
    if (!s.left)
        out.append(fill, ' ');
    out.append(body);
    if (s.left)
        out.append(fill, ' ');
}

struct integer_value {
    bool negative;
    uint64_t magnitude;
};

integer_value integer_of(const format_arg& a) {
    if (a.is_signed && a.number < 0)
        return {true, uint64_t{0} - static_cast<uint64_t>(a.number)};
    return {false, static_cast<uint64_t>(a.number)};
}

void format_integer(std::string& out, integer_value v, bool is_signed_conversion,
                    const directive& s) {
    std::string digits;
    if (!(s.precision && *s.precision == 0 && v.magnitude == 0))
        digits = fmt::format_int(v.magnitude).str();
    if (s.precision && digits.size() < *s.precision)
        digits.insert(0, *s.precision - digits.size(), '0');

    std::string sign;
    if (v.negative) sign = "-";
    else if (is_signed_conversion && s.plus) sign = "+";
    else if (is_signed_conversion && s.space) sign = " ";

    /* As in C, a precision or '-' turns the '0' flag off. */
    if (s.zero && !s.left && !s.precision && sign.size() + digits.size() < s.width)
        digits.insert(0, s.width - sign.size() - digits.size(), '0');
    pad_into(out, sign + digits, s);
}

/* Formats one conversion; false when it does not fit its argument. */
bool format_conversion(std::string& out, const directive& s, const format_arg& a) {
    switch (s.conversion) {
    case 'd':
    case 'i':
        if (a.kind != format_arg::integer)
            return false;
        format_integer(out, integer_of(a), true, s);
        return true;
    case 'u': {
        if (a.kind != format_arg::integer)
            return false;
        integer_value v = integer_of(a);
        if (v.negative)
            return false;
        format_integer(out, v, false, s);
        return true;
    }
    case 'c': {
        if (a.kind != format_arg::integer)
            return false;
        integer_value v = integer_of(a);
        if (v.negative || v.magnitude > 255)
            return false;
        char ch = static_cast<char>(static_cast<unsigned char>(v.magnitude));
        pad_into(out, std::string_view(&ch, 1), s);
        return true;
    }
    case 's': {
        if (a.kind != format_arg::text || a.str == nullptr)
            return false;
        /* With a precision the text need not be terminated within it. */
        size_t n = s.precision ? strnlen(a.str, *s.precision) : strlen(a.str);
        pad_into(out, std::string_view(a.str, n), s);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

rendered render_format(std::string_view format, const format_arg* args, size_t count) {
    rendered r{{}, false};
    size_t next_arg = 0;
    size_t i = 0;
    while (i < format.size()) {
        size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            r.text.append(format.substr(i));
            break;
        }
        r.text.append(format.substr(i, pct - i));
        directive s = read_directive(format, pct);
        std::string_view as_written = format.substr(pct, s.length);
        i = pct + s.length;
        if (s.conversion == '%' && s.length == 2) {
            r.text.push_back('%');
            continue;
        }
        bool ok = false;
        if (s.conversion != 0 && s.conversion != '%' && next_arg < count) {
            const format_arg& a = args[next_arg++];
            ok = !s.unsupported && format_conversion(r.text, s, a);
        }
        if (!ok) {
            r.text.append(as_written);
            r.faulty = true;
        }
    }
    return r;
}

std::string render_arg(const format_arg& a) {
    if (a.kind == format_arg::text)
        return a.str ? std::string(a.str) : std::string("(null)");
    integer_value v = integer_of(a);
    return fmt::format("{}{}", v.negative ? "-" : "", v.magnitude);
}

}  // namespace wgs
