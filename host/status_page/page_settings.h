/*
** Where the status page listens and who may read it. The board file says
** where ([http]); off the loopback addresses the page is never served
** without a token, read from the file it names.
*/
#ifndef WGS_PAGE_SETTINGS_H
#define WGS_PAGE_SETTINGS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wgs::status {

struct page_settings {
    std::string host;                  /* an IP address */
    uint16_t port = 0;                 /* 0: a free port, chosen at bind */
    std::optional<std::string> token;  /* required of every request when set */
};

/* The first line of the file, without surrounding blanks. Throws bad_input
** naming the file when it cannot be read or holds no usable token. */
std::string read_token_file(const std::filesystem::path& path);

/* Whether a request carries the token: "Authorization: Bearer TOKEN" or
** the `token` query parameter. Compared in constant time. */
bool carries_token(std::string_view authorization, std::string_view query_token, std::string_view token);

}  // namespace wgs::status

#endif
