#include "status_page/page_settings.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include <asio/ip/address.hpp>
#include <fmt/format.h>
#include <sodium.h>

#include "runtime/host_runtime.h"
#include "runtime/toml_reading.h"

namespace wgs::status {

namespace {

/* Short enough to type, long enough that guessing over the network is hopeless. */
constexpr size_t shortest_token = 16;
constexpr size_t longest_token = 256;

bool is_loopback_host(const std::string& host) {
    if (host == "localhost")
        return true;
    std::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

bool token_character(char c) {
    return c > ' ' && c < 0x7f;
}

}  // namespace

std::optional<page_address> parse_page_address(std::string_view text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return std::nullopt;  /* an IPv6 address takes brackets */
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (host.empty() || port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() ||
        port > 65535)
        return std::nullopt;
    page_address a;
    a.host = std::string(host);
    a.port = static_cast<uint16_t>(port);
    a.loopback = is_loopback_host(a.host);
    return a;
}

std::string read_token_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        throw bad_input(fmt::format("{}: cannot read the page's token file", path.string()));
    const auto first = std::find_if(line.begin(), line.end(), token_character);
    const auto last = std::find_if(line.rbegin(), line.rend(), token_character).base();
    const std::string token = first < last ? std::string(first, last) : std::string();
    if (token.size() < shortest_token || token.size() > longest_token ||
        !std::all_of(token.begin(), token.end(), token_character))
        throw bad_input(fmt::format("{}: expected a token of {} to {} printable characters without blanks on its "
                                    "first line, found {} characters",
                                    path.string(), shortest_token, longest_token, token.size()));
    return token;
}

page_settings read_http_table(const toml::table& http, std::string_view label, const std::filesystem::path& folder) {
    const auto fail = [&](const toml::node& at, std::string_view what) {
        throw bad_input(fmt::format("{}:{}: [http] {}", label, at.source().begin.line, what));
    };
    for (const auto& [key, value] : http)
        if (key.str() != "address" && key.str() != "token_file")
            fail(value, fmt::format("unknown key \"{}\"; expected address, token_file", key.str()));

    const toml::node* address_node = http.get("address");
    if (!address_node)
        fail(http, "expected a key \"address\", found none");
    const auto* address_text = address_node->as_string();
    const auto address = address_text ? parse_page_address(address_text->get()) : std::nullopt;
    if (!address)
        fail(*address_node, fmt::format("address: expected host:port (a port of 0 takes a free one), found {}",
                                        shown_toml_value(*address_node)));

    page_settings settings{*address, std::nullopt};
    if (const toml::node* file_node = http.get("token_file")) {
        const auto* file_text = file_node->as_string();
        if (!file_text || file_text->get().empty())
            fail(*file_node, fmt::format("token_file: expected a file name, found {}", shown_toml_value(*file_node)));
        settings.token = read_token_file(folder / file_text->get());
    } else if (!address->loopback) {
        fail(*address_node, fmt::format("address {} is not a loopback address: expected a token_file beside it, "
                                        "found none",
                                        address_text->get()));
    }
    return settings;
}

bool carries_token(std::string_view authorization, std::string_view query_token, std::string_view token) {
    constexpr std::string_view bearer = "Bearer ";
    std::string_view given = query_token;
    if (authorization.substr(0, bearer.size()) == bearer)
        given = authorization.substr(bearer.size());
    /* sodium_memcmp takes the time of the length compared, whatever matches. */
    return !token.empty() && given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace wgs::status
