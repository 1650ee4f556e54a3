/*
 * Reads the page's access token from the first line of a file and compares it with the one a
 * request carries.
 */
#include "status_page/page_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <sodium.h>

#include "runtime/host_runtime.h"

namespace wgs::status {

namespace {

/* Short enough to type, long enough that guessing over the network is hopeless. */
constexpr size_t shortest_token = 16;
constexpr size_t longest_token = 256;

bool token_character(char c) {
    // Bytes from 0x80 up are refused whether char is signed or not.
    return c > ' ' && c < 0x7f;
}

}  // namespace

std::string read_token_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        throw bad_input(fmt::format("{}: cannot read: {}", path.string(), std::strerror(errno)));
    std::string line;
    std::getline(in, line);
    // Trims both ends, a carriage return included; a blank inside the token survives this and is
    // refused below. Without any token character `first` is the end and `last` the beginning,
    // which gives an empty token.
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

bool carries_token(std::string_view authorization, std::string_view query_token, std::string_view token) {
    constexpr std::string_view bearer = "Bearer ";
    // A Bearer header wins over the query's token, even when it is wrong. The sizes are compared
    // first because sodium_memcmp() reads token.size() bytes from both.
    std::string_view given = query_token;
    if (authorization.substr(0, bearer.size()) == bearer)
        given = authorization.substr(bearer.size());
    /* sodium_memcmp takes the time of the length compared, whatever matches. */
    return !token.empty() && given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace wgs::status
