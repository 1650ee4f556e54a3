/*
 * Turns a board's TOML file into a board_config, checking values as they are read.
 * read_board_file() parses the file and gives the top table to board_reader::read(), which takes
 * the plain keys itself and passes the nested tables to listen(), limits() and http(). Optional
 * keys that are absent leave the defaults of the structs in place. Faults are raised through
 * expected() and fail() with the node concerned, and the code after such a call relies on it not
 * returning.
 */
#include "serve/board_file.h"

#include <set>

#include <asio/ip/address.hpp>
#include <fmt/format.h>

#include "common/scenario_values.h"
#include "common/toml_fields.h"
#include "runtime/toml_reading.h"

namespace wgs {

namespace {

// Adds to toml_fields the folder that file names start from. The methods are const and build their
// results in local values, so nothing carries over from one table to the next except what read()
// passes along.
class board_reader : public toml_fields {
public:
    board_reader(std::string label, std::filesystem::path folder)
        : toml_fields(std::move(label)), folder_(std::move(folder)) {}

    board_config read(const toml::table& top) const;

private:
    listen_group listen(const toml::node& n, const std::set<uint16_t>& board, std::set<uint16_t>& answered) const;
    security_limits limits(const toml::node& n) const;
    http_page http(const toml::node& n) const;
    /* host:port with an IP address; `example` shows one in the complaint. */
    std::pair<std::string, uint16_t> address(const toml::node& n, std::string_view example) const;
    /* A file named relative to the board file's folder. */
    std::filesystem::path file_name(const toml::node& n, std::string_view key) const;
    /* "board.toml:12": the file and the line of a key, for a fault found later. */
    std::string where(const toml::node& n) const { return fmt::format("{}:{}", label(), n.source().begin.line); }

