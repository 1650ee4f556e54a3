/*
** Where the status page listens and who may read it: the [http] table of a
** board file. Off the loopback addresses the page is the board's window to
** the world, so there it is never served without a token.
*/
#ifndef WGS_PAGE_SETTINGS_H
#define WGS_PAGE_SETTINGS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace wgs::status {

struct page_address {
    std::string host;             /* as given, without the brackets of an IPv6 address */
    uint16_t port = 0;            /* 0: a free port, chosen at bind */
    bool loopback = false;
};

struct page_settings {
    page_address address;
    std::optional<std::string> token;  /* required of every request when set */
};

/* "host:port" or "[v6]:port"; nothing when it is not one. */
std::optional<page_address> parse_page_address(std::string_view text);

/* The first line of the file, without surrounding blanks. Throws bad_input
** naming the file when it cannot be read or holds no usable token. */
std::string read_token_file(const std::filesystem::path& path);

/* The [http] table; `label` names the board file in every complaint and a
** relative token_file is found from `folder`. Throws bad_input. */
page_settings read_http_table(const toml::table& http, std::string_view label, const std::filesystem::path& folder);

/* Whether a request carries the token: "Authorization: Bearer TOKEN" or
** the `token` query parameter. Compared in constant time. */
bool carries_token(std::string_view authorization, std::string_view query_token, std::string_view token);

}  // namespace wgs::status

#endif
