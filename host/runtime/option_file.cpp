/*
** Option/message files. The TOML is read once into plain values, each
** remembering how it is shown in a message, so that a reader that finds the
** wrong kind of value can say exactly what it found.
*/
#include "runtime/option_file.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "runtime/host_runtime.h"
#include "runtime/toml_reading.h"

namespace wgs {

/* Option and message numbers are 16-bit on the module's side. */
constexpr int max_number = 32767;

// Only the member that matches `kind` means anything; `shown` is filled for every kind, so a
// mismatch can be reported after the TOML tree is gone.
struct option_value {
    enum kind_t { text, number, yes_no, other } kind;
    std::string str;   /* the text */
    int64_t num = 0;
    bool yes = false;
    std::string shown; /* as a message shows it after "found " */
    std::string source; /* where an override gave it; empty: the file */
};

namespace {

// Being noreturn lets callers end on it without a return value. The text is copied into the
// exception, as the formatted string it views dies with the caller's expression.
[[noreturn]] void refuse(std::string_view what) { throw bad_input(std::string(what)); }

template <class T>
std::string streamed(const T& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Declared ahead because load() needs it before its definition further down.
std::unique_ptr<option_value> value_of(const toml::node& n);

/* The parser quotes the character it stumbled on, which may be a line end. */
std::string on_one_line(std::string_view s) {
    // The bytes are taken as unsigned, so those of a UTF-8 sequence (0x80 and up) pass unchanged
    // instead of comparing as negative. A line feed comes out as the four characters \x0a.
    std::string out;
    for (unsigned char c : s)
        out += c < 0x20 ? fmt::format("\\x{:02x}", c) : std::string(1, static_cast<char>(c));
    return out;
}

/* The number a key of [options] or [messages] stands for. */
int number_of_key(const std::filesystem::path& path, std::string_view table, const toml::key& k) {
    int n = -1;
    std::string_view s = k.str();
    // from_chars stops at the first character that does not fit, so "12a" is caught by `end`
    // falling short, 99999999999 by `ec`, and "-1" and "32768" by the range. Leading zeros pass:
    // "07" is 7.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || n < 0 || n > max_number)
        refuse(fmt::format("{}:{}: [{}]: expected a number from 0 to {}, found {:?}", path.string(),
                           k.source().begin.line, table, max_number, s));
    return n;
}

}  // namespace

toml::table parse_toml_file(const std::filesystem::path& path) {
    // Read outside the try, so a failure to read is not reported as bad TOML.
    const std::string doc = read_file(path);
    try {
        return toml::parse(doc, path.string());
    } catch (const toml::parse_error& e) {
        refuse(fmt::format("{}:{}: not valid TOML: {}", path.string(), e.source().begin.line,
                           on_one_line(e.description())));
    }
}

std::string shown_toml_value(const toml::node& n) {
    // The node's type picks the case, so the as_ pointer dereferenced in it is never null.
    switch (n.type()) {
    // Quoted and escaped, so a text "5" cannot be mistaken for the number 5 and a line end in it
    // does not break the message.
    case toml::node_type::string: return fmt::format("a text {:?}", n.as_string()->get());
    case toml::node_type::integer: return fmt::format("{}", n.as_integer()->get());
    case toml::node_type::floating_point: return fmt::format("{}", n.as_floating_point()->get());
    case toml::node_type::boolean: return n.as_boolean()->get() ? "true" : "false";
    case toml::node_type::date: return "a date " + streamed(n.as_date()->get());
    case toml::node_type::time: return "a time " + streamed(n.as_time()->get());
    case toml::node_type::date_time: return "a date and time " + streamed(n.as_date_time()->get());
    case toml::node_type::array: return "a list";
    default: return "a table";
    }
}

option_file::option_file(std::filesystem::path path) : path_(std::move(path)) {}

// Defined here, where option_value is complete: the header only declares it, and the maps of
// unique_ptr need its full type to delete it.
option_file::~option_file() = default;

std::unique_ptr<option_file> option_file::load(const std::filesystem::path& path) {
    toml::table doc = parse_toml_file(path);
    // The constructor is private, which make_unique could not reach.
    std::unique_ptr<option_file> f(new option_file(path));
    for (auto&& [k, node] : doc) {
        bool options = k.str() == "options";
        if (!(options || k.str() == "messages") || !node.is_table())
            refuse(fmt::format("{}:{}: expected [options] or [messages], found {:?}", path.string(),
                               k.source().begin.line, k.str()));
        // A fresh map for each table, so option 5 and message 5 can stand side by side.
        std::map<int, uint32_t> line_of;   /* keys come in key order, not file order */
        for (auto&& [key, v] : *node.as_table()) {
            int n = number_of_key(path, k.str(), key);
            auto [seen, fresh] = line_of.emplace(n, key.source().begin.line);
            if (!fresh)
                refuse(fmt::format("{}: [{}] {} is given twice, on lines {} and {}", path.string(), k.str(), n,
                                   std::min(seen->second, key.source().begin.line),
                                   std::max(seen->second, key.source().begin.line)));
            std::unique_ptr<value> val = value_of(v);
            if (options) {
                f->options_.emplace(n, std::move(val));
            } else {
                // Messages must be texts already at load, while an option of any kind is accepted
                // here and checked when it is read.
                if (val->kind != value::text)
                    refuse(fmt::format("{}: message {}: expected a text, found {}", path.string(), n, val->shown));
                f->messages_.emplace(n, val->str);
            }
        }
    }
    return f;
}

namespace {

std::unique_ptr<option_value> value_of(const toml::node& n) {
    auto v = std::make_unique<option_value>();
    v->shown = shown_toml_value(n);
    if (auto s = n.as_string()) {
        v->kind = option_value::text;
        v->str = s->get();
    } else if (auto i = n.as_integer()) {
        v->kind = option_value::number;
        v->num = i->get();
    } else if (auto b = n.as_boolean()) {
        v->kind = option_value::yes_no;
        v->yes = b->get();
    } else {
        // Floats, dates, lists and tables end here. No reader accepts this kind, so 5.0 is refused
        // where a whole number is expected.
        v->kind = option_value::other;
    }
    return v;
}

}  // namespace

void option_file::override_option(int n, std::string_view toml_value, const std::string& source) {
    toml::table t;
    try {
        t = toml::parse(fmt::format("value = {}", toml_value));
    } catch (const toml::parse_error&) {
    }
    // A parse error leaves the table empty, and a value with a line end could bring in a second
    // key; both give null here and are refused before the options are touched.
    const toml::node* v = t.size() == 1 ? t.get("value") : nullptr;
    if (!v)
        refuse(fmt::format("{}: option {}: expected a TOML value (1, true, \"TEXT\"), found {:?}",
                           source.empty() ? path_.string() : source, n, toml_value));
    // Creates an empty slot when the file lacks option n, so an override can also add one.
    std::unique_ptr<value>& slot = options_[n];
    if (slot)
        replaced_.push_back(std::move(slot));
    // The old value was moved aside, not destroyed, so a reference text() gave out earlier still
    // points to its string.
    slot = value_of(*v);
    slot->source = source;
}

std::string option_file::where(int n) const {
    auto it = options_.find(n);
    return it == options_.end() || it->second->source.empty() ? path_.string() : it->second->source;
}

const std::filesystem::path& option_file::path() const { return path_; }

/* A missing option is refused as any other: by what the reader expected. */
const option_value& option_file::option(int n, std::string_view expected) const {
    // Looked up with find, as operator[] would leave a null entry behind for a missing option.
    auto it = options_.find(n);
    if (it == options_.end())
        refuse(fmt::format("{}: option {}: expected {}, found no such option", path_.string(), n, expected));
    return *it->second;
}

void option_file::fail(int n, std::string_view expected, const value& found) const {
    refuse(fmt::format("{}: option {}: expected {}, found {}", where(n), n, expected, found.shown));
}

const std::string& option_file::text(int n) const {
    const char* const expected = "a text";
    const value& v = option(n, expected);
    if (v.kind != value::text)
        fail(n, expected, v);
    return v.str;
}

int64_t option_file::number(int n, int64_t lo, int64_t hi) const {
    const std::string expected = fmt::format("a whole number from {} to {}", lo, hi);
    const value& v = option(n, expected);
    // Both bounds are included. A wrong kind and a number out of range share one message: 12 read
    // with 0 to 10 gives "expected a whole number from 0 to 10, found 12".
    if (v.kind != value::number || v.num < lo || v.num > hi)
        fail(n, expected, v);
    return v.num;
}

bool option_file::yes_no(int n) const {
    const char* const expected = "yes or no (true/false)";
    const value& v = option(n, expected);
    if (v.kind != value::yes_no)
        fail(n, expected, v);
    return v.yes;
}

const std::string* option_file::message(int n) const {
    auto it = messages_.find(n);
    // Unlike an option, a missing message is no fault here; the caller gets null and decides.
    return it == messages_.end() ? nullptr : &it->second;
}

uint16_t decode_time_text(std::string_view text) {
    auto field = [&](size_t at, int max) {
        int v = -1;
        auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + 2, v);
        // Both characters must be used up, so "7:" fails although from_chars reads a 7 from it.
        return ec == std::errc() && end == text.data() + at + 2 && v >= 0 && v <= max ? v : -1;
    };
    int h = -1, m = -1, s = -1;
    // The length is tested first, which keeps the indexing here and the two-character reads of
    // `field` inside the text. On a wrong shape all three stay -1 and are refused below.
    if (text.size() == 8 && text[2] == ':' && text[5] == ':') {
        h = field(0, 23);
        m = field(3, 59);
        s = field(6, 59);
    }
    if (h < 0 || m < 0 || s < 0)
        refuse(fmt::format("expected a time of day HH:MM:SS, found {:?}", text));
    // Hours from bit 11, minutes from bit 5, half seconds below: 13:45:31 is 26624 + 1440 + 15 =
    // 28079. The largest, 23:59:59, is 49021 and fits 16 bits.
    return static_cast<uint16_t>(h << 11 | m << 5 | s / 2);
}

module_description read_module_description(const std::filesystem::path& description_file) {
    toml::table doc = parse_toml_file(description_file);
    // An absent key gives nullopt and a value of another type is refused, so each use below
    // settles for itself whether its key is required.
    auto text = [&](const char* key) -> std::optional<std::string> {
        const toml::node* n = doc.get(key);
        if (!n) return std::nullopt;
        if (!n->is_string())
            refuse(fmt::format("{}: {}: expected a text, found {}", description_file.string(), key, shown_toml_value(*n)));
        return n->as_string()->get();
    };
    module_description d;
    auto name = text("name");
    if (!name) refuse(fmt::format("{}: name: missing", description_file.string()));
    d.name = std::move(*name);
    // Stays empty when the key is absent, which is how module_title knows there is no sign to
    // record. Keys other than these three are ignored.
    d.inert_audit = text("inert_audit");
    d.inert_means = text("inert_means").value_or("");
    return d;
}

}  // namespace wgs