    std::filesystem::path folder_;
};

// The host it returns has already parsed as an IP address, which is why listen() and http() can
// call make_address() on it without an error code.
std::pair<std::string, uint16_t> board_reader::address(const toml::node& n, std::string_view example) const {
    const auto at = host_and_port_of(text(n, "address"));
    if (!at) expected(n, "address", fmt::format("host:port with an IP address, such as {}", example));
    return *at;
}

std::filesystem::path board_reader::file_name(const toml::node& n, std::string_view key) const {
    const std::string& name = text(n, key);
    if (name.empty()) expected(n, key, "a file name");
    // Joining paths puts a relative name under folder_ but lets an absolute one replace it: with
    // the folder /srv/board, opts.toml becomes /srv/board/opts.toml, while /etc/opts.toml stays as
    // it is. Whether the file exists is not looked at here.
    return std::filesystem::absolute(folder_ / name);
}

// Reads one [[listen]] table. board holds the board's own channels; answered collects the channels
// taken so far, so the caller must pass the same set for every table or a channel shared by two
// groups goes unnoticed.
listen_group board_reader::listen(const toml::node& n, const std::set<uint16_t>& board,
                                  std::set<uint16_t>& answered) const {
    const auto* t = n.as_table();
    if (!t) expected(n, "listen", "a [[listen]] table");
    only_keys(*t, "listen", {"address", "channels", "protocol", "cleartext"});
    const toml::node& a = required(*t, "listen", "address");
    const auto [host, port] = address(a, "\"127.0.0.1:2323\" or \"[::1]:0\"");
    listen_group g{host, port, channels(required(*t, "listen", "channels"), "channels", 0), where(a)};
    if (const toml::node* p = t->get("protocol")) {
        const std::string& word = text(*p, "protocol");
        if (word == "ssh") g.protocol = line_protocol::ssh;
        else if (word != "telnet") expected(*p, "protocol", "\"telnet\" or \"ssh\"");
    }
    bool cleartext = false;
    if (const toml::node* c = t->get("cleartext")) {
        const auto v = c->value<bool>();
        if (!v) expected(*c, "cleartext", "true or false");
        cleartext = *v;
    }
    /* Telnet carries the password as typed: off loopback only when the sysop says so. */
    if (g.protocol == line_protocol::telnet && !cleartext && !asio::ip::make_address(g.host).is_loopback())
        fail(a, fmt::format("listen: {} is not a loopback address, and telnet sends passwords in the clear; "
                            "use protocol = \"ssh\", or say cleartext = true in this [[listen]] table",
                            text(a, "address")));
    // insert() gives false for a channel already in the set. With groups of 1, 2 and then 2, 3,
    // the second group fails at channel 2.
    for (uint16_t c : g.channels) {
        if (!board.contains(c)) fail(n, fmt::format("listen: channel {} is not one of the board's channels", c));
        if (!answered.insert(c).second) fail(n, fmt::format("listen: channel {} is answered by two groups", c));
    }
    return g;
}

// Begins with the defaults of security_limits and overwrites only the keys present, so an empty
// [limits] table changes nothing.
security_limits board_reader::limits(const toml::node& n) const {
    const auto* t = n.as_table();
    if (!t) expected(n, "limits", "a [limits] table");
    only_keys(*t, "limits",
              {"logon_seconds", "failures", "idle_seconds", "most_logging_on", "line_bytes", "output_bytes", "flood_bytes",
               "most_logging_on_per_address", "penalty_failures", "penalty_window", "penalty_seconds", "exempt_addresses"});
    security_limits l;
    // A missing key leaves the default in into. lo and hi are the bounds handed to integer(); the
    // highest used below, 16 << 20 or 16777216, fits an int, so the cast loses nothing.
    const auto take = [&](std::string_view key, int& into, int lo, int hi) {
        if (const toml::node* v = t->get(key)) into = int(integer(*v, key, lo, hi));
    };
    take("logon_seconds", l.logon_seconds, 5, 3600);
    take("failures", l.failures, 1, 10);
    take("idle_seconds", l.idle_seconds, 10, 86400);
    take("most_logging_on", l.most_logging_on, 1, 1024);
    take("line_bytes", l.line_bytes, 16, 4096);
    take("output_bytes", l.output_bytes, 4096, 16 << 20);
    take("flood_bytes", l.flood_bytes, 256, 1 << 20);
    take("most_logging_on_per_address", l.most_logging_on_per_address, 1, 1024);
    take("penalty_failures", l.penalty_failures, 1, 100);
    take("penalty_window", l.penalty_window, 10, 86400);
    take("penalty_seconds", l.penalty_seconds, 10, 7 * 86400);
    if (const toml::node* e = t->get("exempt_addresses")) {
        const auto* list = e->as_array();
        if (!list) expected(*e, "exempt_addresses", "a list of IP addresses or networks such as [\"127.0.0.0/8\", \"::1\"]");
        l.exempt_addresses.clear();
        for (const toml::node& a : *list) {
            const auto range = address_range::of(text(a, "exempt_addresses"));
            if (!range) expected(a, "exempt_addresses", "an IP address or a network such as \"192.0.2.0/24\"");
            l.exempt_addresses.push_back(*range);
        }
    }
    return l;
}

http_page board_reader::http(const toml::node& n) const {
    const auto* t = n.as_table();
    if (!t) expected(n, "http", "an [http] table");
    only_keys(*t, "http", {"address", "token_file"});
    const toml::node& a = required(*t, "http", "address");
    const auto [host, port] = address(a, "\"127.0.0.1:8080\" or \"[::1]:0\"");
    http_page page{host, port, std::nullopt, where(a)};
    // The address is tested only when no token_file is given; a loopback page may name one too,
    // and it is kept. Only the path is settled here, the file is not opened.
    if (const toml::node* f = t->get("token_file"))
        page.token_file = file_name(*f, "token_file");
    else if (!asio::ip::make_address(page.host).is_loopback())
        fail(a, fmt::format("http: {} is not a loopback address, so the page needs a token_file, and none is given",
                            text(a, "address")));
    return page;
}

board_config board_reader::read(const toml::table& top) const {
    only_keys(top, "board",
              {"channels", "daily_at", "clock", "rate", "listen", "http", "options", "option_file", "modules", "limits",
               "host_keys"});
    board_config b;
    b.label = label();
    b.channels = channels(required(top, "board", "channels"), "channels", 0);
    if (const toml::node* d = top.get("daily_at")) {
        const auto at = time_of_day_of(text(*d, "daily_at"));
        if (!at) expected(*d, "daily_at", "a time of day HH:MM:SS");
        b.daily_at = *at;
    }
    if (const toml::node* c = top.get("clock")) {
        const std::string& words = text(*c, "clock");
        // Splits at the first blank: "1995-03-01 20:15:00" gives the date "1995-03-01" and the
        // time "20:15:00". Without a blank there is nothing to split, and the empty result leads
        // to the same complaint as a bad date.
        const size_t blank = words.find(' ');
        const auto at = blank == std::string::npos ? std::nullopt
                                                   : date_time_of(std::string_view(words).substr(0, blank),
                                                                  std::string_view(words).substr(blank + 1));
        if (!at) expected(*c, "clock", "a date and time \"YYYY-MM-DD HH:MM:SS\" in 1980..2107");
        b.clock = *at;
    }
    if (const toml::node* r = top.get("rate")) b.rate = int(integer(*r, "rate", 1, 3600));

    // The set makes the lookup for each answered channel simple, while b.channels keeps the order
    // it was read in.
    const std::set<uint16_t> board(b.channels.begin(), b.channels.end());
    std::set<uint16_t> answered;
    const toml::node& groups = required(top, "board", "listen");
    const auto* list = groups.as_array();
    // An empty list is refused like a wrong type, since a board without a group would have nothing
    // to answer calls on.
    if (!list || list->empty()) expected(groups, "listen", "one or more [[listen]] tables");
    for (const toml::node& n : *list) b.listens.push_back(listen(n, board, answered));

    if (const toml::node* f = top.get("option_file")) b.option_file = file_name(*f, "option_file");
    if (const toml::node* o = top.get("options")) b.option_overrides = overrides(*o, "options");
    if (const toml::node* m = top.get("modules")) {
        const auto* names = m->as_array();
        if (!names || names->empty()) expected(*m, "modules", "a list of module names such as [\"QUELLANS\"]");
        // Drops the default module before the names are added, so a file that wants QUELLANS
        // beside others has to list it.
        b.modules.clear();
        for (const toml::node& name : *names) {
            const std::string& word = text(name, "modules");
            if (!is_module_name(word)) expected(name, "modules", "a module name of letters, digits and _");
            b.modules.push_back(word);
        }
    }
    if (const toml::node* l = top.get("limits")) b.limits = limits(*l);
    if (const toml::node* h = top.get("http")) b.http = http(*h);
    if (const toml::node* k = top.get("host_keys")) {
        const auto* files = k->as_array();
        if (!files || files->empty()) expected(*k, "host_keys", "a list of host key files such as [\"ssh_host_ed25519_key\"]");
        for (const toml::node& f : *files) b.host_keys.push_back(file_name(f, "host_keys"));
    }
    return b;
}

}  // namespace

// Splits the text into host and port, then checks both. For "[::1]:0" the "]:" is found at 4, so
// the host is the three characters from 1, "::1", and the port is what follows from 6, "0".
std::optional<std::pair<std::string, uint16_t>> host_and_port_of(std::string_view address) {
    std::string_view host, port;
    if (address.starts_with('[')) {
        const size_t close = address.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        // The last colon is taken, so that an unbracketed IPv6 address leaves a colon in the host
        // and is refused below. "::1:80" would otherwise pass as host ::1 and port 80, though it
        // is an address in its own right.
        const size_t colon = address.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) return std::nullopt;   /* IPv6 goes in brackets */
    }
    const auto number = number_of<uint16_t>(port, 0, 65535);
    // With an error code make_address() reports a bad host instead of throwing. It reads numeric
    // addresses and looks up no names, so "localhost:2323" gives nothing.
    asio::error_code ec;
    asio::ip::make_address(std::string(host), ec);
    if (!number || ec) return std::nullopt;
    return std::pair{std::string(host), *number};
}

board_config read_board_file(const std::filesystem::path& file) {
    const toml::table top = parse_toml_file(file);
    // Made absolute before parent_path(), as a bare board.toml has an empty parent; this way the
    // folder is the current directory at the time of reading.
    return board_reader(file.string(), std::filesystem::absolute(file).parent_path()).read(top);
}

}  // namespace wgs
